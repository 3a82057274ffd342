#pragma once
// The IP registry account under which this server publishes its address (values ServerFBServer,
// ServerFBPWD and ServerFBCompany of "SOFTWARE\\Tarnel\\Net"), and the branch transfer's
// head-office account (LSServer, LSPWD, LSCompany) that it must differ from.
#include <QString>

namespace kv::server {

struct PublishingAccount {
    QString account;
    QString password;
    QString company;

    bool isComplete() const { return !account.isEmpty() && !password.isEmpty() && !company.isEmpty(); }
    bool operator==(const PublishingAccount&) const = default;

    static PublishingAccount load();
    static PublishingAccount loadHeadOffice();
    // False when the store cannot be written.
    bool store() const;
    // As the branch transfer's head-office account (LSServer, LSPWD, LSCompany).
    bool storeAsHeadOffice() const;
    // Empties both accounts in the store.
    static bool clearAll();
};

} // namespace kv::server
