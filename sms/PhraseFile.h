#pragma once
// FastSMS.ini beside the program (GBK): the greeting phrases, sections "0", "1", ... in list
// order, each with "TType" (the kind) and "TContent" (the text). A text's line breaks are kept as
// "\n" (a backslash as "\\"), so a phrase of several lines reads back whole.
#include <QList>
#include <QString>

namespace kv::sms {

inline constexpr char16_t PhraseFileName[] = u"FastSMS.ini";

struct Phrase {
    QString kind;
    QString text;
    bool operator==(const Phrase&) const = default;
};

QString escapeLineBreaks(const QString& text);
// Reads "\n" and "\r\n" as one line break and "\\" as a backslash; other text as it stands.
QString unescapeLineBreaks(const QString& text);

class PhraseFile {
public:
    static QString path();

    // Sections "0", "1", ... while their "TType" is not empty.
    static QList<Phrase> load();
    // The whole list replaces the file at once (written beside it, then renamed), so a failed
    // write leaves the old list; an empty list removes the file. False when it cannot be written.
    static bool save(const QList<Phrase>& phrases);
};

} // namespace kv::sms
