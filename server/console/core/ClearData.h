#pragma once
// Emptying chosen groups of tables of the company database, after a system administrator
// confirmed who they are. Every checked group goes in one transaction: all of it or nothing.
#include "MaintenanceResult.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kv::db {
class Database;
}

namespace kv::server {

enum class ClearGroup {
    Consumption,    // 清空消费安排
    MemberTopUps,   // 清空会员充值
    MemberPoints,   // 清积分加减兑换
    Stock,          // 清空商品进出库
    Members,        // 清空会员登记
    GoodsAndRooms,  // 清空消费项目房间
    TypeDictionary, // 清空资料分类
    Operators,      // 清空操作员
    Employees,      // 清空员工资料
};

struct ClearGroupDefinition {
    ClearGroup group;
    QString caption;          // the check box's text
    QStringList statements;   // run in this order
};

// Every group in the order the dialog lists them and the clearing runs them.
const QList<ClearGroupDefinition>& clearGroupDefinitions();

// Runs the statements of the given groups, group after group in the order above, in one
// transaction. Ids are never handed out again: the tables keep their AUTOINCREMENT counters.
// "数据清空完成！" (also for no group), or the failure, after which nothing has changed.
MaintenanceResult clearData(db::Database& database, const QList<ClearGroup>& groups);

enum class AdministratorCheck { Confirmed, CodeMissing, PasswordMissing, Wrong };

// Confirmed when exactly one system operator has that code and the password is theirs.
AdministratorCheck checkAdministrator(db::Database& database, const QString& code, const QString& password);

// The text shown for an outcome; empty for Confirmed.
QString administratorCheckMessage(AdministratorCheck outcome);

} // namespace kv::server
