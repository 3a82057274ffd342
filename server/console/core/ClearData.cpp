#include "ClearData.h"

#include "MaintenanceTexts.h"

#include "db/Database.h"
#include "schema/TypeKinds.h"
#include "scramble/Scramble.h"
#include "text/SqlText.h"


namespace kv::server {

namespace {

QStringList deletions(std::initializer_list<const char*> tables)
{
    QStringList statements;
    for (const char* table : tables)
        statements.append(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    return statements;
}

// The dictionary starts again from the one branch row every company database has.
QString headOfficeRow()
{
    return QStringLiteral("INSERT INTO B_BaseType(BType, TID, TName) VALUES(%1, %2, %3)")
        .arg(sql::quote(schema::typeKindCaption(schema::TypeKind::Branch)),
             sql::quote(QString::fromUtf16(schema::HeadOfficeCode)),
             sql::quote(QString::fromUtf16(schema::HeadOfficeName)));
}

QList<ClearGroupDefinition> buildDefinitions()
{
    return {
        {ClearGroup::Consumption, QStringLiteral("清空消费安排"),
         deletions({"D_XFDetail", "D_XFMasterRoom", "D_XFMaster", "D_XFOrder", "D_XFLog"})},
        {ClearGroup::MemberTopUps, QStringLiteral("清空会员充值"), deletions({"P_VIPMoney"})},
        {ClearGroup::MemberPoints, QStringLiteral("清积分加减兑换"),
         deletions({"P_VIPRecord", "P_VIPDHRecord", "P_VIPResumeVIP"})},
        {ClearGroup::Stock, QStringLiteral("清空商品进出库"), deletions({"D_YWStore", "B_VCInCome", "B_VC", "B_InCome"})},
        {ClearGroup::Members, QStringLiteral("清空会员登记"), deletions({"P_VIP", "P_VIPInCome"})},
        {ClearGroup::GoodsAndRooms, QStringLiteral("清空消费项目房间"), deletions({"B_Goods", "B_XFRoom"})},
        {ClearGroup::TypeDictionary, QStringLiteral("清空资料分类"), deletions({"B_BaseType"}) << headOfficeRow()},
        // The system operators and their rights stay: someone must still be able to log in.
        {ClearGroup::Operators, QStringLiteral("清空操作员"),
         {QStringLiteral("DELETE FROM B_User WHERE isSys = 0"), QStringLiteral("DELETE FROM B_UserRight WHERE isSys = 0"),
          QStringLiteral("DELETE FROM B_UserRPRight WHERE isSys = 0")}},
        {ClearGroup::Employees, QStringLiteral("清空员工资料"), deletions({"B_Emp"})},
    };
}

} // namespace

const QList<ClearGroupDefinition>& clearGroupDefinitions()
{
    static const QList<ClearGroupDefinition> definitions = buildDefinitions();
    return definitions;
}

MaintenanceResult clearData(db::Database& database, const QList<ClearGroup>& groups)
{
    try {
        db::Transaction transaction(database);
        for (const ClearGroupDefinition& definition : clearGroupDefinitions()) {
            if (!groups.contains(definition.group))
                continue;
            for (const QString& statement : definition.statements)
                database.exec(statement);
        }
        transaction.commit();
        return MaintenanceResult::success(texts::ClearDone);
    } catch (const db::DbError& error) {
        return MaintenanceResult::failure(texts::ClearFailed.arg(error.message()));
    }
}

AdministratorCheck checkAdministrator(db::Database& database, const QString& code, const QString& password)
{
    if (code.isEmpty())
        return AdministratorCheck::CodeMissing;
    if (password.isEmpty())
        return AdministratorCheck::PasswordMissing;
    db::Statement statement = database.prepare(u"SELECT U_PWD FROM B_User WHERE U_ID = ?1 AND isSys <> 0");
    statement.bind(1, code);
    QStringList storedPasswords;
    while (statement.step())
        storedPasswords.append(statement.value(0).toString());
    if (storedPasswords.size() == 1 && unscramblePassword(storedPasswords.first()) == password)
        return AdministratorCheck::Confirmed;
    return AdministratorCheck::Wrong;
}

QString administratorCheckMessage(AdministratorCheck outcome)
{
    switch (outcome) {
    case AdministratorCheck::Confirmed: return {};
    case AdministratorCheck::CodeMissing: return texts::AdministratorCodeMissing;
    case AdministratorCheck::PasswordMissing: return texts::AdministratorPasswordMissing;
    case AdministratorCheck::Wrong: return texts::AdministratorWrong;
    }
    return {};
}

} // namespace kv::server
