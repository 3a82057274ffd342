#include "PublishingAccount.h"

#include "settings/SettingsStore.h"

namespace kv::server {

namespace {

const QString NetKeyPath = QStringLiteral("SOFTWARE\\Tarnel\\Net");

struct ValueNames {
    const char* account;
    const char* password;
    const char* company;
};

constexpr ValueNames Publishing{"ServerFBServer", "ServerFBPWD", "ServerFBCompany"};
constexpr ValueNames HeadOffice{"LSServer", "LSPWD", "LSCompany"};

PublishingAccount read(const ValueNames& names)
{
    const SettingsKey key = SettingsKey::open(NetKeyPath, false);
    return {key.readString(QString::fromLatin1(names.account)), key.readString(QString::fromLatin1(names.password)),
            key.readString(QString::fromLatin1(names.company))};
}

bool write(const ValueNames& names, const PublishingAccount& values)
{
    SettingsKey key = SettingsKey::open(NetKeyPath);
    return key.writeString(QString::fromLatin1(names.account), values.account)
        && key.writeString(QString::fromLatin1(names.password), values.password)
        && key.writeString(QString::fromLatin1(names.company), values.company);
}

} // namespace

PublishingAccount PublishingAccount::load()
{
    return read(Publishing);
}

PublishingAccount PublishingAccount::loadHeadOffice()
{
    return read(HeadOffice);
}

bool PublishingAccount::store() const
{
    return write(Publishing, *this);
}

bool PublishingAccount::storeAsHeadOffice() const
{
    return write(HeadOffice, *this);
}

bool PublishingAccount::clearAll()
{
    return write(Publishing, {}) && write(HeadOffice, {});
}

} // namespace kv::server
