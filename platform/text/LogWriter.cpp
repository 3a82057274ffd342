#include "text/LogWriter.h"

#include "text/Gbk.h"
#include "text/IniDocument.h"

#include <QSet>

#include <cstdio>

namespace kv {
namespace {

using ini::IniDocument;

QByteArray stampOf(const QDateTime& when)
{
    const QDateTime at = when.isValid() ? when : QDateTime::currentDateTime();
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
}

// The stamp itself while the section does not hold it, else the stamp with the first free "#n".
// Stamps are ASCII, so keys are compared as bytes and a long log is never decoded.
QByteArray distinctKey(const IniDocument& doc, qsizetype header, const QByteArray& stamp)
{
    QSet<int> used;  // 1 stands for the bare stamp
    const qsizetype end = header < 0 ? header : doc.sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        if (doc.kind(i) != ini::LineKind::Key)
            continue;
        const QByteArrayView key = doc.keyBytes(i);
        if (!key.startsWith(stamp))
            continue;
        const QByteArrayView suffix = key.sliced(stamp.size());
        bool isNumber = false;
        const int n = suffix.startsWith('#') ? suffix.sliced(1).toInt(&isNumber) : 0;
        if (suffix.isEmpty())
            used.insert(1);
        else if (isNumber && n >= 2)
            used.insert(n);
    }
    int n = 1;
    while (used.contains(n))
        ++n;
    return n == 1 ? stamp : stamp + '#' + QByteArray::number(n);
}

// Appends to the end of the file when the section is its last one, so a growing log is not
// rewritten; only a section followed by others takes a rewrite of the whole file.
bool writeEntry(const QString& path, const QString& section, const QByteArray& stamp, const QByteArray& gbkMessage)
{
    if (path.isEmpty() || !ini::ensureFolder(path))
        return false;
    const ini::WriteLock lock(path);
    ini::FileContent content = ini::readWholeFile(path);
    if (!content.readable)
        return false;
    IniDocument doc(std::move(content.bytes));
    const qsizetype header = doc.findSection(section);
    const QByteArray line = distinctKey(doc, header, stamp) + '=' + gbkMessage;
    if (header >= 0 && !doc.isLastSection(header)) {
        doc.insertLine(doc.lastKeyLine(header) + 1, line);
        return ini::saveWholeFile(path, doc.toBytes());
    }
    const QByteArray newline = doc.newline();
    QByteArray tail = doc.endsWithNewline() ? QByteArray() : newline;
    if (header < 0)
        tail += '[' + toGbk(section) + ']' + newline;
    tail += line + newline;
    return ini::appendToFile(path, tail);
}

void writeToStderr(const QString& path, const QString& section, const QByteArray& stamp, const QString& message) noexcept
{
    try {
        const QByteArray text = (path + QStringLiteral(" [") + ini::foldLineBreaks(section) + QStringLiteral("] ")
                                 + QString::fromLatin1(stamp) + u'=' + ini::foldLineBreaks(message) + u'\n')
                                    .toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    } catch (...) {
        std::fputs("kv: a log entry could not be written\n", stderr);
    }
    std::fflush(stderr);
}

} // namespace

bool appendLogEntry(const QString& path, const QString& section, const QString& message, const QDateTime& when)
{
    QByteArray stamp;
    try {
        stamp = stampOf(when);
        if (writeEntry(path, ini::foldLineBreaks(section), stamp, toGbk(ini::foldLineBreaks(message))))
            return true;
    } catch (...) {
        // Falls through to stderr: a log entry is never lost silently.
    }
    writeToStderr(path, section, stamp, message);
    return false;
}

} // namespace kv
