#pragma once
// The customer pole display at the till, under the calls the windows make: open the display of
// a kind on a port, show one set of lines, close it. The kinds are the lines of CUST.txt beside
// the program (line n is kind n - 1); each names a driver (DisplayDriver.h).
#include <QString>
#include <QStringList>

namespace kv::devices {

class CustomerDisplay {
public:
    virtual ~CustomerDisplay() = default;
    // True when the display of kind opened on port ("COM1" or a device path).
    virtual bool OpenCom(int kind, const QString& port) = 0;
    // Shows caption ("合计", "找赎:"), two values and a greeting on the open display of kind.
    virtual void SendCom(const QString& port, int kind, const QString& caption, const QString& value1,
                         const QString& value2, const QString& greeting) = 0;
    virtual void CloseCom(int kind) = 0;
};

// The display kinds of a CUST.txt file (GBK, one kind per line); empty when it is missing.
QStringList readDisplayKinds(const QString& path);

// Records the calls; kinds in failingKinds do not open.
class RecordingCustomerDisplay : public CustomerDisplay {
public:
    bool OpenCom(int kind, const QString& port) override;
    void SendCom(const QString& port, int kind, const QString& caption, const QString& value1,
                 const QString& value2, const QString& greeting) override;
    void CloseCom(int kind) override;

    QList<int> failingKinds;
    // "OpenCom(0,COM1)", "SendCom(COM1,0,合计,800.08,100.01,欢迎光临)", "CloseCom(0)".
    QStringList calls;
};

} // namespace kv::devices
