/*
 * Reads the list of display kinds from a GBK text file, and provides a customer display that only
 * records the calls made to it.
 */
#include "devices/CustomerDisplay.h"

#include "text/Gbk.h"

#include <QFile>

namespace kv::devices {

QStringList readDisplayKinds(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Split on LF only, so blank lines inside the file stay as kinds and line n remains kind n -
    // 1; a missing or unreadable file gives an empty list.
    QStringList kinds = fromGbk(file.readAll()).split(u'\n');
    // The line break after the last kind ends it; it does not start another.
    if (!kinds.isEmpty() && kinds.last().trimmed().isEmpty())
        kinds.removeLast();
    for (QString& kind : kinds) {
        // Strips the CR of CRLF line ends.
        if (kind.endsWith(u'\r'))
            kind.chop(1);
    }
    return kinds;
}

bool RecordingCustomerDisplay::OpenCom(int kind, const QString& port)
{
    calls << QStringLiteral("OpenCom(%1,").arg(kind) + port + u')';
    // The call is recorded even when the kind fails to open.
    return !failingKinds.contains(kind);
}

void RecordingCustomerDisplay::SendCom(const QString& port, int kind, const QString& caption, const QString& value1,
                                       const QString& value2, const QString& greeting)
{
    const QStringList arguments{port, QString::number(kind), caption, value1, value2, greeting};
    calls << QStringLiteral("SendCom(") + arguments.join(u',') + u')';
}

void RecordingCustomerDisplay::CloseCom(int kind)
{
    calls << QStringLiteral("CloseCom(%1)").arg(kind);
}

} // namespace kv::devices
