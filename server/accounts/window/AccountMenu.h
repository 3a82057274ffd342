#pragma once
// The account-set items of the console's "系统(&S)" menu: "帐套管理" (N8), inside a maintenance
// scope that holds the dialog-busy flag and closes every listener, and "编号管理" (N1) for the
// main set's number rules. Both are offered only where the settings name the account server
// (PgHost); otherwise they stay invisible, as delivered.
#include "core/AccountSets.h"

#include <QObject>

#include <functional>

namespace kv::server {
class TFrmMisServer;
}

namespace kv::accounts {

class AccountMenu : public QObject {
    Q_OBJECT
public:
    // Owned by the console. sets: the server the tools work on (default: the settings' values).
    explicit AccountMenu(server::TFrmMisServer& console, std::function<AccountSets()> sets = {});

    void manageAccounts();
    void manageNumberRules();

private:
    void addItems();

    server::TFrmMisServer& m_console;
    std::function<AccountSets()> m_sets;
};

} // namespace kv::accounts
