#include "common/FreePort.h"
#include "SessionTestSupport.h"
#include "common/server/TestServer.h"

#include "schema/CompanySchema.h"

#include <QProcess>
#include <QTcpServer>

using namespace kv;
using namespace kv::remote;
using namespace kv::test;

namespace {

const QString General = QStringLiteral("DPSQL");
const QString EmptyTypes = QStringLiteral("select * from B_BaseType where 1<>1");
const QString EmptyEmployees = QStringLiteral("select * from B_Emp where 1<>1");
const QString Bills = QStringLiteral("DSPXF");
const QString BillRooms = QStringLiteral("QueryXFMasterRoom");

NamedValues typeRow(const char* name)
{
    return {{QStringLiteral("BType"), QStringLiteral("kind")}, {QStringLiteral("TName"), QString::fromUtf8(name)}};
}

NamedValues roomRow(const char* bill, const char* room)
{
    return {{QStringLiteral("BNo"), QString::fromLatin1(bill)}, {QStringLiteral("R_ID"), QString::fromLatin1(room)}};
}

// What another program reading the file sees.
qint64 count(const TestServer& server, const QString& table, const QString& where = QStringLiteral("1=1"))
{
    db::Database database = server.openDatabase();
    db::Statement statement = database.prepare(QStringLiteral("select count(*) from %1 where %2").arg(table, where));
    statement.step();
    return statement.value(0).toLongLong();
}

QStringList column(const DataPacket& packet, QStringView name)
{
    QStringList values;
    for (int row = 0; row < packet.rowCount(); ++row)
        values << valueOf(packet, row, name).toString();
    return values;
}

DataPacket roomsOf(const DataPacket& bills, int row)
{
    return valueOf(bills, row, BillRooms).value<DataPacket>();
}

DataPacket emptyRooms(const DataPacket& bills)
{
    DataPacket rooms;
    rooms.fields = bills.fields.at(bills.fieldIndex(BillRooms)).detailFields;
    return rooms;
}

QList<IniEntry> updateErrors(const TestServer& server)
{
    const QString path = QDir(server.logFolder()).filePath(QStringLiteral("UpdateErrorlog.ini"));
    return QFile::exists(path) ? IniFile(path).readSection(QStringLiteral("FDServer")) : QList<IniEntry>();
}

struct ExpectedField {
    const char* name;
    FieldType type;
    int width;
};

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun runKvclient(quint16 port, const QStringList& arguments, const QByteArray& input = {},
                    const QString& accessKey = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("KV_ACCESS_KEY"));
    if (!accessKey.isEmpty())
        environment.insert(QStringLiteral("KV_ACCESS_KEY"), accessKey);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KV_KVCLIENT_PATH), QStringList{QStringLiteral("--port"), QString::number(port)} + arguments);
    if (!process.waitForStarted(5000))
        return {};
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(20000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

ToolRun runKvclient(const TestServer& server, const QStringList& arguments, const QByteArray& input = {})
{
    return runKvclient(server.port(), arguments, input);
}


class TransactionEndTest : public ::testing::TestWithParam<bool> {};

} // namespace

TEST(EndToEndTest, EmptySelectOfGoodsCarriesEveryColumnTyped)
{
    TestServer server;
    const DataPacket goods = server.connect()->open(General, QStringLiteral("select * from B_Goods where 1<>1"));
    EXPECT_TRUE(goods.isEmpty());
    QStringList names;
    for (const FieldDef& field : goods.fields)
        names << field.name;
    EXPECT_EQ(names, schema::findTable(schema::companyTables(), u"B_Goods")->columnNames());

    const ExpectedField expected[] = {
        {"AG_ID", FieldType::Integer, 0}, {"G_Name", FieldType::Text, 100}, {"G_Unit", FieldType::Text, 10},
        {"S_Price", FieldType::Money, 0}, {"XNum", FieldType::Integer, 0},  {"isCH", FieldType::Boolean, 0},
        {"Remark", FieldType::Text, 255}, {"img1", FieldType::Blob, 0},
    };
    for (const ExpectedField& field : expected) {
        SCOPED_TRACE(field.name);
        const FieldDef& got = goods.fields.at(goods.fieldIndex(QString::fromLatin1(field.name)));
        EXPECT_EQ(int(got.type), int(field.type));
        if (field.type == FieldType::Text) {
            EXPECT_EQ(got.width, field.width);
        }
        EXPECT_EQ(got.baseTable, QStringLiteral("B_Goods"));
    }
    EXPECT_TRUE(goods.fields.at(0).has(AutoIncrement));
}

