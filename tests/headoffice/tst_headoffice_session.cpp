// The head office's data module on PostgreSQL: what a branch opens, executes and applies.
#include "HeadOfficeTestSupport.h"

#include "appserver/StatementWatch.h"

#include "common/server/TestServer.h"
#include "pg/PgError.h"

#include <QScopeGuard>
#include <QTest>

#include <future>

using namespace kv;
using namespace kv::test;
using remote::FieldType;

namespace {

class HeadOfficeSessionTest : public HeadOfficeTest {
protected:
    void SetUp() override
    {
        HeadOfficeTest::SetUp();
        if (HasFatalFailure())
            return;
        first = addRegisteredBranch(QStringLiteral("FD01"), QStringLiteral("一分店"));
        second = addRegisteredBranch(QStringLiteral("FD02"), QStringLiteral("二分店"));
        // FD03 has password secret and FD04 an empty one. Both are unregistered and are used by
        // the registration cases.
        connection->execute(QStringLiteral(
            "INSERT INTO l_fd (l_id, l_name, pwd, isreg) VALUES ('FD03', '三分店', 'secret', 0), ('FD04', '四分店', '', 0)"));
        // Chosen for the type checks: a total with four decimals, is_shenhe and isdown given as 1
        // and 0 but read as booleans, an empty remark, and il_id left NULL.
        connection->execute(QStringLiteral(
            "INSERT INTO l_saleout (o_id, l_id, o_date, billtype, total, remark, is_shenhe, isdown)"
            " VALUES ('PS001', '一分店', '2024-05-06 10:15:30', 1, 123.4567, '', 1, 0)"));
    }

    Branch first;
    Branch second;
};

} // namespace

TEST_F(HeadOfficeSessionTest, OpenTypesFieldsByTheirColumnsWithTheSchemasSpelling)
{
    auto session = loggedIn(first);
    // PostgreSQL folds names to lower case, yet the fields must come back spelled as the schema
    // spells them.
    const remote::DataPacket bills = open(*session, QStringLiteral("select * from L_SaleOut"));
    ASSERT_EQ(bills.rowCount(), 1);
    struct Expected {
        const char* field;
        FieldType type;
        QVariant value;
    };
    const Expected rows[] = {
        {"O_ID", FieldType::Text, QStringLiteral("PS001")},
        {"BillType", FieldType::Integer, qint64(1)},
        {"Total", FieldType::Money, money("123.4567")},
        {"O_Date", FieldType::DateTime, QDateTime(QDate(2024, 5, 6), QTime(10, 15, 30))},
        {"is_ShenHe", FieldType::Boolean, true},
        {"isDown", FieldType::Boolean, false},
        {"Remark", FieldType::Text, QStringLiteral("")},
        {"IL_ID", FieldType::Text, QVariant()},
    };
    for (const Expected& row : rows) {
        SCOPED_TRACE(row.field);
        // fieldIndex finds the field regardless of case. The next check then demands the exact
        // spelling.
        const int index = bills.fieldIndex(QString::fromLatin1(row.field));
        ASSERT_GE(index, 0);
        EXPECT_EQ(bills.fields[index].name, QString::fromLatin1(row.field));
        EXPECT_EQ(bills.fields[index].type, row.type);
        EXPECT_EQ(bills.fields[index].baseTable, QStringLiteral("L_SaleOut"));
        EXPECT_EQ(bills.value(0, index), row.value);
    }
    // O_ID is marked as key, and its width of 50 comes from the column's declared length.
    EXPECT_TRUE(bills.fields[bills.fieldIndex(u"O_ID")].has(remote::KeyField));
    EXPECT_EQ(bills.fields[bills.fieldIndex(u"O_ID")].width, 50);
    EXPECT_FALSE(bills.value(0, bills.fieldIndex(u"Remark")).isNull()) << "empty text is no NULL";

    // An expression keeps its alias and is typed by PostgreSQL's type.
    const remote::DataPacket counted = open(*session, QStringLiteral("select count(*) as CT, sum(total) as s from l_saleout"));
    EXPECT_EQ(counted.fields[0].type, FieldType::Integer);
    EXPECT_TRUE(counted.fields[0].baseTable.isEmpty());
    EXPECT_EQ(counted.fields[1].type, FieldType::Money);
    EXPECT_EQ(valueOf(counted, 0, u"s"), money("123.4567"));
}

