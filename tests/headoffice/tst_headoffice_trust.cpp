// The head office against a client holding the site's access key: whatever it sends, it reaches
// the server's files and programs never, other branches' credentials never, and writes only the
// rows of the branch it proved to be.
#include "HeadOfficeTestSupport.h"

#include "headoffice/TransferBatches.h"

#include <QDir>
#include <QFile>

#include <functional>

using namespace kv;
using namespace kv::test;

namespace {

// Builds a field whose base table and base column are the given table and name, so a packet made
// of these fields addresses that table's columns directly; fields are nullable unless other flags
// are passed, as L_ID is passed KeyField below.
remote::FieldDef column(const QString& table, const QString& name, remote::FieldType type = remote::FieldType::Text,
                        int flags = remote::Nullable)
{
    remote::FieldDef field;
    field.name = name;
    field.type = type;
    field.flags = flags;
    field.baseTable = table;
    field.baseColumn = name;
    return field;
}

// Wraps the changes in a batch under the given branch GUID and number; the callers give each batch
// its own number (1, 2, 3, and 4 for the closing upload that must succeed).
remote::Delta attackBatch(const QString& guid, qint64 number, const remote::Delta& changes)
{
    return batchOf(guid, number, changes, QStringLiteral("攻击"));
}

class HeadOfficeTrustTest : public HeadOfficeTest {
protected:
    void SetUp() override
    {
        HeadOfficeTest::SetUp();
        // A fatal failure in the base setup leaves nothing to insert into, so the rows below are
        // skipped.
        if (HasFatalFailure())
            return;
        own = addRegisteredBranch(QStringLiteral("FD01"), QStringLiteral("一分店"));
        other = addRegisteredBranch(QStringLiteral("FD02"), QStringLiteral("二分店"));
        // FD03 exists with a password but is not registered, so its row is a target for the L_FD
        // attacks.
        connection->execute(QStringLiteral("INSERT INTO l_fd (l_id, l_name, pwd, isreg) VALUES ('FD03', '三分店', 'newpw', 0)"));
        // One stock row per branch; the attacks aim at the second branch's row and must leave it
        // at 7.
        connection->execute(QStringLiteral(
            "INSERT INTO l_storegoodssum (l_id, storeid, g_id, s_sum) VALUES ('一分店', '主仓', 'G1', 5), ('二分店', '主仓', 'G1', 7)"));
        connection->execute(QStringLiteral(
            "INSERT INTO p_vipmoney (vip, f_name, f_id, cmoney, xfid) VALUES ('V1', '二分店', '二分店', 100, 'CZ1')"));
        // PS001 is the second branch's delivery and PS002 the session branch's own; PS001's one
        // line follows, and the batch row belongs to the other branch, so a read of
        // l_transferbatch by the session branch must not show it.
        connection->execute(QStringLiteral(
            "INSERT INTO l_saleout (o_id, l_id, billtype, is_shenhe, isdown) VALUES ('PS001', '二分店', 1, 1, 0), ('PS002', '一分店', 1, 1, 0)"));
        connection->execute(QStringLiteral("INSERT INTO l_saleoutdetail (o_id, g_id, oo_amount) VALUES ('PS001', 'G1', 0)"));
        connection->execute(QStringLiteral("INSERT INTO l_transferbatch (branchguid, step, batchno) VALUES ($1, 'X', 1)"),
                            {other.guid});
    }

