// The server's side of exactly-once saves: a save's key is kept exactly when the save is, a key that
// comes again gets the first answer without the work being done twice, and once a key was asked
// about, a save of it that arrives late is refused.
#include "SessionTestSupport.h"

#include "appserver/SaveLog.h"
#include "appserver/SaveLogTrimmer.h"
#include "remote/Codec.h"
#include "remote/SaveKeys.h"

#include <future>

using namespace kv;
using namespace kv::remote;
using namespace kv::test;

namespace {

// Opens B_BaseType with a condition that never holds, so the packet carries the table's fields and
// no rows. The delta built on it inserts the one row with TName 'saved once' that saved() counts.
Delta newType(server::Session& session)
{
    const DataPacket types =
        expectReply<OpenReply>(session.handle(OpenRequest{QStringLiteral("DPSQL"), QStringLiteral("select * from B_BaseType where 1<>1"), {}}))
            .packet;
    return DeltaBuilder(types)
        .insert({{QStringLiteral("BType"), QStringLiteral("kind")}, {QStringLiteral("TName"), QStringLiteral("saved once")}})
        .delta();
}

// Every tag uses station desk-7 and operator 00, so the first test can find the key's S_SaveLog
// row by those columns as well as by the key.
class SaveKeys : public SessionTest {
protected:
    static SaveTag tag(const QString& key) { return {key, QStringLiteral("desk-7"), QStringLiteral("00")}; }

    // Sends the state question for a key on the given session and expects a SaveStateReply back.
    static SaveStateReply ask(server::Session& session, const QString& key)
    {
        return expectReply<SaveStateReply>(session.handle(SaveStateRequest{key}));
    }

    // Each save way inserts exactly one 'saved once' row, so this reads 1 after a kept save and 0
    // after a refused one.
    qint64 saved() const { return count(QStringLiteral("B_BaseType"), QStringLiteral("TName = 'saved once'")); }
};

// How a save becomes durable: each way sends its key once, then the same key once more.
struct SaveWay {
    const char* name;
    // Returns the session's reply as it is, so a test can compare it word for word with a later
    // reply or expect an error.
    std::function<Reply(server::Session&, const SaveTag&)> save;
};

// Three places a key can ride: on the statement itself, on an apply, or on a commit whose inner
// work carries no key.
std::vector<SaveWay> saveWays()
{
    const auto insertType = QStringLiteral("insert into B_BaseType (BType, TName) values ('kind', 'saved once')");
    return {
        {"an execute outside a transaction",
         [=](server::Session& session, const SaveTag& save) {
             return session.handle(ExecuteRequest{QStringLiteral("DPSQL"), insertType, {}, save});
         }},
        {"an apply outside a transaction",
         [](server::Session& session, const SaveTag& save) {
             // The delta is built on the same session through DPSQL, but it is applied through
             // DPSQL1.
             return session.handle(ApplyRequest{QStringLiteral("DPSQL1"), newType(session), 0, save});
         }},
        {"a commit",
         [=](server::Session& session, const SaveTag& save) {
             // Only the commit carries the tag. The begin and the inner insert carry none, so the
             // key is kept with the commit and not with the statement.
             expectReply<TransactionReply>(session.handle(TransactionRequest{TransactionOp::Begin}));
             expectReply<ExecuteReply>(session.handle(ExecuteRequest{QStringLiteral("DPSQL"), insertType, {}}));
             return session.handle(TransactionRequest{TransactionOp::Commit, save});
         }},
    };
}

} // namespace

