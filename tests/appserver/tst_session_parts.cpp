#include "SessionTestSupport.h"

#include "AppServerTestSupport.h"
#include "remote/Codec.h"
#include "text/ProcessTuning.h"

#include <QCborMap>
#include <QCborValue>

using namespace kv;
using namespace kv::remote;
using namespace kv::test;

namespace {

// Lines of one bill with every kind of value, NULLs and Chinese text among them.
void insertLines(const QString& databasePath, int lines, const QString& lastMemo = QStringLiteral("1"))
{
    db::Database database = db::Database::open(databasePath);
    db::Transaction transaction(database);
    db::Statement insert = database.prepare(
        u"INSERT INTO D_XFDetail (BNo, XFAut_ID, G_Name, S_Price, Total, BeginDate, isCal, DMemo) "
        u"VALUES ('B1', ?, ?, ?, ?, ?, ?, ?)");
    for (int line = 0; line < lines; ++line) {
        insert.bindAll({QVariant::fromValue(qint64(line)), QStringLiteral("青岛啤酒 %1").arg(line),
                        line % 4 == 0 ? QVariant() : QVariant(12.5 + line), QVariant::fromValue(Money::fromUnits(line)),
                        line % 3 == 0 ? QVariant() : QVariant(45413.75 + line), line % 2 == 0 ? -1 : 0,
                        line + 1 == lines ? lastMemo : QStringLiteral("1")});
        insert.execute();
    }
    transaction.commit();
}

// The replies of one open, as the socket server sends them.
QList<Reply> openInParts(server::Session& session, const QString& sql, qsizetype partBytes)
{
    QList<Reply> replies;
    session.handle(OpenRequest{QStringLiteral("DPSQL"), sql, {}},
                   [&replies](Reply&& reply) { replies.append(std::move(reply)); }, partBytes);
    return replies;
}

} // namespace

// Large results go in parts of about the size asked for; joined they are the whole result.
TEST_F(SessionTest, ALargeOpenTravelsInPartsThatJoinToTheWholeResult)
{
    insertLines(databasePath(), 3000);
    const auto session = greeted();
    const QString sql = QStringLiteral("select * from D_XFDetail");
    const QList<Reply> replies = openInParts(*session, sql, 16 * 1024);
    ASSERT_GT(replies.size(), 4);
    const auto& first = std::get<OpenReply>(replies.front());
    EXPECT_TRUE(first.more);
    DataPacket joined = first.packet;
    for (qsizetype i = 1; i < replies.size(); ++i) {
        const auto& part = std::get<RowsReply>(replies[i]);
        EXPECT_EQ(part.more, i + 1 < replies.size());
        EXPECT_LT(part.part.rowCount(), 3000);
        joined.appendRows(part.part);
    }
    const DataPacket whole = open(*session, sql);
    ASSERT_EQ(joined.rowCount(), 3000);
    EXPECT_EQ(joined.fields, whole.fields);
    for (int row : {0, 1, 2, 3, 1499, 2999}) {
        for (int field = 0; field < whole.fields.size(); ++field)
            EXPECT_EQ(joined.value(row, field), whole.value(row, field)) << row << " " << field;
    }
    const int isCal = whole.fieldIndex(u"isCal");
    EXPECT_EQ(whole.value(0, isCal), QVariant(true)) << "Jet's -1 is true";
    EXPECT_EQ(whole.value(1, isCal), QVariant(false));
}

// A row that fails after parts have gone ends them with the error, and nothing follows it.
TEST_F(SessionTest, AnErrorMidwayEndsTheParts)
{
    insertLines(databasePath(), 3000, QStringLiteral("x"));
    const auto session = greeted();
    const QList<Reply> replies = openInParts(*session, QStringLiteral("select CLng(DMemo) as N from D_XFDetail"), 1024);
    ASSERT_GT(replies.size(), 2);
    EXPECT_TRUE(std::get<OpenReply>(replies.front()).more);
    expectError(replies.back(), ErrorKind::ServerError);
    for (qsizetype i = 1; i + 1 < replies.size(); ++i)
        EXPECT_TRUE(std::get<RowsReply>(replies[i]).more);
    EXPECT_EQ(open(*session, QStringLiteral("select count(*) as N from D_XFDetail")).value(0, 0).toLongLong(), 3000)
        << "the session goes on";
}