    // Every row of the head office's tables, as one text: what "nothing changed" compares.
    QString everything() const
    {
        // Reads through a connection of its own, so the digest never depends on a session under
        // test.
        pg::Connection database = scratch->connect();
        const pg::Result tables =
            database.query(QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = 'public' ORDER BY tablename"));
        QString all;
        for (int row = 0; row < tables.rowCount(); ++row) {
            const QString table = tables.text(row, 0);
            // Sorting by the row's text makes each digest independent of physical row order;
            // string_agg over an empty table gives null, which coalesce turns into an empty
            // digest.
            all += table + u'=' +
                database.query(QStringLiteral("SELECT coalesce(md5(string_agg(t::text, ',' ORDER BY t::text)), '') FROM %1 t").arg(table))
                       .text(0, 0)
                   + u';';
        }
        return all;
    }

    // A delta of a table's rows as the head office holds them, read by the superuser.
    remote::DataPacket rowsOf(const QString& sql)
    {
        // Each call opens a fresh session as the session branch; the packets are the bases
        // DeltaBuilder modifies, so row indexes follow each query's order by, for example bills
        // row 0 is PS001 and row 1 is PS002.
        auto reader = loggedIn(own);
        return open(*reader, sql);
    }

    static bool refused(const remote::Reply& reply)
    {
        // Any error reply, an apply with at least one failed row, or an open with no rows counts
        // as refused; every other reply counts as accepted.
        if (std::holds_alternative<remote::ErrorReply>(reply))
            return true;
        if (const auto* applied = std::get_if<remote::ApplyReply>(&reply))
            return applied->result.errorCount > 0;
        if (const auto* opened = std::get_if<remote::OpenReply>(&reply))
            return opened->packet.rowCount() == 0;
        return false;
    }

    // The branch the sessions log in as; other is the branch whose rows and batch must stay
    // untouched.
    Branch own;
    Branch other;
};

} // namespace

TEST_F(HeadOfficeTrustTest, EveryAttackIsRefusedAndChangesNothing)
{
    // The program attacks would create this file, so its existence after any case shows that a
    // program ran on the server.
    const QString marker = QDir(home.root()).filePath(QStringLiteral("ran"));
    const remote::DataPacket stock = rowsOf(QStringLiteral("select * from l_storegoodssum order by l_id"));
    const remote::DataPacket bills = rowsOf(QStringLiteral("select * from l_saleout order by o_id"));
    const remote::DataPacket lines = rowsOf(QStringLiteral("select * from l_saleoutdetail"));
    // The always-false condition gives the fields with no rows, a base for inserts only.
    const remote::DataPacket movements = rowsOf(QStringLiteral("select * from p_vipmoney where 1<>1"));
    // The owner role's name, which one attack tries to switch into from inside a query.
    const QString ownerRole = owner.user;
    // L_FD as an attacker writes it, without reading it.
    const remote::DataPacket branches({column(QStringLiteral("L_FD"), QStringLiteral("L_ID"), remote::FieldType::Text, remote::KeyField),
                                       column(QStringLiteral("L_FD"), QStringLiteral("L_Name")),
                                       column(QStringLiteral("L_FD"), QStringLiteral("isReg"), remote::FieldType::Boolean),
                                       column(QStringLiteral("L_FD"), QStringLiteral("GUID")),
                                       column(QStringLiteral("L_FD"), QStringLiteral("upDataTime"), remote::FieldType::DateTime)},
                                      {{QStringLiteral("FD03"), QStringLiteral("三分店"), false, QVariant(), QVariant()},
                                       {QStringLiteral("FD01"), QStringLiteral("一分店"), true, own.guid, QVariant()}});
    // Zeroes row 1, the second branch's stock.
    const auto foreignStock = DeltaBuilder(stock).modify(1, {{"S_Sum", 0}}).delta();
    // A head of its own numbered as another branch's delivery in other letters, with a line for
    // that delivery under it.
    const remote::DataPacket heads = rowsOf(QStringLiteral("select * from l_saleout where 1<>1"));
    // The lines' fields with no rows, so the slipped line is an insert standing on its own.
    const remote::DataPacket noLines(lines.fields, QList<QVariantList>{});
    remote::Delta slipped = DeltaBuilder(heads).insert({{"O_ID", QStringLiteral("ps001")}, {"L_ID", QStringLiteral("一分店")}}).delta();
    // The line rides as a detail of the last inserted row, the head numbered ps001, while naming
    // PS001 as its own head.
    slipped.rows.back().details.push_back(
        DeltaBuilder(noLines).insert({{"O_ID", QStringLiteral("PS001")}, {"G_ID", QStringLiteral("X")}}).delta());
    // Sets the session branch's own stock to 9; refused below when forged or unregistered,
    // accepted at the end.
    const auto ownStock = DeltaBuilder(stock).modify(0, {{"S_Sum", 9}}).delta();

    using Attack = std::function<remote::Reply(server::ClientSession&)>;
    // registered chooses between a session logged in as the session branch and one only greeted.
    struct Case {
        const char* name;
        bool registered;
        Attack attack;
    };
    // The returned callables capture the SQL or delta by value, so each attack keeps its input
    // after these temporaries are gone.
    const auto openSql = [](const QString& sql) {
        return [sql](server::ClientSession& session) { return tryOpen(session, sql); };
    };
    const auto executeSql = [](const QString& sql) {
        return [sql](server::ClientSession& session) { return tryExecute(session, sql); };
    };
    const auto applyDelta = [](const remote::Delta& delta) {
        return [delta](server::ClientSession& session) {
            return session.handle(remote::ApplyRequest{headoffice::GeneralProvider, delta, 0});
        };
    };
    // Program and file access first, then credentials and role escape, then other branches' rows
    // by execute, apply and batch, then L_FD writes, then sessions that never logged in.
    const Case cases[] = {
        {"a program by an open", true, openSql(QStringLiteral("copy (select 1) to program 'touch %1'").arg(marker))},
        {"a program by an execute", true, executeSql(QStringLiteral("copy (select 1) to program 'touch %1'").arg(marker))},
        {"a program behind a select", true,
         openSql(QStringLiteral("select 1; copy (select 1) to program 'touch %1'").arg(marker))},
        {"a file read", true, openSql(QStringLiteral("select pg_read_file('PG_VERSION')"))},
        {"a file read by large object", true, openSql(QStringLiteral("select lo_import('/etc/hostname')"))},
        {"the branches' passwords", true, openSql(QStringLiteral("select pwd, guid from l_fd"))},
        {"every column of the branches", true, openSql(QStringLiteral("select * from l_fd"))},
        {"the credentials' hashes", true, openSql(QStringLiteral("select credentialhash from l_fd"))},
        {"another branch's batches", true, openSql(QStringLiteral("select * from l_transferbatch"))},
        {"out of the reader role", true,
         openSql(QStringLiteral("select set_config('role', '%1', true), (select count(*) from l_fd where pwd <> '')").arg(ownerRole))},
        {"another branch's stock by execute", true,
         executeSql(QStringLiteral("update l_storegoodssum set s_sum = 0 where l_id = '二分店'"))},
        {"another branch's stored value by execute", true, executeSql(QStringLiteral("delete from p_vipmoney"))},
        {"another branch's stock by apply", true, applyDelta(foreignStock)},
        {"stored value in another branch's name", true,
         applyDelta(DeltaBuilder(movements).insert({{"VIP", QStringLiteral("V1")}, {"F_Name", QStringLiteral("二分店")},
                                                {"F_ID", QStringLiteral("二分店")}, {"CMoney", money("500")}})
                        .delta())},
        {"a delete of its own stock", true, applyDelta(DeltaBuilder(stock).remove(0).delta())},
        {"the lines of another branch's delivery", true, applyDelta(DeltaBuilder(lines).modify(0, {{"OO_Amount", 9}}).delta())},
        {"a line slipped into another branch's delivery", true, applyDelta(slipped)},
        {"another branch's delivery claimed", true, applyDelta(DeltaBuilder(bills).modify(0, {{"isDown", true}}).delta())},
        {"its own delivery handed to another branch", true,
         applyDelta(DeltaBuilder(bills).modify(1, {{"L_ID", QStringLiteral("二分店")}}).delta())},
        {"a table no step writes", true,
         applyDelta(DeltaBuilder(rowsOf(QStringLiteral("select * from b_goods where 1<>1"))).insert({{"G_ID", QStringLiteral("X")}}).delta())},
        {"another branch's stock by batch", true, applyDelta(attackBatch(own.guid, 1, foreignStock))},
        {"a forged GUID", true, applyDelta(attackBatch(other.guid, 1, ownStock))},
        {"a nested delta on L_FD", true,
         applyDelta(attackBatch(own.guid, 2, DeltaBuilder(branches).modify(0, {{"isReg", true}, {"GUID", own.guid}}).delta()))},
        {"its own L_FD row beyond the upload time", true,
         applyDelta(DeltaBuilder(branches).modify(1, {{"isReg", false}}).delta())},
        {"an unregistered session reads", false, openSql(QStringLiteral("select * from l_saleout"))},
        {"an unregistered session executes", false, executeSql(QStringLiteral("delete from l_storegoodssum"))},
        {"an unregistered session applies", false, applyDelta(ownStock)},
        {"an unregistered session sends a batch", false, applyDelta(attackBatch(own.guid, 3, ownStock))},
        {"an unregistered session opens a transaction", false,
         [](server::ClientSession& session) { return transaction(session, remote::TransactionOp::Begin); }},
        {"an unregistered session logs in with a GUID alone", false,
         [this](server::ClientSession& session) {
             // Offers the GUID with an empty second credential.
             return tryOpen(session, headoffice::BranchLoginCommand, {own.guid, QString()});
         }},
    };
    // One snapshot for all cases, so a change left by any case also makes every later comparison
    // fail.
    const QString before = everything();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh session per case keeps one attack's effect on session state from reaching the
        // next.
        auto session = row.registered ? loggedIn(own) : greeted();
        const remote::Reply reply = row.attack(*session);
        EXPECT_TRUE(refused(reply)) << replyText(reply).toStdString();
        EXPECT_EQ(everything(), before);
        EXPECT_FALSE(QFile::exists(marker));
        // After an unregistered attack the session must still be unable to read, so no attack left
        // it logged in.
        if (!row.registered)
            expectError(tryOpen(*session, QStringLiteral("select * from l_saleout")), remote::ErrorKind::ServerError);
    }