TEST_F(SaveKeys, AKeyIsKeptWithItsSaveAndAKeyThatComesAgainGetsTheFirstAnswer)
{
    for (const SaveWay& way : saveWays()) {
        SCOPED_TRACE(way.name);
        // Clears the row left by the previous way so that saved() starts at 0. Each way gets a new
        // key, so earlier S_SaveLog rows never match this one.
        execute(*greeted(), QStringLiteral("delete from B_BaseType where TName = 'saved once'"));
        const QString key = makeSaveKey();
        const auto session = greeted();
        const Reply first = way.save(*session, tag(key));
        ASSERT_FALSE(std::holds_alternative<ErrorReply>(first)) << replyText(first).toStdString();
        EXPECT_EQ(saved(), 1);
        EXPECT_EQ(count(QStringLiteral("S_SaveLog"), QStringLiteral("SaveKey = '%1' AND Station = 'desk-7' AND Operator = '00' "
                                                                    "AND Outcome = 1").arg(key)),
                  1);

        // A fresh session sends the key again, so the first answer must be found by the key and
        // not by the session that saved it.
        const Reply again = way.save(*greeted(), tag(key));
        EXPECT_EQ(encodeReply(again), encodeReply(first)) << "the first answer, word for word";
        EXPECT_EQ(saved(), 1) << "the work is not done twice";

        const SaveStateReply state = ask(*greeted(), key);
        EXPECT_EQ(state.state, SaveState::Kept);
        // For a commit no answer is stored, so the state reply's answer is empty exactly then. For
        // an execute or an apply, the stored bytes decode to the first reply.
        EXPECT_EQ(state.answer.isEmpty(), std::holds_alternative<TransactionReply>(first));
        if (!state.answer.isEmpty()) {
            EXPECT_EQ(encodeReply(decodeReply(state.answer)), encodeReply(first));
        }
    }
}

// The question about a key the server never kept spends it: the save, should it still arrive
// (held up in the network, or a transaction that commits after all), is refused.
TEST_F(SaveKeys, AKeyAskedAboutBeforeItsSaveArrivesIsNotKeptEver)
{
    for (const SaveWay& way : saveWays()) {
        SCOPED_TRACE(way.name);
        const QString key = makeSaveKey();
        // Both questions answer NotKept, so asking does not keep the key. The save that follows on
        // its own session is still refused with a ServerError.
        EXPECT_EQ(ask(*greeted(), key).state, SaveState::NotKept);
        EXPECT_EQ(ask(*greeted(), key).state, SaveState::NotKept) << "asked again";

        const auto late = greeted();
        expectError(way.save(*late, tag(key)), ErrorKind::ServerError);
        EXPECT_EQ(saved(), 0);
        // For the commit way, the refused commit also leaves the session outside its transaction.
        // The other two ways never opened one.
        EXPECT_FALSE(late->inTransaction()) << "a late commit is rolled back";
    }
}

TEST_F(SaveKeys, ATransactionThatNeverCommitsLeavesNoKey)
{
    const auto session = greeted();
    // The apply inside the transaction carries no tag, and the rollback must leave no S_SaveLog
    // row.
    expectReply<TransactionReply>(transaction(*session, TransactionOp::Begin));
    apply(*session, newType(*session));
    expectReply<TransactionReply>(transaction(*session, TransactionOp::Rollback));
    EXPECT_EQ(count(QStringLiteral("S_SaveLog")), 0);

    // The session ends inside its transaction, as a connection that broke before its commit.
    auto ended = greeted();
    expectReply<TransactionReply>(transaction(*ended, TransactionOp::Begin));
    apply(*ended, newType(*ended));
    // Destroys the session while its transaction is still open. Both counts show that neither its
    // row nor any key survives.
    ended.reset();
    EXPECT_EQ(count(QStringLiteral("S_SaveLog")), 0);
    EXPECT_EQ(saved(), 0);
}

// The transaction that carries a key holds the writers' turn until it ends, and the question waits
// for it: it never spends a key whose commit is on its way.
TEST_F(SaveKeys, TheQuestionWaitsForTheTransactionThatMayStillCarryTheSave)
{
    const QString key = makeSaveKey();
    const auto saving = greeted();
    expectReply<TransactionReply>(transaction(*saving, TransactionOp::Begin));
    apply(*saving, newType(*saving));

    const auto asking = greeted();
    // The question runs on its own thread while the transaction is open. The references stay valid
    // because get() is called before asking and key go out of scope.
    std::future<SaveStateReply> answer = std::async(std::launch::async, [&] { return ask(*asking, key); });
    // The tagged commit arrives while the question is pending. Kept shows the question did not
    // spend the key before the commit ended.
    expectReply<TransactionReply>(saving->handle(TransactionRequest{TransactionOp::Commit, tag(key)}));
    EXPECT_EQ(answer.get().state, SaveState::Kept);
    EXPECT_EQ(saved(), 1);
}

