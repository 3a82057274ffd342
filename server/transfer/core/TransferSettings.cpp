/*
 * Reads and writes the branch transfer's values under SOFTWARE\Tarnel\Net in the settings store,
 * opening the key afresh for each call: without creating it to read, creating it to write.
 * headOfficePort checks the port text, and the branch-name functions keep earlier names as a
 * newline-joined list.
 */
#include "transfer/core/TransferSettings.h"

#include "core/ExceptionLog.h"

#include "settings/SettingsStore.h"

namespace kv::server::transfer {

namespace {

const QString NetKeyPath = QStringLiteral("SOFTWARE\\Tarnel\\Net");
const QString PortValue = QStringLiteral("LSPort");
const QString AccessKeyValue = QStringLiteral("LSAccessKey");
const QString CertificateValue = QStringLiteral("LSServerCertificate");
const QString GuidValue = QStringLiteral("FDGUID");
const QString NumberValue = QStringLiteral("FDID");
const QString PasswordValue = QStringLiteral("FDPWD");
const QString CredentialValue = QStringLiteral("FDCredential");
const QString NameValue = QStringLiteral("FDName");
const QString FormerNamesValue = QStringLiteral("FDFormerNames");

SettingsKey netKey(bool create = false)
{
    return SettingsKey::open(NetKeyPath, create);
}

} // namespace

HeadOfficeAccount HeadOfficeAccount::load()
{
    HeadOfficeAccount values;
    values.account = PublishingAccount::loadHeadOffice();
    const QString port = netKey().readString(PortValue);
    // An empty stored port keeps the default "211".
    if (!port.isEmpty())
        values.port = port;
    return values;
}

bool HeadOfficeAccount::store() const
{
    // The port is written only after the account stores; the first failure stops and returns
    // false.
    return account.storeAsHeadOffice() && netKey(true).writeString(PortValue, port);
}

quint16 headOfficePort()
{
    return headOfficePort(netKey().readString(PortValue));
}

// Examples: " 8080 " gives 8080, an empty text 211, and "0", "70000" or "abc" are logged and give
// 211.
quint16 headOfficePort(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return DefaultHeadOfficePort;
    bool ok = false;
    const uint port = trimmed.toUInt(&ok);
    if (ok && port > 0 && port <= 65535)
        return quint16(port);
    // The log quotes the text as stored, before trimming.
    ExceptionLog::record(QStringLiteral("LSPort \"%1\" is no port number; the head office is reached on port %2")
                             .arg(text).arg(DefaultHeadOfficePort));
    return DefaultHeadOfficePort;
}

QString headOfficeAccessKey()
{
    return netKey().readString(AccessKeyValue);
}

QString headOfficeCertificate()
{
    return netKey().readString(CertificateValue);
}

QStringList formerBranchNames()
{
    // Empty parts are skipped, so an empty value gives no names.
    return netKey().readString(FormerNamesValue).split(u'\n', Qt::SkipEmptyParts);
}

void rememberBranchName(const QString& name)
{
    SettingsKey key = netKey(true);
    const QString before = key.readString(NameValue);
    // Renaming "A" to "B" adds "A" to the former names unless already there, ignoring case; "A" to
    // "a" only rewrites FDName.
    if (!before.isEmpty() && before.compare(name, Qt::CaseInsensitive) != 0) {
        QStringList former = formerBranchNames();
        if (!former.contains(before, Qt::CaseInsensitive))
            key.writeString(FormerNamesValue, (former << before).join(u'\n'));
    }
    key.writeString(NameValue, name);
}

BranchIdentity BranchIdentity::load()
{
    const SettingsKey key = netKey();
    return {key.readString(GuidValue), key.readString(NumberValue), key.readString(PasswordValue),
            key.readString(CredentialValue)};
}

bool BranchIdentity::store() const
{
    SettingsKey key = netKey(true);
    // Writes stop at the first failure; the values written before it stay.
    return key.writeString(GuidValue, guid) && key.writeString(NumberValue, number)
        && key.writeString(PasswordValue, password) && key.writeString(CredentialValue, credential);
}

bool BranchIdentity::clearGuid()
{
    SettingsKey key = netKey(true);
    // FDID and FDPWD are left as they are.
    return key.writeString(GuidValue, QString()) && key.writeString(CredentialValue, QString());
}

} // namespace kv::server::transfer
