#pragma once
// What one kind of pole display is sent: its line settings and the bytes for a set of lines.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace kv::devices {

struct DisplayLines {
    QString caption;
    QString value1;
    QString value2;
    QString greeting;
};

class DisplayDriver {
public:
    virtual ~DisplayDriver() = default;
    virtual int baudRate() const = 0;
    // Sent once after the port opened.
    virtual QByteArray opening() const = 0;
    virtual QByteArray frame(const DisplayLines& lines) const = 0;
};

// The common 8-digit LED pole display: ESC '@' resets it, ESC 's' n lights the indicator
// (1 price, 2 total, 3 received, 4 change, 0 none), ESC 'Q' 'A' digits CR shows a number. It
// shows the first of the two values that is a number, under the indicator the caption names.
class Led8DisplayDriver : public DisplayDriver {
public:
    int baudRate() const override { return 2400; }
    QByteArray opening() const override;
    QByteArray frame(const DisplayLines& lines) const override;
};

// The driver of a kind name from CUST.txt; null when no driver has that name.
std::unique_ptr<DisplayDriver> makeDisplayDriver(const QString& kindName);
// The kind names drivers exist for, as a new CUST.txt lists them.
QStringList displayDriverNames();

} // namespace kv::devices
