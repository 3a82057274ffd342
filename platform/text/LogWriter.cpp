#include "text/LogWriter.h"

#include "text/Gbk.h"
#include "text/IniDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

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

// Moves a full log aside (errorlog.ini -> errorlog.ini.1 -> ... -> the oldest is dropped), so the
// next entry starts a new file and no log grows without end.
void rotate(const QString& path)
{
    QFile::remove(rotatedName(path, LogRotation::KeptFiles));
    for (int n = LogRotation::KeptFiles - 1; n >= 1; --n)
        QFile::rename(rotatedName(path, n), rotatedName(path, n + 1));
    QFile::rename(path, rotatedName(path, 1));
}

// Logs hold what went wrong with the venue's data, so only their owner reads them.
bool createPrivately(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The last bytes of the file, and where they start.
struct Tail {
    QByteArray bytes;
    qint64 offset = 0;
    bool readable = true;
};

Tail readTail(const QString& path, qint64 size)
{
    Tail tail;
    QFile file(path);
    if (!file.exists())
        return tail;
    if (!file.open(QIODevice::ReadOnly)) {
        tail.readable = false;
        return tail;
    }
    tail.offset = qMax<qint64>(0, size - LogRotation::TailBytes);
    file.seek(tail.offset);
    tail.bytes = file.read(size - tail.offset);
    return tail;
}

// The header line of the tail's last section when it is the named one, else -1.
qsizetype lastSectionIf(const IniDocument& doc, const QString& section)
{
    for (qsizetype i = doc.lineCount() - 1; i >= 0; --i) {
        if (doc.kind(i) == ini::LineKind::Header)
            return doc.sectionName(i).compare(section, Qt::CaseInsensitive) == 0 ? i : -1;
    }
    return -1;
}

// A small log is kept in its INI shape: an entry of an earlier section goes after that section's
// last key (a rewrite of at most TailBytes). A larger one is only ever appended to: an entry of
// another section than the last gets a header of its own, and only the file's tail is read.
bool writeEntry(const QString& path, const QString& section, const QByteArray& stamp, const QByteArray& gbkMessage)
{
    if (path.isEmpty() || !ini::ensureFolder(path))
        return false;
    const ini::WriteLock lock(path);
    qint64 size = QFileInfo(path).size();
    if (size >= LogRotation::RotateAtBytes) {
        rotate(path);
        size = 0;
    }
    Tail tail = readTail(path, size);
    if (!tail.readable)
        return false;
    const bool whole = tail.offset == 0;
    const bool endsWithBreak = tail.bytes.endsWith('\n');
    if (!whole) {
        // The first line of the tail may be cut.
        const qsizetype firstBreak = tail.bytes.indexOf('\n');
        tail.bytes.remove(0, firstBreak < 0 ? tail.bytes.size() : firstBreak + 1);
    }
    IniDocument doc(std::move(tail.bytes));
    const qsizetype header = whole ? doc.findSection(section) : lastSectionIf(doc, section);
    const QByteArray line = distinctKey(doc, header, stamp) + '=' + gbkMessage;
    if (whole && header >= 0 && !doc.isLastSection(header)) {
        doc.insertLine(doc.lastKeyLine(header) + 1, line);
        return ini::saveWholeFile(path, doc.toBytes());
    }
    const QByteArray newline = doc.newline();
    QByteArray appended = endsWithBreak || size == 0 ? QByteArray() : newline;
    if (header < 0 || !doc.isLastSection(header))
        appended += '[' + toGbk(section) + ']' + newline;
    appended += line + newline;
    if (size == 0 && !createPrivately(path))
        return false;
    return ini::appendToFile(path, appended);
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

QString rotatedName(const QString& path, int number)
{
    return path + u'.' + QString::number(number);
}

bool appendLogEntry(const QString& path, const QString& section, const QString& fullMessage, const QDateTime& when)
{
    QByteArray stamp;
    const QString message = fullMessage.size() <= LogRotation::MaxMessageChars
        ? fullMessage
        : fullMessage.left(LogRotation::MaxMessageChars)
            + QStringLiteral("... (%1 characters more)").arg(fullMessage.size() - LogRotation::MaxMessageChars);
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
