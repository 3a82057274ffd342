/*
 * Reads and writes SMSSet.ini through IniFile: the modem values in section Set, the main-database
 * kind in DBType, and up to three import statements. Reads use the file beside the program, and
 * the modem write uses the writable home path.
 */
#include "sms/SmsSettings.h"

#include "settings/Home.h"
#include "text/IniFile.h"

#include <QFileInfo>

namespace kv::sms {

namespace {

const QString SetSection = QStringLiteral("Set");

} // namespace

bool ModemSettings::isComplete() const
{
    // A value of blanks only counts as missing.
    return !port.trimmed().isEmpty() && !baudRate.trimmed().isEmpty() && !smsCentre.trimmed().isEmpty();
}

QString SmsSettings::path()
{
    return Home::path(QString::fromUtf16(SettingsFileName));
}

bool SmsSettings::exists()
{
    return QFileInfo(path()).isFile();
}

ModemSettings SmsSettings::readModem()
{
    const IniFile file(path());
    return {file.readString(SetSection, QStringLiteral("Com")), file.readString(SetSection, QStringLiteral("BoTe")),
            file.readString(SetSection, QStringLiteral("SMSZX"))};
}

bool SmsSettings::writeModem(const ModemSettings& settings)
{
    IniFile file(Home::pathForWriting(QString::fromUtf16(SettingsFileName)));
    // The writes stop at the first failure, so a false result may leave earlier keys written and
    // later ones untouched.
    return file.writeString(SetSection, QStringLiteral("Com"), settings.port)
           && file.writeString(SetSection, QStringLiteral("BoTe"), settings.baudRate)
           && file.writeString(SetSection, QStringLiteral("SMSZX"), settings.smsCentre);
}

int SmsSettings::connectionKind()
{
    const QString text = IniFile(path()).readString(QStringLiteral("DBType"), QStringLiteral("Type"));
    // Examples: empty or missing gives 0, "3" gives 3, "abc" gives NoMainDatabase.
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const int kind = text.toInt(&ok);
    return ok ? kind : NoMainDatabase;
}

QStringList SmsSettings::importStatements()
{
    const IniFile file(path());
    QStringList statements;
    for (const char* section : {"DBSQL1", "DBSQL2", "DBSQL3"}) {
        const QString sql = file.readString(QString::fromLatin1(section), QStringLiteral("SQL"));
        if (!sql.isEmpty())
            statements << sql;
    }
    return statements;
}

} // namespace kv::sms