TEST_F(HeadOfficeSessionTest, RegistrationIsBoundAndComparesTheNumberWithoutLetterCase)
{
    const QString guid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    struct Case {
        const char* name;
        QString number;
        QString password;
        QString guid;
        int rows;
    };
    // The cases share the database and run in order. FD02 is registered already. The password
    // comparison keeps letter case. fd03 succeeds, so the last case fails because FD03 is
    // registered by then.
    const Case cases[] = {
        {"wrong password", QStringLiteral("FD03"), QStringLiteral("Secret"), guid, 0},
        {"registered already", QStringLiteral("FD02"), QStringLiteral("pw-FD02"), guid, 0},
        {"injection text", QStringLiteral("FD03"), QStringLiteral("' or '1'='1"), guid, 0},
        {"injection in the number", QStringLiteral("x' or isReg=0 or '1'='1"), QStringLiteral("x"), guid, 0},
        {"a branch given no password", QStringLiteral("FD04"), QString(), guid, 0},
        {"no GUID", QStringLiteral("FD03"), QStringLiteral("secret"), QStringLiteral("not a guid"), 0},
        {"the GUID of another branch", QStringLiteral("FD03"), QStringLiteral("secret"), second.guid, 0},
        {"number in another case", QStringLiteral("fd03"), QStringLiteral("secret"), guid, 1},
        {"the same again", QStringLiteral("FD03"), QStringLiteral("secret"), guid, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh session for each case, since a successful registration could otherwise affect
        // later ones.
        auto session = greeted();
        const remote::DataPacket answer = open(*session, headoffice::RegisterBranchCommand, {row.number, row.password, row.guid});
        EXPECT_EQ(answer.rowCount(), row.rows);
        if (row.rows == 1) {
            EXPECT_EQ(valueOf(answer, 0, u"L_Name"), QStringLiteral("三分店"));
            // The credential is returned only to the registering session and is at least 40
            // characters long.
            EXPECT_GE(valueOf(answer, 0, headoffice::CredentialField).toString().size(), 40);
        }
    }
    EXPECT_EQ(count(QStringLiteral("l_fd"), QStringLiteral("l_id = 'FD03' AND isreg = 1 AND guid = '%1'").arg(guid)), 1);
    // Three registered branches: FD01 and FD02 from SetUp, and FD03 from this test.
    EXPECT_EQ(count(QStringLiteral("l_fd"), QStringLiteral("isreg = 1")), 3);
}

TEST_F(HeadOfficeSessionTest, TheCredentialIsKeptAsAHashAndProvesTheBranch)
{
    // Credentials are stored as sha256: hashes, and the second count shows that no hash contains
    // the credential's own text.
    EXPECT_EQ(count(QStringLiteral("l_fd"), QStringLiteral("credentialhash LIKE 'sha256:%'")), 2);
    EXPECT_EQ(count(QStringLiteral("l_fd"), QStringLiteral("credentialhash LIKE '%%1%'").arg(first.credential)), 0);
    struct Case {
        const char* name;
        QString guid;
        QString credential;
        int rows;
    };
    // The GUID compares without letter case. Sending the stored hash as the credential does not
    // prove the branch.
    const Case cases[] = {
        {"its own", first.guid, first.credential, 1},
        {"GUID in lower case", first.guid.toLower(), first.credential, 1},
        {"another branch's credential", first.guid, second.credential, 0},
        {"no credential", first.guid, QString(), 0},
        {"the stored hash", first.guid,
         connection->query(QStringLiteral("SELECT credentialhash FROM l_fd WHERE l_id = 'FD01'")).text(0, 0), 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto session = greeted();
        EXPECT_EQ(open(*session, headoffice::BranchLoginCommand, {row.guid, row.credential}).rowCount(), row.rows);
        // After a failed login the session may not open data, and only a proved branch reads
        // l_saleout.
        if (row.rows == 0)
            expectError(tryOpen(*session, QStringLiteral("select * from l_saleout")), remote::ErrorKind::ServerError);
        else
            EXPECT_EQ(open(*session, QStringLiteral("select * from l_saleout")).rowCount(), 1);
    }

    // A branch registered before credentials existed gets one under its own GUID, once.
    connection->execute(QStringLiteral("UPDATE l_fd SET credentialhash = NULL WHERE l_id = 'FD01'"));
    auto session = greeted();
    const auto reregister = [&](const QString& guid) {
        return open(*session, headoffice::RegisterBranchCommand, {first.number, QStringLiteral("pw-FD01"), guid}).rowCount();
    };
    EXPECT_EQ(reregister(QStringLiteral("{00000000-0000-0000-0000-000000000009}")), 0);
    EXPECT_EQ(reregister(first.guid), 1);
    EXPECT_EQ(reregister(first.guid), 0);
}

TEST_F(HeadOfficeSessionTest, ServerTimeComesFromTheClock)
{
    auto session = greeted();
    // Both the command constant and a looser spelling with extra spaces and a semicolon are
    // answered, without any login.
    for (const QString& sql : {headoffice::ServerTimeQuery, QStringLiteral("  SELECT ServerTime=getdate() ;")}) {
        const remote::DataPacket time = open(*session, sql);
        ASSERT_EQ(time.rowCount(), 1);
        EXPECT_EQ(time.fields[0].name, headoffice::ServerTimeField);
        const QDateTime answered = time.value(0, 0).toDateTime();
        // The answer is re-tagged as UTC before the comparison, so it must carry the clock's UTC
        // wall time.
        EXPECT_EQ(QDateTime(answered.date(), answered.time(), QTimeZone::utc()), clock);
    }
}

TEST_F(HeadOfficeSessionTest, OpensNeverWriteInsideOrOutsideATransaction)
{
    auto session = loggedIn(first);
    // Each of these would change rows through an open: RETURNING, a data-modifying WITH, and a
    // second statement after a semicolon.
    const QString writers[] = {
        QStringLiteral("insert into l_saleout (o_id, l_id) values ('X', '一分店') returning *"),
        QStringLiteral("with gone as (delete from l_saleout returning *) select * from gone"),
        QStringLiteral("update l_saleout set remark = 'x' returning o_id"),
        QStringLiteral("select 1; delete from l_saleout"),
    };
    // The same refusals are checked alone and then inside DBTran.
    for (bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "inside DBTran" : "alone");
        if (inTransaction)
            expectReply<remote::TransactionReply>(transaction(*session, remote::TransactionOp::Begin));
        for (const QString& sql : writers)
            expectError(tryOpen(*session, sql), remote::ErrorKind::ServerError);
        // The transaction goes on: an apply after the refused opens is kept.
        const remote::DataPacket bills = open(*session, QStringLiteral("select * from l_saleout"));
        // isDown is set to true alone and to false inside the transaction. The final isdown = 0
        // shows the apply inside was kept and committed.
        EXPECT_EQ(apply(*session, DeltaBuilder(bills).modify(0, {{"isDown", !inTransaction}}).delta()).errorCount, 0);
        if (inTransaction)
            expectReply<remote::TransactionReply>(transaction(*session, remote::TransactionOp::Commit));
    }
    EXPECT_EQ(count(QStringLiteral("l_saleout")), 1);
    // remark still empty shows the refused update did not run.
    EXPECT_EQ(count(QStringLiteral("l_saleout"), QStringLiteral("isdown = 0 AND remark = ''")), 1);
}

TEST_F(HeadOfficeSessionTest, ABranchExecutesOnlyTheRemovalOfItsOwnWithdrawnBills)
{
    // Two own XS001 rows, another branch's XS001 and an own XS002.
    connection->execute(QStringLiteral("INSERT INTO l_billflow (l_id, billno) VALUES ('一分店', 'XS001'), ('一分店', 'XS001'),"
                                       " ('二分店', 'XS001'), ('一分店', 'XS002')"));
    auto session = loggedIn(first);
    // The lower-case number still matches both own XS001 rows, so 2 rows are affected.
    EXPECT_EQ(expectReply<remote::ExecuteReply>(
                  tryExecute(*session, headoffice::RemoveWithdrawnBillCommand, {QStringLiteral("xs001")}))
                  .rowsAffected,
              2);
    EXPECT_EQ(count(QStringLiteral("l_billflow"), QStringLiteral("billno = 'XS001'")), 1) << "another branch's bill stays";
    const QString refused[] = {
        QStringLiteral("delete from l_billflow where l_id = '一分店'"),
        QStringLiteral("create table intruder (a int)"),
        QStringLiteral("select * from l_saleout"),
    };
    for (const QString& sql : refused) {
        SCOPED_TRACE(sql.toStdString());
        expectError(tryExecute(*session, sql), remote::ErrorKind::ServerError);
    }
    EXPECT_EQ(count(QStringLiteral("pg_class"), QStringLiteral("relname = 'intruder'")), 0);
    // Left are the other branch's XS001 and the own XS002.
    EXPECT_EQ(count(QStringLiteral("l_billflow")), 2);

    // PQuery only reads.
    const remote::DataPacket bills = open(*session, QStringLiteral("select * from l_saleout"), {}, QStringLiteral("PQuery"));
    EXPECT_EQ(bills.rowCount(), 1);
    expectError(tryExecute(*session, headoffice::RemoveWithdrawnBillCommand, {QStringLiteral("XS002")}, QStringLiteral("PQuery")),
                remote::ErrorKind::ServerError);
    // PQuery refuses both execute and apply. The DPSQL provider is refused even for a select.
    expectError(session->handle(remote::ApplyRequest{QStringLiteral("PQuery"), DeltaBuilder(bills).modify(0, {{"isDown", true}}).delta(), 0}),
                remote::ErrorKind::ServerError);
    expectError(tryOpen(*session, QStringLiteral("select 1"), {}, QStringLiteral("DPSQL")), remote::ErrorKind::ServerError);
    EXPECT_EQ(count(QStringLiteral("l_billflow")), 2);
    EXPECT_EQ(count(QStringLiteral("l_saleout"), QStringLiteral("isdown = 0")), 1);
}

// The head office keeps no save keys: a request that carries one is refused and does nothing, as
// is the question what became of one.
TEST_F(HeadOfficeSessionTest, SaveKeysAreRefused)
{
    auto session = greeted();
    const int branches = count(QStringLiteral("l_fd"));
    // A full save tag. Each request below carries it, or asks about its key.
    const remote::SaveTag save{QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("desk"), QStringLiteral("00")};
    // The delete would empty l_fd if it ran. The unchanged count shows the request was refused
    // before doing anything.
    expectError(session->handle(remote::ExecuteRequest{QStringLiteral("DSPQuery"), QStringLiteral("delete from l_fd"), {}, save}),
                remote::ErrorKind::ServerError);
    expectError(session->handle(remote::SaveStateRequest{save.key}), remote::ErrorKind::ServerError);
    EXPECT_EQ(count(QStringLiteral("l_fd")), branches);
}

TEST_F(HeadOfficeSessionTest, ApplyInsertsAndModifiesByKey)
{
    auto session = loggedIn(first);
    // A table with an identity key: the generated Aut_ID comes back.
    const remote::DataPacket empty = open(*session, QStringLiteral("select * from P_VIPAddRecord where 1<>1"));
    const remote::ApplyResult inserted = apply(
        *session, DeltaBuilder(empty).insert({{"F_ID", QStringLiteral("一分店")}, {"P_VIP", QStringLiteral("V1")}, {"AddRecord", money("10")}}).delta());
    ASSERT_EQ(inserted.errorCount, 0);
    // The stored values are read through a packet on the same fields so the generated Aut_ID can
    // be found by name.
    EXPECT_GT(remote::DataPacket(empty.fields, {inserted.rows[0].stored}).value(0, empty.fieldIndex(u"Aut_ID")).toLongLong(), 0);

    // A keyed row keeps a change another writer made to a column this change does not write.
    const remote::DataPacket bills = open(*session, QStringLiteral("select * from L_SaleOut"));
    // Another writer changes remark after the read. The apply writes only isDown, so it keeps that
    // remark.
    connection->execute(QStringLiteral("UPDATE l_saleout SET remark = 'elsewhere'"));
    EXPECT_EQ(apply(*session, DeltaBuilder(bills).modify(0, {{"isDown", true}}).delta()).errorCount, 0);
    EXPECT_EQ(count(QStringLiteral("l_saleout"), QStringLiteral("isdown = 1 AND remark = 'elsewhere'")), 1);
    // Sent again with what it read before: the column it writes holds another value now.
    EXPECT_EQ(apply(*session, DeltaBuilder(bills).modify(0, {{"isDown", true}}).delta()).errorCount, 1);
}

TEST_F(HeadOfficeSessionTest, AnApplyFailingOnItsLastRowKeepsNothing)
{
    auto session = loggedIn(first);
    const remote::DataPacket empty = open(*session, QStringLiteral("select * from L_SaleOut where 1<>1"));
    DeltaBuilder delta(empty);
    // The fourth number is 60 characters long, 10 more than O_ID's 50.
    for (const QString& number : {QStringLiteral("QH10"), QStringLiteral("QH11"), QStringLiteral("QH12"), QString(60, u'X')})
        delta.insert({{"O_ID", number}, {"L_ID", QStringLiteral("一分店")}});
    // With the default maxErrors of 0, one failed row undoes the whole apply, so only PS001
    // remains.
    const remote::ApplyResult result = apply(*session, delta.delta());
    EXPECT_EQ(result.errorCount, 1) << "a bill number longer than its column";
    ASSERT_EQ(result.rows.size(), 1);
    // row is zero-based, so 3 is the fourth insert.
    EXPECT_EQ(result.rows[0].row, 3);
    EXPECT_EQ(result.rows[0].error, QStringLiteral("列 O_ID 最多 50 个字，这一行有 60 个字，没有保存"))
        << "the refusal names the column, and nothing is cut to fit";
    EXPECT_EQ(count(QStringLiteral("l_saleout")), 1);

    // With errors allowed the rows that succeed stay.
    EXPECT_EQ(apply(*session, delta.delta(), headoffice::GeneralProvider, -1).errorCount, 1);
    EXPECT_EQ(count(QStringLiteral("l_saleout")), 4);
}

TEST_F(HeadOfficeSessionTest, TransactionsSpanAppliesAndAFailedOneLeavesTheRestUsable)
{
    auto session = loggedIn(first);
    const remote::DataPacket empty = open(*session, QStringLiteral("select * from L_SaleOut where 1<>1"));
    const auto insertBill = [&](const char* number) {
        return apply(*session, DeltaBuilder(empty).insert({{"O_ID", QString::fromLatin1(number)}, {"L_ID", QStringLiteral("一分店")}}).delta())
            .errorCount;
    };
    // A rollback pass and then a commit pass. The commit pass can insert QH20 and QH21 again only
    // because the rollback removed them. Inside each pass the duplicate PS001 fails alone, without
    // ending the transaction.
    for (const remote::TransactionOp end : {remote::TransactionOp::Rollback, remote::TransactionOp::Commit}) {
        expectReply<remote::TransactionReply>(transaction(*session, remote::TransactionOp::Begin));
        EXPECT_TRUE(session->inTransaction());
        EXPECT_EQ(insertBill("QH20"), 0);
        EXPECT_EQ(insertBill("PS001"), 1) << "a duplicate inside the transaction fails alone";
        EXPECT_EQ(insertBill("QH21"), 0);
        expectReply<remote::TransactionReply>(transaction(*session, end));
    }
    EXPECT_EQ(count(QStringLiteral("l_saleout"), QStringLiteral("o_id IN ('QH20', 'QH21')")), 2);
    // A commit with no open transaction is an error.
    expectError(transaction(*session, remote::TransactionOp::Commit), remote::ErrorKind::ServerError);

    // A connection that ends inside a transaction keeps nothing of it.
    expectReply<remote::TransactionReply>(transaction(*session, remote::TransactionOp::Begin));
    EXPECT_EQ(insertBill("QH30"), 0);
    // Destroying the session ends its connection while the transaction is open.
    session.reset();
    EXPECT_EQ(count(QStringLiteral("l_saleout"), QStringLiteral("o_id = 'QH30'")), 0);
}

TEST_F(HeadOfficeSessionTest, BillHeadsCarryTheirOwnLinesAndTravelWithThemInOneApply)
{
    auto session = loggedIn(first);
    // The LinesProvider adds a Dataset field whose detailFields describe a head's lines.
    const remote::DataPacket empty =
        open(*session, QStringLiteral("select * from L_SaleOut where 1<>1"), {}, headoffice::LinesProvider);
    const int linesField = empty.fieldIndex(headoffice::LinesField);
    ASSERT_GE(linesField, 0);
    ASSERT_EQ(empty.fields[linesField].type, FieldType::Dataset);
    // An empty packet on the line fields, used as the base for each nested delta.
    const remote::DataPacket noLines(empty.fields[linesField].detailFields, QList<QVariantList>{});

    DeltaBuilder heads(empty);
    for (const char* number : {"QH001", "QH002"}) {
        const QString head = QString::fromLatin1(number);
        heads.insert({{"O_ID", head}, {"L_ID", QStringLiteral("一分店")}, {"BillType", 0}});
        DeltaBuilder lines(noLines);
        for (int line = 1; line <= 2; ++line)
            lines.insert({{"O_ID", head}, {"G_ID", QStringLiteral("G%1").arg(line)}, {"O_Amount", money("2")},
                          {QStringLiteral("S%1").arg(line), money("2")}});
        heads.nest(headoffice::LinesField, lines.delta());
    }
    const remote::ApplyResult stored = apply(*session, heads.delta(), headoffice::LinesProvider);
    ASSERT_EQ(stored.errorCount, 0);
    EXPECT_EQ(count(QStringLiteral("l_saleoutdetail"), QStringLiteral("o_id LIKE 'QH%'")), 4);

    // BillType = 0 selects only the two new heads, since PS001 has BillType 1.
    const remote::DataPacket read = open(*session, QStringLiteral("select * from L_SaleOut where BillType = 0 order by O_ID"),
                                         {}, headoffice::LinesProvider);
    ASSERT_EQ(read.rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        const remote::DataPacket lines = read.column(read.fieldIndex(headoffice::LinesField)).packetAt(row);
        ASSERT_EQ(lines.rowCount(), 2);
        EXPECT_EQ(valueOf(lines, 0, u"O_ID"), valueOf(read, row, u"O_ID"));
        EXPECT_EQ(valueOf(lines, 0, u"G_ID"), QStringLiteral("G1"));
        EXPECT_EQ(valueOf(lines, 1, u"S2"), money("2"));
        // Within a head, the lines come back in Aut_ID order, which is the order they were
        // inserted.
        EXPECT_LT(valueOf(lines, 0, u"Aut_ID").toLongLong(), valueOf(lines, 1, u"Aut_ID").toLongLong());
    }

    // A line that fails undoes its head and every other head of the apply.
    DeltaBuilder failing(empty);
    failing.insert({{"O_ID", QStringLiteral("QH003")}, {"L_ID", QStringLiteral("一分店")}});
    failing.nest(headoffice::LinesField,
                 DeltaBuilder(noLines).insert({{"O_ID", QStringLiteral("QH003")}, {"BID", QStringLiteral("not a number")}}).delta());
    EXPECT_EQ(apply(*session, failing.delta(), headoffice::LinesProvider).errorCount, 1);
    EXPECT_EQ(count(QStringLiteral("l_saleout"), QStringLiteral("o_id = 'QH003'")), 0);
}

TEST_F(HeadOfficeSessionTest, PicturesAreListedByTheProvidersOwnSelect)
{
    connection->execute(QStringLiteral("INSERT INTO imglist (filename, imgfile, ftime) VALUES ('a.jpg', '\\x0102'::bytea, 3)"));
    auto session = loggedIn(first);
    // An empty SQL text makes the provider use its own select, which gives three fields.
    const remote::DataPacket list = open(*session, QString(), {}, headoffice::PictureListProvider);
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.fields.size(), 3);
    EXPECT_EQ(valueOf(list, 0, u"fileName"), QStringLiteral("a.jpg"));
    EXPECT_EQ(valueOf(list, 0, u"fTime"), qint64(3));
    // The picture is fetched by the Aut_ID that the list returned, passed as $1.
    const remote::DataPacket picture = open(*session, QStringLiteral("select * from imgList where Aut_ID = $1"),
                                            {valueOf(list, 0, u"Aut_ID")}, headoffice::PictureProvider);
    // The bytea value comes back as the same two raw bytes.
    EXPECT_EQ(valueOf(picture, 0, u"imgFile"), QByteArray("\x01\x02", 2));
}