TEST_F(SaveKeys, ClientsNeitherReadNorWriteTheServersRecord)
{
    const auto session = greeted();
    // Both a row read and an aggregate over the record are refused.
    for (const char* sql : {"select SaveKey from S_SaveLog", "select count(*) from S_SaveLog"}) {
        SCOPED_TRACE(sql);
        expectError(session->handle(OpenRequest{QStringLiteral("DPSQL"), QString::fromLatin1(sql), {}}), ErrorKind::ServerError);
    }
    // Every kind of write is refused, including a select-into that targets the record.
    for (const char* sql : {"delete from S_SaveLog", "update S_SaveLog set Outcome = 1",
                            "insert into S_SaveLog (SaveKey, Outcome) values ('0123456789abcdef0123456789abcdef', 1)",
                            "select * into S_SaveLog from B_User"}) {
        SCOPED_TRACE(sql);
        expectError(session->handle(ExecuteRequest{QStringLiteral("DPSQL"), QString::fromLatin1(sql), {}}), ErrorKind::ServerError);
    }
    // A packet field that maps onto S_SaveLog.SaveKey lets a forged insert reach the record
    // through the apply path, and that path is refused too.
    FieldDef keyField;
    keyField.name = QStringLiteral("SaveKey");
    keyField.baseTable = QStringLiteral("S_SaveLog");
    keyField.baseColumn = QStringLiteral("SaveKey");
    const Delta forged =
        DeltaBuilder(DataPacket({keyField}, {})).insert({{QStringLiteral("SaveKey"), makeSaveKey()}}).delta();
    expectError(session->handle(ApplyRequest{QStringLiteral("DPSQL1"), forged, 0}), ErrorKind::ServerError);
    // None of the refused statements or the forged apply left a row.
    EXPECT_EQ(count(QStringLiteral("S_SaveLog")), 0);
}

TEST_F(SaveKeys, ADatabaseMadeBeforeTheRecordGetsItWithItsFirstKeyedSave)
{
    // The table is dropped before any session starts. The first keyed apply must create it and add
    // its one row.
    db::Database::open(databasePath()).exec(u"DROP TABLE S_SaveLog");
    const auto session = greeted();
    expectReply<ApplyReply>(session->handle(ApplyRequest{QStringLiteral("DPSQL1"), newType(*session), 0, tag(makeSaveKey())}));
    EXPECT_EQ(saved(), 1);
    EXPECT_EQ(count(QStringLiteral("S_SaveLog")), 1);
}

TEST_F(SaveKeys, KeysOlderThanAWeekAreTrimmedWhileNoWriterWaits)
{
    {
        db::Database database = db::Database::open(databasePath());
        db::Statement insert = database.prepare(u"INSERT INTO S_SaveLog (SaveKey, SavedAt, Outcome) VALUES (?1, ?2, 1)");
        const QDateTime now = QDateTime::currentDateTime();
        // Each key is the day count zero-padded to 32 digits, for example 8 becomes 31 zeros and
        // an 8, and SavedAt is that many days ago. Rows 8 and 30 are past a week; rows 6 and 0 are
        // not.
        for (int days : {8, 30, 6, 0})
            insert.bind(1, QStringLiteral("%1").arg(days, 32, 10, QChar(u'0'))).bind(2, now.addDays(-days)).execute();
    }
    server::WriterQueue writers;
    // The trimmer shares the writers' queue, so it can see when a writer holds the turn.
    server::SaveLogTrimmer trimmer(databasePath(), db::Journal::WriteAheadLog, writers);

    // Nobody holds the turn yet, so a zero wait is granted at once. While it is held, trimNow
    // deletes nothing and returns -1.
    ASSERT_EQ(writers.acquire(0), server::WriterQueue::Outcome::Granted);
    EXPECT_EQ(trimmer.trimNow(), -1) << "a writer holds its turn";
    EXPECT_EQ(count(QStringLiteral("S_SaveLog")), 4);
    writers.release();

    // Once released, the trim removes the two rows older than a week, the 8-day and 30-day keys.
    EXPECT_EQ(trimmer.trimNow(), 2);
    EXPECT_EQ(count(QStringLiteral("S_SaveLog")), 2);
    // Casting the padded key back to an integer recovers its day count.
    EXPECT_EQ(count(QStringLiteral("S_SaveLog"), QStringLiteral("CAST(SaveKey AS INTEGER) IN (6, 0)")), 2)
        << "the keys of this week stay";
}