TEST_P(TransactionEndTest, TwoAppliesInATransactionAreKeptOrDroppedTogether)
{
    const bool commit = GetParam();
    TestServer server;
    auto client = server.connect();
    client->dbTran();
    const DataPacket types = client->open(General, EmptyTypes);
    EXPECT_EQ(client->apply(QStringLiteral("DPSQL1"), DeltaBuilder(types).insert(typeRow("一")).delta()).errorCount, 0);
    const DataPacket employees = client->open(General, EmptyEmployees);
    const Delta employee = DeltaBuilder(employees).insert({{QStringLiteral("EID"), QStringLiteral("E1")}}).delta();
    EXPECT_EQ(client->apply(QStringLiteral("DPSQL2"), employee).errorCount, 0);
    if (commit)
        client->dbComit();
    else
        client->dbRoll();

    const qint64 kept = commit ? 1 : 0;
    EXPECT_EQ(count(server, QStringLiteral("B_BaseType"), QStringLiteral("BType = 'kind'")), kept);
    EXPECT_EQ(count(server, QStringLiteral("B_Emp"), QStringLiteral("EID = 'E1'")), kept);
}

INSTANTIATE_TEST_SUITE_P(EndToEndTest, TransactionEndTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Commit") : std::string("Rollback");
                         });

TEST(EndToEndTest, ClientLeavingInsideATransactionLeavesNothingAndFreesTheFile)
{
    TestServer server;
    auto leaving = server.connect();
    auto other = server.connect();
    leaving->dbTran();
    const DataPacket types = leaving->open(General, EmptyTypes);
    ASSERT_EQ(leaving->apply(QStringLiteral("DPSQL1"), DeltaBuilder(types).insert(typeRow("gone")).delta()).errorCount, 0);
    leaving->close();
    // Its session went with its transaction; a lock kept would make the write below wait and fail.
    ASSERT_TRUE(server.waitForConnectionCount(1, 30000));

    EXPECT_EQ(other->execute(General, QStringLiteral("insert into B_BaseType (BType, TName) values ('kind', 'next')")), 1);
    EXPECT_EQ(count(server, QStringLiteral("B_BaseType"), QStringLiteral("TName = 'gone'")), 0);
    EXPECT_EQ(count(server, QStringLiteral("B_BaseType"), QStringLiteral("TName = 'next'")), 1);
}

TEST(EndToEndTest, BillWithItsRoomsIsSavedByOneApplyAndEditedInAnother)
{
    TestServer server;
    auto client = server.connect();
    const DataPacket empty = client->open(Bills, QStringLiteral("Select * from D_XFMaster where 1<>1"));
    ASSERT_GE(empty.fieldIndex(BillRooms), 0);
    DeltaBuilder rooms(emptyRooms(empty));
    rooms.insert(roomRow("B001", "R1")).insert(roomRow("B001", "R2"));
    const Delta bill = DeltaBuilder(empty)
                           .insert({{QStringLiteral("BNo"), QStringLiteral("B001")}, {QStringLiteral("CName"), QStringLiteral("张三")}})
                           .nest(BillRooms, rooms.delta())
                           .delta();
    ASSERT_EQ(client->apply(Bills, bill).errorCount, 0);
    EXPECT_EQ(count(server, QStringLiteral("D_XFMaster")), 1);
    EXPECT_EQ(count(server, QStringLiteral("D_XFMasterRoom"), QStringLiteral("BNo = 'B001'")), 2);

    const DataPacket saved = client->open(Bills, QStringLiteral("Select * from D_XFMaster where BNo = 'B001'"));
    ASSERT_EQ(saved.rowCount(), 1);
    EXPECT_EQ(valueOf(saved, 0, u"CName").toString(), QStringLiteral("张三"));
    EXPECT_EQ(column(roomsOf(saved, 0), u"R_ID"), QStringList({"R1", "R2"}));

    DeltaBuilder replaced(roomsOf(saved, 0));
    replaced.remove(0).remove(1).insert(roomRow("B001", "R7"));
    const Delta edit = DeltaBuilder(saved)
                           .modify(0, {{QStringLiteral("Total"), money("128.5")}})
                           .nest(BillRooms, replaced.delta())
                           .delta();
    ASSERT_EQ(client->apply(Bills, edit).errorCount, 0);
    const DataPacket edited = client->open(Bills, QStringLiteral("Select * from D_XFMaster where BNo = 'B001'"));
    EXPECT_EQ(valueOf(edited, 0, u"Total").value<Money>(), *Money::parse(u"128.5"));
    EXPECT_EQ(column(roomsOf(edited, 0), u"R_ID"), QStringList({"R7"}));
}