TEST_F(HeadOfficeSessionTest, TheWatchStopsARunningStatement)
{
    auto watch = std::make_shared<server::StatementWatch>();
    auto session = loggedIn(first, watch);
    // The open runs on another thread because handle blocks for as long as the statement runs.
    auto reply = std::async(std::launch::async, [&] { return tryOpen(*session, QStringLiteral("select pg_sleep(30)")); });
    pg::Connection observer = scratch->connect();
    // Waits up to 10 s, on a second connection, until the sleep is active, so the stop lands on a
    // running statement and not before it starts.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return observer
                       .query(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE state = 'active'"
                                             " AND query LIKE 'select pg_sleep%'"))
                       .integer(0, u"count")
                   == 1;
        },
        10000));
    watch->stop(server::StopReason::RunTimeLimit);
    const remote::ErrorReply error = expectError(reply.get(), remote::ErrorKind::ServerError);
    // The error carries the stop message for the reason given.
    EXPECT_EQ(error.message, server::stopMessage(server::StopReason::RunTimeLimit));
    EXPECT_EQ(open(*session, QStringLiteral("select 1 as one")).rowCount(), 1) << "the session goes on";
}

TEST_F(HeadOfficeSessionTest, AnUnreachableDatabaseFailsEveryRequest)
{
    headoffice::HeadOfficeOptions options = headOfficeOptions();
    // A database name that does not exist. The greeting still succeeds, since it does not touch
    // the database.
    options.database.database = QStringLiteral("no_such_database");
    headoffice::HeadOfficeSession session(sessionOptions(), options);
    expectReply<remote::HelloReply>(session.handle(remote::HelloRequest{}));
    // Both attempts fail, so the failure is not limited to the first request.
    for (int attempt = 0; attempt < 2; ++attempt)
        expectError(tryOpen(session, headoffice::BranchLoginCommand, {first.guid, first.credential}), remote::ErrorKind::ServerError);
    EXPECT_TRUE(session.databaseFailed());
}

