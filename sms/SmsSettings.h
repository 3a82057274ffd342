#pragma once
// SMSSet.ini beside the program (GBK): the modem's port, baud rate and SMS centre, the kind of
// main database members are imported from, and the three import statements.
#include <QString>
#include <QStringList>

namespace kv::sms {

inline constexpr char16_t SettingsFileName[] = u"SMSSet.ini";

struct ModemSettings {
    QString port;        // "COM1".."COM13" or a device path
    QString baudRate;
    QString smsCentre;

    // All three filled in (blanks do not count).
    bool isComplete() const;
};

// The main-database kind that stands for none.
inline constexpr int NoMainDatabase = -1;

class SmsSettings {
public:
    static QString path();
    static bool exists();

    static ModemSettings readModem();
    // Creates the file when it is missing; false when it cannot be written.
    static bool writeModem(const ModemSettings& settings);

    // "DBType" "Type": 0 when empty or missing; a number as it stands (only 0-4 name a kind);
    // text that is no number counts as none.
    static int connectionKind();

    // "SQL" of "DBSQL1", "DBSQL2", "DBSQL3", in that order; empty ones are left out.
    static QStringList importStatements();
};

} // namespace kv::sms