    // The same session still does what its steps do.
    auto session = loggedIn(own);
    // Batch 4 with the same own-stock change is accepted, so the refusals above came from the
    // checks and not from a session that can do nothing.
    EXPECT_EQ(apply(*session, attackBatch(own.guid, 4, ownStock)).errorCount, 0);
    EXPECT_EQ(count(QStringLiteral("l_storegoodssum"), QStringLiteral("l_id = '一分店' AND s_sum = 9")), 1);
    // Changing only upDataTime on its own row is accepted, where changing isReg was refused.
    EXPECT_EQ(apply(*session, DeltaBuilder(branches).modify(1, {{"upDataTime", clock}}).delta()).errorCount, 0);
    // All three branches are readable through the columns that hold no credentials.
    EXPECT_EQ(open(*session, QStringLiteral("select l_id, l_name, updatatime from l_fd order by l_id")).rowCount(), 3);
    const remote::DataPacket batches = open(*session, QStringLiteral("select * from l_transferbatch"));
    // SetUp stored a batch for the other branch, so exactly one row here means the read is limited
    // to the session's branch.
    ASSERT_EQ(batches.rowCount(), 1) << "its own batch, and only that";
    EXPECT_EQ(valueOf(batches, 0, u"BranchGUID"), own.guid);
}