TEST_F(HeadOfficeSessionTest, BranchesReachItThroughTheListener)
{
    // 20000 lines with price n / 100, so the last one is 20000 / 100 = 200.
    connection->execute(QStringLiteral("INSERT INTO l_saleoutdetail (o_id, g_id, price, o_amount)"
                                       " SELECT 'PS001', 'G' || n, n / 100.0, n FROM generate_series(1, 20000) n"));
    TestServerOptions options;
    options.headOffice = headOfficeOptions();
    // The listener demands this access key, and the last check shows a wrong key is refused.
    options.accessKey = QStringLiteral("key");
    TestServer server(options);
    auto branch = server.connect();
    EXPECT_EQ(branch->open(headoffice::GeneralProvider, headoffice::BranchLoginCommand, {first.guid, first.credential}).rowCount(), 1);
    // Many rows travel in parts and arrive whole.
    const remote::DataPacket lines =
        branch->open(headoffice::GeneralProvider, QStringLiteral("select * from L_SaleOutDetail order by Aut_ID"));
    ASSERT_EQ(lines.rowCount(), 20000);
    EXPECT_EQ(valueOf(lines, 19999, u"Price"), money("200"));
    EXPECT_EQ(valueOf(lines, 0, u"G_ID"), QStringLiteral("G1"));

    const remote::ApplyResult stored = branch->apply(
        headoffice::GeneralProvider,
        DeltaBuilder(branch->open(headoffice::GeneralProvider, QStringLiteral("select * from L_StoreGoodsSum where 1<>1")))
            .insert({{"L_ID", QStringLiteral("一分店")}, {"G_ID", QStringLiteral("G1")}})
            .delta());
    EXPECT_EQ(stored.errorCount, 0);
    EXPECT_EQ(count(QStringLiteral("l_storegoodssum"), QStringLiteral("g_id = 'G1'")), 1);
    // Refusals reach a client over the listener as RemoteError exceptions.
    EXPECT_THROW(branch->execute(QStringLiteral("PQuery"), QStringLiteral("delete from l_fd")), remote::RemoteError);
    EXPECT_THROW(server.connect(QStringLiteral("wrong")), remote::RemoteError);
}