// Statements are kept per connection by their text; a schema changed by another connection is
// read again, for opens and for executes.
TEST_F(SessionTest, KeptStatementsFollowAChangedSchema)
{
    const auto session = greeted();
    const QString goods = QStringLiteral("select * from B_Goods where 1<>1");
    const qsizetype before = open(*session, goods).fields.size();
    EXPECT_EQ(open(*session, goods).fields.size(), before);
    execute(*session, QStringLiteral("update B_Goods set G_Name = G_Name"));
    {
        db::Database other = db::Database::open(databasePath());
        other.exec(u"ALTER TABLE B_Goods ADD COLUMN Extra VARCHAR(10)");
    }
    const DataPacket after = open(*session, goods);
    EXPECT_EQ(after.fields.size(), before + 1);
    EXPECT_GE(after.fieldIndex(u"Extra"), 0);
    EXPECT_EQ(execute(*session, QStringLiteral("update B_Goods set G_Name = G_Name")), 0);
}

// Through the socket the parts are decoded as they come and joined by the client.
TEST(SocketParts, AClientReceivesALargeResultWhole)
{
    TestServer server;
    insertLines(server.databasePath(), 20000);
    auto client = server.connect();
    const DataPacket lines = client->open(QStringLiteral("DPSQL"), QStringLiteral("select * from D_XFDetail"));
    ASSERT_EQ(lines.rowCount(), 20000);
    const int name = lines.fieldIndex(u"G_Name");
    const int price = lines.fieldIndex(u"S_Price");
    EXPECT_EQ(lines.value(19999, name).toString(), QStringLiteral("青岛啤酒 19999"));
    EXPECT_FALSE(lines.value(19996, price).isValid());
    EXPECT_EQ(lines.value(19999, price).value<Money>(), *Money::parse(u"20011.5"));
    EXPECT_EQ(client->execute(QStringLiteral("DPSQL"), QStringLiteral("delete from D_XFDetail where XFAut_ID < 10")), 10)
        << "the connection goes on after the parts";
}

// The memory of a large result goes back to the system between opens, and the client sizes its
// columns by what the statement returned before: neither changes what the next open returns.
TEST(SocketParts, ALargeOpenAfterTheMemoryWentBackReturnsTheSameRows)
{
    TestServer server;
    insertLines(server.databasePath(), 20000);
    auto client = server.connect();
    const QString sql = QStringLiteral("select * from D_XFDetail where XFAut_ID >= ? order by XFAut_ID");
    const DataPacket first = client->open(QStringLiteral("DPSQL"), sql, {0});
    ASSERT_EQ(first.rowCount(), 20000);
    for (const int from : {19990, 0}) {
        kv::returnExcessFreedMemory(0);
        const DataPacket again = client->open(QStringLiteral("DPSQL"), sql, {from});
        ASSERT_EQ(again.rowCount(), 20000 - from);
        ASSERT_EQ(again.fields, first.fields);
        for (qsizetype row = 0; row < again.rowCount(); ++row) {
            for (int field = 0; field < again.fields.size(); ++field)
                ASSERT_EQ(again.value(row, field), first.value(row + from, field)) << "row " << row << " field " << field;
        }
    }
}

// A reply names the field list its client holds by number; a list the schema changed is
// described again.
TEST(SocketParts, RepliesDescribeAFieldListOnceAndAgainWhenTheSchemaChangesIt)
{
    TestServer server;
    insertLines(server.databasePath(), 3);
    RawClient client(server.port());
    ASSERT_TRUE(std::holds_alternative<HelloReply>(client.call(HelloRequest{})));
    const auto openLines = [&client](bool* described) {
        client.send(OpenRequest{QStringLiteral("DPSQL"), QStringLiteral("select * from D_XFDetail"), {}});
        const QByteArray message = client.receiveMessage();
        *described = QCborValue::fromCbor(message).toMap().contains(QStringLiteral("fields"));
        return std::get<OpenReply>(client.decode(message)).packet;
    };
    bool described = false;
    const DataPacket first = openLines(&described);
    EXPECT_TRUE(described);
    const DataPacket second = openLines(&described);
    EXPECT_FALSE(described);
    EXPECT_EQ(second.fields, first.fields);
    EXPECT_EQ(second.value(2, second.fieldIndex(u"G_Name")), first.value(2, first.fieldIndex(u"G_Name")));

    server.openDatabase().exec(u"ALTER TABLE D_XFDetail ADD COLUMN Extra INTEGER");
    const DataPacket changed = openLines(&described);
    EXPECT_TRUE(described);
    EXPECT_EQ(changed.fields.size(), first.fields.size() + 1);
    EXPECT_EQ(changed.rowCount(), 3);
}
