/*
 * Loads and saves the greeting phrases, escaping line breaks in each text on save and undoing this
 * on load. load reads numbered sections until the first one without a kind. save rebuilds the
 * whole file from the list, in GBK and under a write lock.
 */
#include "sms/PhraseFile.h"

#include "settings/Home.h"
#include "text/Gbk.h"
#include "text/IniDocument.h"
#include "text/IniFile.h"

#include <QFile>

namespace kv::sms {

QString escapeLineBreaks(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\') {
            escaped += QStringLiteral("\\\\");
        } else if (c == u'\r' || c == u'\n') {
            escaped += QStringLiteral("\\n");
            // A \r\n pair becomes a single escape, so "a\r\nb" comes out as a, \, n, b rather than
            // with two escapes.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

QString unescapeLineBreaks(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        // A trailing backslash, or one before any character but \, n or r, is copied as it stands,
        // and the next character is copied on the next pass.
        if (c != u'\\' || next.isNull()) {
            plain += c;
        } else if (next == u'\\') {
            plain += u'\\';
            ++i;
        } else if (next == u'n') {
            plain += u'\n';
            ++i;
        } else if (next == u'r') {
            plain += u'\n';
            ++i;
            // An escaped \r directly followed by an escaped \n is one line break: a, \, r, \, n, b
            // gives two lines, not three.
            if (text.mid(i + 1, 2) == QLatin1String("\\n"))
                i += 2;
        } else {
            plain += c;
        }
    }
    return plain;
}

QString PhraseFile::path()
{
    return Home::path(QString::fromUtf16(PhraseFileName));
}

QList<Phrase> PhraseFile::load()
{
    const IniFile file(path());
    QList<Phrase> phrases;
    for (int section = 0;; ++section) {
        const QString name = QString::number(section);
        const QString kind = file.readString(name, QStringLiteral("TType"));
        // A gap ends the list: with sections 0, 1 and 3, only 0 and 1 are read.
        if (kind.isEmpty())
            return phrases;
        phrases << Phrase{kind, unescapeLineBreaks(file.readString(name, QStringLiteral("TContent")))};
    }
}

bool PhraseFile::save(const QList<Phrase>& phrases)
{
    const QString target = Home::pathForWriting(QString::fromUtf16(PhraseFileName));
    // The lock is held until return, so it covers the removal as well as the write.
    const ini::WriteLock lock(target);
    if (phrases.isEmpty())
        return !QFile::exists(target) || QFile::remove(target);
    QString content;
    for (qsizetype i = 0; i < phrases.size(); ++i) {
        // Sections are numbered from 0 in list order, the order in which load reads them back.
        content += QStringLiteral("[%1]\r\nTType=%2\r\nTContent=%3\r\n")
                       .arg(i)
                       .arg(ini::foldLineBreaks(phrases.at(i).kind), escapeLineBreaks(phrases.at(i).text));
    }
    return ini::saveWholeFile(target, toGbk(content));
}

} // namespace kv::sms