TEST(EndToEndTest, UniqueIndexViolationKeepsNothingAndIsLoggedOnce)
{
    TestServer server;
    auto client = server.connect();
    const qint64 usersBefore = count(server, QStringLiteral("B_User"));
    const DataPacket users = client->open(General, QStringLiteral("select * from B_User where 1<>1"));
    const Delta twins = DeltaBuilder(users)
                            .insert({{QStringLiteral("U_ID"), QStringLiteral("07")}, {QStringLiteral("U_Name"), QStringLiteral("甲")}})
                            .insert({{QStringLiteral("U_ID"), QStringLiteral("07")}, {QStringLiteral("U_Name"), QStringLiteral("乙")}})
                            .delta();
    const ApplyResult result = client->apply(QStringLiteral("DPSQL1"), twins);
    EXPECT_EQ(result.errorCount, 1);
    EXPECT_EQ(count(server, QStringLiteral("B_User")), usersBefore);
    EXPECT_EQ(updateErrors(server).size(), 1);
}

TEST(EndToEndTest, RowChangedByAnotherClientSinceItWasReadIsNotOverwritten)
{
    TestServer server;
    auto first = server.connect();
    auto second = server.connect();
    first->execute(General, QStringLiteral("insert into B_BaseType (BType, TName) values ('kind', 'read')"));
    const DataPacket read = first->open(General, QStringLiteral("select * from B_BaseType where BType = 'kind'"));
    ASSERT_EQ(read.rowCount(), 1);
    second->execute(General, QStringLiteral("update B_BaseType set TName = 'theirs' where BType = 'kind'"));

    const ApplyResult result =
        first->apply(QStringLiteral("DPSQL1"), DeltaBuilder(read).modify(0, {{QStringLiteral("TName"), QStringLiteral("mine")}}).delta());
    EXPECT_EQ(result.errorCount, 1);
    EXPECT_EQ(count(server, QStringLiteral("B_BaseType"), QStringLiteral("TName = 'theirs'")), 1);
    EXPECT_EQ(count(server, QStringLiteral("B_BaseType"), QStringLiteral("TName = 'mine'")), 0);
}

TEST(EndToEndTest, StatementsThatWouldDoMoreThanAskedAreRefusedUnrun)
{
    TestServer server;
    auto client = server.connect();
    const qint64 users = count(server, QStringLiteral("B_User"));
    const QString attached = QDir(server.logFolder()).filePath(QStringLiteral("stolen.db"));
    const struct {
        bool open;
        QString sql;
    } refused[] = {
        {true, QStringLiteral("select 1; delete from B_User")},
        {false, QStringLiteral("delete from B_User; select 1")},
        {true, QStringLiteral("ATTACH DATABASE '%1' AS stolen").arg(attached)},
        {false, QStringLiteral("ATTACH DATABASE '%1' AS stolen").arg(attached)},
        {true, QStringLiteral("update B_User set U_Name = 'x'")},
        {true, QStringLiteral("delete from B_User")},
    };
    for (const auto& statement : refused) {
        SCOPED_TRACE(statement.sql.toStdString());
        try {
            if (statement.open)
                client->open(General, statement.sql);
            else
                client->execute(General, statement.sql);
            ADD_FAILURE() << "ran";
        } catch (const RemoteError& error) {
            EXPECT_EQ(int(error.kind()), int(ErrorKind::ServerError)) << error.what();
        }
    }
    EXPECT_EQ(count(server, QStringLiteral("B_User")), users);
    EXPECT_EQ(count(server, QStringLiteral("B_User"), QStringLiteral("U_Name = 'x'")), 0);
    EXPECT_FALSE(QFile::exists(attached));
    EXPECT_TRUE(client->isConnected());
}

