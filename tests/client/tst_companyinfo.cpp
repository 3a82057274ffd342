// Loading the session after login, against a real server: company, branch, points rules and the
// workstation's open shift.
#include "client/ServerSession.h"
#include "schema/TypeKinds.h"
#include "text/IniFile.h"

using namespace kv;
using namespace kv::test;

namespace {

const QString BranchKind = schema::typeKindCaption(schema::TypeKind::Branch);

class CompanyInfo : public ServerSessionTest {
protected:
    void addBranch(const QString& name, bool seesAll)
    {
        serverSql(QStringLiteral("insert into B_BaseType (BType, TName, isFD) values (?, ?, ?)"), {BranchKind, name, seesAll});
    }
    void setLocalBranch(const QString& name) { localSql(QStringLiteral("update B_AccountInf set F_ID=?"), {name}); }
};

} // namespace

TEST_F(CompanyInfo, CompanyDataFromServerAndLocalDatabase)
{
    serverSql(QStringLiteral("update B_AccountInf set CompanyName='总公司', CompanyTel='1', CompanyFax='2', CompanyAddr='3'"));
    localSql(QStringLiteral("update B_AccountInf set CompanyName='一店', CompanyTel='4', CompanyFax='5', CompanyAddr='6'"));

    client.session.LoadCompanyInfo();

    const TCanYinPublic& s = client.session;
    EXPECT_EQ(s.CompanyName, QStringLiteral("总公司"));
    EXPECT_EQ(s.CompanyTel, QStringLiteral("1"));
    EXPECT_EQ(s.CompanyFax, QStringLiteral("2"));
    EXPECT_EQ(s.CompanyAddr, QStringLiteral("3"));
    EXPECT_EQ(s.LocalCompanyName, QStringLiteral("一店"));
    EXPECT_EQ(s.LocalCompanyTel, QStringLiteral("4"));
    EXPECT_EQ(s.LocalCompanyFax, QStringLiteral("5"));
    EXPECT_EQ(s.LocalCompanyAddr, QStringLiteral("6"));
    EXPECT_TRUE(s.CompanyPostCode.isEmpty());
}

TEST_F(CompanyInfo, BranchResolution)
{
    struct Row {
        const char* intent;
        QString localBranch;
        QList<std::pair<QString, bool>> extraBranches;   // name, may see every branch
        QString branch;
        QString filter;
    };
    const QList<Row> rows = {
        {"no local branch takes the first branch row", {}, {{QStringLiteral("一店"), true}}, QStringLiteral("总店"),
         QStringLiteral("总店")},
        {"a branch that sees everything has no filter", QStringLiteral("一店"), {{QStringLiteral("一店"), true}},
         QStringLiteral("一店"), QString()},
        {"a branch that sees only itself filters by itself", QStringLiteral("二店"), {{QStringLiteral("二店"), false}},
         QStringLiteral("二店"), QStringLiteral("二店")},
        {"an unknown branch leaves the session without one", QStringLiteral("不存在"), {}, QString(), QString()},
        {"a name that matches two rows leaves the session without one", QStringLiteral("三店"),
         {{QStringLiteral("三店"), true}, {QStringLiteral("三店"), true}}, QString(), QString()},
        {"a quote in the branch name is only text", QStringLiteral("O'Brien"), {{QStringLiteral("O'Brien"), false}},
         QStringLiteral("O'Brien"), QStringLiteral("O'Brien")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.intent);
        serverSql(QStringLiteral("delete from B_BaseType where BType=? and Aut_ID>1"), {BranchKind});
        for (const auto& [name, seesAll] : row.extraBranches)
            addBranch(name, seesAll);
        setLocalBranch(row.localBranch);
        client.session.BranchFilter = QStringLiteral("stale");

        client.session.LoadCompanyInfo();

        EXPECT_EQ(client.session.BranchID, row.branch);
        EXPECT_EQ(client.session.BranchFilter, row.filter);
    }
}

TEST_F(CompanyInfo, PointsRulesHoldZeroAsOne)
{
    serverSql(QStringLiteral("update P_VIPRule set RecordMoney=0, VIPRecord=0, RecordType=2, CHRecordType=1, "
                             "ResumeVIPType=3, ResumeVIPRecord=4, VIPAddRecord=5"));
    client.session.LoadVIPRule();

    const TCanYinPublic& s = client.session;
    EXPECT_EQ(s.RecordMoney, 1);
    EXPECT_EQ(s.VIPRecord, 1);
    EXPECT_EQ(s.RecordType, 2);
    EXPECT_EQ(s.CHRecordType, 1);
    EXPECT_EQ(s.ResumeVIPType, 3);
    EXPECT_EQ(s.ResumeVIPRecord, 4);
    EXPECT_EQ(s.VIPAddRecord, 5);

    serverSql(QStringLiteral("update P_VIPRule set RecordMoney=10, VIPRecord=2"));
    client.session.LoadVIPRule();
    EXPECT_EQ(s.RecordMoney, 10);
    EXPECT_EQ(s.VIPRecord, 2);
}

TEST_F(CompanyInfo, OpenShiftOfThisWorkstationOnly)
{
    const QString identity = QStringLiteral("AA'BB");
    client.session.setNetMacSource([identity] { return identity; });

    client.session.LoadCurrentShift();
    EXPECT_EQ(client.session.ShiftAutID, -1);
    EXPECT_EQ(client.session.ShiftUserAutID, -1);

    const QString insert = QStringLiteral("insert into D_PosBC (Aut_ID, NetMac, isJB, uAut_ID) values (?, ?, ?, ?)");
    serverSql(insert, {11, identity, true, QStringLiteral("3")});        // closed shift
    serverSql(insert, {12, QStringLiteral("other"), false, QStringLiteral("4")});
    client.session.LoadCurrentShift();
    EXPECT_EQ(client.session.ShiftAutID, -1);

    serverSql(insert, {13, identity, false, QStringLiteral("7")});
    client.session.LoadCurrentShift();
    EXPECT_EQ(client.session.ShiftAutID, 13);
    EXPECT_EQ(client.session.ShiftUserAutID, 7);
}

TEST_F(CompanyInfo, LoadsRulesShiftAndOptionsToo)
{
    serverSql(QStringLiteral("update P_VIPRule set RecordType=2"));
    IniFile(client.session.iniPath(QStringLiteral("VIPOPT.ini")))
        .writeString(QStringLiteral("VIPSet"), QStringLiteral("HJMolin"), QStringLiteral("2"));
    client.session.ShiftAutID = 99;

    client.session.LoadCompanyInfo();

    EXPECT_EQ(client.session.RecordType, 2);
    EXPECT_EQ(client.session.ShiftAutID, -1);
    EXPECT_EQ(client.session.TotalRounding, 2);
}