// A plain PostgreSQL fixture with no scratch schema, since this test creates its own database.
class HeadOfficeDatabaseTest : public PostgresTest {};

TEST_F(HeadOfficeDatabaseTest, IsMadeOnceWithItsDemoRows)
{
    // The process id keeps concurrent runs apart. The database is dropped both before the test
    // and, through the guard, after it.
    const QString name = QStringLiteral("kvtest_headoffice_%1").arg(QCoreApplication::applicationPid());
    dropDatabase(name);
    const auto drop = qScopeGuard([&name] { dropDatabase(name); });
    const pg::ConnectionValues values = postgresValues(name);
    const std::optional<headoffice::DemoBranch> branch = headoffice::createHeadOfficeDatabase(values, QStringLiteral("pw123456"));
    ASSERT_TRUE(branch);
    EXPECT_EQ(branch->name, QStringLiteral("一分店"));
    QString why;
    // The superuser's values are refused, with a reason naming superuser.
    EXPECT_FALSE(headoffice::headOfficeDatabaseReady(values, &why)) << "the superuser serves no branch";
    EXPECT_TRUE(why.contains(QStringLiteral("superuser"))) << why.toStdString();
    const pg::ConnectionValues owner = headoffice::secureHeadOfficeDatabase(values);
    EXPECT_TRUE(headoffice::headOfficeDatabaseReady(owner));
    // The role owns the tables and nothing of the server.
    const pg::Result role = pg::Connection::open(values).query(
        QStringLiteral("SELECT r.rolsuper, r.rolcreatedb, r.rolcreaterole, pg_has_role(r.oid, 'pg_read_server_files', 'MEMBER'),"
                       " pg_has_role(r.oid, 'pg_execute_server_program', 'MEMBER'),"
                       " (SELECT count(*) FROM pg_tables t WHERE t.schemaname = 'public' AND t.tableowner <> r.rolname)"
                       " FROM pg_roles r WHERE r.rolname = $1"),
        {owner.user});
    ASSERT_EQ(role.rowCount(), 1);
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(role.text(0, column), QStringLiteral("f")) << column;
    EXPECT_EQ(role.text(0, 5), QStringLiteral("0"));
    pg::Connection database = pg::Connection::open(values);
    // The demo data includes one delivery head for the demo branch that is checked, not yet down
    // and not is_check2, and that has lines.
    const pg::Result delivery = database.query(
        QStringLiteral("SELECT count(*) AS heads, (SELECT count(*) FROM l_saleoutdetail d WHERE d.o_id = min(h.o_id)) AS lines"
                       " FROM l_saleout h WHERE billtype = 1 AND is_shenhe = 1 AND is_check2 = 0 AND isdown = 0"
                       " AND lower(l_id) = lower($1)"),
        {branch->name});
    EXPECT_EQ(delivery.integer(0, u"heads"), 1);
    EXPECT_GT(delivery.integer(0, u"lines"), 0);
    // The demo branch is still unregistered, with the number and password that were returned.
    EXPECT_EQ(database.query(QStringLiteral("SELECT count(*) FROM l_fd WHERE l_id = $1 AND pwd = $2 AND isreg = 0"),
                             {branch->number, branch->password})
                  .integer(0, u"count"),
              1);
    // A database that exists is left as it is.
    try {
        // Called without a password. It must throw because the database exists, not change it.
        headoffice::createHeadOfficeDatabase(values);
        ADD_FAILURE() << "created twice";
    } catch (const pg::PgError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("exists already"))) << error.message().toStdString();
    }
    // Made again for a site that moves over: a new password, the old one no longer lets in.
    const pg::ConnectionValues renewed = headoffice::secureHeadOfficeDatabase(values);
    EXPECT_TRUE(headoffice::headOfficeDatabaseReady(renewed));
    // Securing again gives a new password, so the old owner values no longer connect, and neither
    // does a missing database.
    EXPECT_FALSE(headoffice::headOfficeDatabaseReady(owner));
    EXPECT_FALSE(headoffice::headOfficeDatabaseReady(postgresValues(name + QStringLiteral("_none"))));
}
