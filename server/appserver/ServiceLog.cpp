#include "appserver/ServiceLog.h"

#include <QDateTime>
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
    const QMutexLocker lock(&g_mutex);
    if (!g_sink)
        return;
    QString line = shortened(event, MaxEntryChars);
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    g_sink(line);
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