TEST(EndToEndTest, KvclientPrintsRowsWithNullAndChineseText)
{
    TestServer server;
    auto client = server.connect();
    client->execute(General, QStringLiteral("insert into B_BaseType (BType, TName) values ('演示', '豪华包间房间类型名称')"));
    client->execute(General, QStringLiteral("insert into B_BaseType (BType, TName, TRemark) values ('演示', '', 'x')"));
    const QString select =
        QStringLiteral("select BType, TName, TRemark from B_BaseType where BType = '演示' order by Aut_ID");

    const QString rule = QString(16, u'-') + QStringLiteral("-+-") + QString(20, u'-') + QStringLiteral("-+-") + QString(19, u'-');
    const QString table = QStringLiteral("BType (text(50)) | TName (text(50))     | TRemark (text(100))\n") + rule
                        + QStringLiteral("\n演示             | 豪华包间房间类型名称 | NULL\n"
                                         "演示             |                      | x\n"
                                         "(2 rows)\n");
    ToolRun run = runKvclient(server, {QStringLiteral("open"), select});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(), table.toStdString());

    run = runKvclient(server, {QStringLiteral("--csv"), QStringLiteral("open"), QStringLiteral("-")}, select.toUtf8());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.toStdString(),
              "\"BType (text(50))\",\"TName (text(50))\",\"TRemark (text(100))\"\r\n"
              "\"演示\",\"豪华包间房间类型名称\",NULL\r\n"
              "\"演示\",\"\",\"x\"\r\n");

    run = runKvclient(server, {QStringLiteral("execute"), QStringLiteral("update B_BaseType set TRemark = 'y' where BType = '演示'")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("2 rows changed\n"));
}

TEST(EndToEndTest, KvclientReportsFailuresWithTheirKind)
{
    TestServerOptions options;
    options.accessKey = QStringLiteral("k3y");
    TestServer server(options);
    const QStringList selectOne = {QStringLiteral("open"), QStringLiteral("select 1")};
    const struct {
        quint16 port;
        QStringList arguments;
        QString accessKey;
        int exitCode;
        const char* message;
    } runs[] = {
        {server.port(), selectOne, options.accessKey, 0, nullptr},
        {server.port(), QStringList{QStringLiteral("--key"), options.accessKey} + selectOne, {}, 0, nullptr},
        {server.port(), selectOne, {}, 1, "kvclient: refused: "},
        {server.port(), QStringList{QStringLiteral("--key"), QStringLiteral("K3Y")} + selectOne, {}, 1, "kvclient: refused: "},
        {freePort(), selectOne, options.accessKey, 1, "kvclient: cannot connect: "},
        {server.port(), {QStringLiteral("open"), QStringLiteral("select * from NoSuchTable")}, options.accessKey, 1,
         "kvclient: server error: "},
        {server.port(), QStringList{QStringLiteral("--provider"), QStringLiteral("NOPE")} + selectOne, options.accessKey, 1,
         "kvclient: server error: "},
        {server.port(), {QStringLiteral("drop"), QStringLiteral("B_User")}, options.accessKey, 2, "kvclient: unknown command"},
        {server.port(), {QStringLiteral("open")}, options.accessKey, 2, "kvclient: expected a command"},
    };
    for (const auto& expected : runs) {
        SCOPED_TRACE(expected.arguments.join(u' ').toStdString());
        const ToolRun run = runKvclient(expected.port, expected.arguments, {}, expected.accessKey);
        EXPECT_EQ(run.exitCode, expected.exitCode) << run.err.toStdString();
        EXPECT_EQ(run.out.isEmpty(), expected.exitCode != 0) << run.out.toStdString();
        if (expected.exitCode == 0) {
            EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        } else {
            EXPECT_TRUE(run.err.startsWith(QString::fromUtf8(expected.message))) << run.err.toStdString();
        }
    }
}
