/*
 * Passes log entries to one process-wide sink guarded by a mutex, and drops them while no sink is
 * set; enableStandardError installs a sink that prefixes local time and flushes each line to
 * stderr.
 */
#include "appserver/ServiceLog.h"

#include "text/LogWriter.h"

#include <QDateTime>
#include <QDir>
#include <QMutex>

#include <cstdio>

namespace kv::server::ServiceLog {

namespace {

QMutex g_mutex;
std::function<void(const QString&)> g_sink;

void toStandardError(const QString& line)
{
    const QByteArray bytes =
        (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

QString shortened(const QString& text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    return text.left(length) + QStringLiteral("... (%1 characters more)").arg(text.size() - length);
}

void write(const QString& event)
{
    // The sink runs under this mutex, so entries never interleave, and a sink that itself calls
    // write would block on it.
    const QMutexLocker lock(&g_mutex);
    if (!g_sink)
        return;
    // Cut before escaping: 2500 characters become the first 2000 plus "... (500 characters more)",
    // and escaped control characters can then make the line longer still.
    g_sink(escaped(shortened(event, MaxEntryChars)));
}

QString escaped(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code == u'\n' || code == u'\r' || code == u'\t')
            result += u' ';
        else if (code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0x2028 || code == 0x2029)
            result += QStringLiteral("\\x%1").arg(int(code), 2, 16, QChar(u'0'));
        else
            result += c;
    }
    return result;
}

void writeConnectionEntry(const QString& logFolder, const QString& entry)
{
    write(entry);
    // Only the journal copy goes through the cut in write; the file or the warning gets the whole
    // entry, escaped.
    const QString line = escaped(entry);
    if (logFolder.isEmpty())
        qWarning("%s", qPrintable(line));
    else
        appendLogEntry(QDir(logFolder).filePath(QStringLiteral("errorlog.ini")), QStringLiteral("FDServer"), line);
}

void enableStandardError()
{
    setSink(toStandardError);
}

void setSink(std::function<void(const QString&)> sink)
{
    const QMutexLocker lock(&g_mutex);
    g_sink = std::move(sink);
}

} // namespace kv::server::ServiceLog
