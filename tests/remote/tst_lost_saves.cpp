// The client's side of exactly-once saves: which requests carry a save key, and what the connection
// makes of a save whose answer was lost (the server's first answer, or an error saying what the
// server holds), whoever settles it.
#include "FakeCarrier.h"

#include "remote/Codec.h"
#include "remote/SaveKeys.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::remote;
using kv::remote::test::connectOverFake;
using kv::remote::test::FakeCarrier;
using kv::remote::test::FakeTransport;

namespace {

// The provider name passed to every apply and execute call in these tests.
const QString Provider = QStringLiteral("DPSQL");

// Only transaction, apply and execute requests have a save field, so any other request, such as a
// hello or a save-state question, yields nullopt here, just as a keyed kind sent without a tag
// does.
std::optional<SaveTag> saveOf(const Request& request)
{
    if (const auto* call = std::get_if<TransactionRequest>(&request))
        return call->save;
    if (const auto* call = std::get_if<ApplyRequest>(&request))
        return call->save;
    if (const auto* call = std::get_if<ExecuteRequest>(&request))
        return call->save;
    return std::nullopt;
}

// Runs the action and returns the kind of the RemoteError it throws, or nullopt when it returns
// normally; exceptions of any other type are not caught and fail the test.
std::optional<ErrorKind> failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const RemoteError& error) {
        return error.kind();
    }
    return std::nullopt;
}

// The error a fake carrier raises when breakOnNextCall is set; it is the loss that the connection
// tries to settle when the broken call was a keyed save.
RemoteError lostDuringCall()
{
    return RemoteError(ErrorKind::ConnectionLostDuringCall, QStringLiteral("the connection broke"));
}

// A connection with keys on whose carrier can be made again: each new carrier says hello and then
// answers from the replies given for it.
struct Workstation {
    Workstation()
    {
        // Every tag the connection sends carries this station and operator code, as the first test
        // checks field by field.
        connection.enableSaveKeys([] { return SaveOrigin{QStringLiteral("desk-3"), QStringLiteral("07")}; });
    }

    // The hello of connectTo is answered by the first carrier; every later carrier comes from the
    // factory, which counts remakes and always wraps the same again carrier, so again sees a hello
    // request followed by the save-state questions, answered in the order given.
    void reconnectsWith(QList<Reply> replies)
    {
        first = std::make_shared<FakeCarrier>();
        first->replies = {HelloReply{}};
        again = std::make_shared<FakeCarrier>();
        again->replies = {HelloReply{}};
        again->replies.append(replies);
        // The factory captures this copy of the pointer, so it keeps that carrier alive and keeps
        // returning it even if again is reassigned later.
        auto carrier = again;
        connection.connectTo(std::make_unique<FakeTransport>(first), QStringLiteral("site key"), [this, carrier] {
            ++remakes;
            return std::make_unique<FakeTransport>(carrier);
        });
        // Clearing drops the hello, so first->requests holds only the calls a test makes after
        // connecting.
        first->requests.clear();
    }

    Connection connection;
    std::shared_ptr<FakeCarrier> first;
    std::shared_ptr<FakeCarrier> again;
    int remakes = 0;
};

// One way of saving, and the answer it expects back.
struct SaveCall {
    const char* name;
    std::function<void(Connection&)> prepare;   // what goes before the save on the first carrier
    std::function<Reply()> answer;
    std::function<void(Connection&)> save;
};

// For the commit, prepare opens a transaction on the first carrier and the save is the commit.
// Apply and execute need no preparation, and their save lambdas check that the value in the answer
// reaches the caller: 41 stored, or 3 rows.
std::vector<SaveCall> saveCalls()
{
    Delta delta;
    return {
        {"a commit", [](Connection& c) { c.dbTran(); }, [] { return Reply(TransactionReply{}); },
         [](Connection& c) { c.dbComit(); }},
        {"an apply", [](Connection&) {}, [] { return Reply(ApplyReply{ApplyResult{0, {RowOutcome{0, {}, {qint64(41)}, {}}}}}); },
         [delta](Connection& c) { EXPECT_EQ(c.apply(Provider, delta).rows.value(0).stored.value(0).toLongLong(), 41); }},
        {"an execute", [](Connection&) {}, [] { return Reply(ExecuteReply{3}); },
         [](Connection& c) { EXPECT_EQ(c.execute(Provider, QStringLiteral("delete from B_Goods")), 3); }},
    };
}

} // namespace

TEST(SaveKeys, OnlyTheRequestThatMakesASaveDurableCarriesAKey)
{
    Connection connection;
    connection.enableSaveKeys([] { return SaveOrigin{QStringLiteral("desk-3"), QStringLiteral("07")}; });
    const auto carrier = connectOverFake(connection, {ExecuteReply{1}, TransactionReply{}, ApplyReply{}, ExecuteReply{1},
                                                      TransactionReply{}, TransactionReply{}, TransactionReply{}, ApplyReply{}});
    carrier->requests.clear();
    connection.execute(Provider, QStringLiteral("update B_Goods set S_Price=1"));
    connection.dbTran();
    connection.apply(Provider, {});
    connection.execute(Provider, QStringLiteral("update B_Goods set S_Price=2"));
    connection.dbComit();
    connection.dbTran();
    connection.dbRoll();
    connection.apply(Provider, {});

    // Keyed are the execute outside a transaction, the commit, and the apply after the rollback.
    // The dbTran, the apply and execute inside the open transaction, and the rollback carry no
    // key.
    const std::vector<bool> keyed{true, false, false, false, true, false, false, true};
    ASSERT_EQ(carrier->requests.size(), qsizetype(keyed.size()));
    QStringList keys;
    for (size_t i = 0; i < keyed.size(); ++i) {
        const std::optional<SaveTag> save = saveOf(carrier->requests[qsizetype(i)]);
        EXPECT_EQ(save.has_value(), keyed[i]) << "request " << i;
        if (!save)
            continue;
        EXPECT_TRUE(isSaveKey(save->key));
        EXPECT_EQ(save->station, QStringLiteral("desk-3"));
        EXPECT_EQ(save->operatorCode, QStringLiteral("07"));
        keys << save->key;
    }
    // Three keyed requests leaving three distinct keys means no two saves shared one.
    keys.removeDuplicates();
    EXPECT_EQ(keys.size(), 3) << "every save has a key of its own";

    // A connection on which enableSaveKeys was never called sends its commit untagged.
    Connection withoutKeys;
    const auto plain = connectOverFake(withoutKeys, {TransactionReply{}, TransactionReply{}});
    withoutKeys.dbTran();
    withoutKeys.dbComit();
    EXPECT_FALSE(saveOf(plain->requests.last()));
}

// The connection asks on a connection of its own and hands over what the server holds: the first
// answer of a kept save, or an error the caller can tell apart from a failure of the save.
TEST(SaveKeys, ASaveWhoseAnswerWasLostIsSettledByAskingTheServer)
{
    struct Outcome {
        const char* name;
        QList<SaveState> states;   // the answers to the questions, in turn
        std::optional<ErrorKind> failure;
    };
    const Outcome outcomes[] = {
        {"kept", {SaveState::Kept}, std::nullopt},
        {"kept once the transaction before it ended", {SaveState::Undecided, SaveState::Kept}, std::nullopt},
        {"not kept", {SaveState::NotKept}, ErrorKind::SaveNotKept},
        {"never decided", {SaveState::Undecided, SaveState::Undecided, SaveState::Undecided}, ErrorKind::SaveOutcomeUnknown},
    };
    for (const SaveCall& call : saveCalls()) {
        for (const Outcome& outcome : outcomes) {
            SCOPED_TRACE(std::string(call.name) + ", " + outcome.name);
            Workstation desk;
            QList<Reply> questions;
            // A kept save's reply carries the encoded answer the server first gave, which the save
            // lambda then checks. A commit's TransactionReply is not carried, so its bytes stay
            // empty.
            for (SaveState state : outcome.states)
                questions << SaveStateReply{state, state == SaveState::Kept && !std::holds_alternative<TransactionReply>(call.answer())
                                                       ? encodeReply(call.answer())
                                                       : QByteArray()};
            desk.reconnectsWith(questions);
            // Set after the hello was consumed, this answers the dbTran of the commit's prepare;
            // apply and execute never use it.
            desk.first->replies = {TransactionReply{}};
            call.prepare(desk.connection);
            // The save itself is the call that breaks, after its request has been recorded.
            desk.first->breakOnNextCall = lostDuringCall();

            EXPECT_EQ(failureOf([&] { call.save(desk.connection); }), outcome.failure);
            EXPECT_EQ(desk.remakes, 1);
            const std::optional<SaveTag> sent = saveOf(desk.first->requests.last());
            ASSERT_TRUE(sent);
            // One hello on the new carrier, then one question per state listed; for "never
            // decided" the connection stops after three Undecided answers and reports
            // SaveOutcomeUnknown.
            ASSERT_EQ(desk.again->requests.size(), 1 + outcome.states.size());
            // Starting at 1 skips the hello; every question must name the key the broken save
            // sent.
            for (qsizetype question = 1; question < desk.again->requests.size(); ++question)
                EXPECT_EQ(std::get<SaveStateRequest>(desk.again->requests[question]).key, sent->key);
            // Whatever the outcome, the connection is not left inside a transaction.
            EXPECT_FALSE(desk.connection.inTransaction());
        }
    }
}

TEST(SaveKeys, AHandlerSettlesInsteadAndWithoutOneOrAWayBackNothingIsKnown)
{
    struct RecordingHandler : LostSaveHandler {
        SaveStateReply settle(Connection&, const UnansweredSave& save) override
        {
            settled << save;
            // Answering NotKept makes the broken execute fail with SaveNotKept, as if the server
            // had said so.
            return {SaveState::NotKept, {}};
        }
        QList<UnansweredSave> settled;
    } handler;

    Workstation desk;
    desk.reconnectsWith({});
    desk.connection.setLostSaveHandler(&handler);
    desk.first->breakOnNextCall = lostDuringCall();
    EXPECT_EQ(failureOf([&] { desk.connection.execute(Provider, QStringLiteral("delete from B_Goods")); }),
              ErrorKind::SaveNotKept);
    ASSERT_EQ(handler.settled.size(), 1);
    // The handler is told which kind of request went unanswered and the exact tag it was sent
    // with.
    EXPECT_EQ(handler.settled[0].request, QStringLiteral("execute"));
    EXPECT_EQ(handler.settled[0].tag, saveOf(desk.first->requests.last()));
    EXPECT_EQ(desk.remakes, 0) << "the handler decides how to connect again";

    // This connection has a handler of neither kind and no factory to make a carrier again, so
    // nothing can be asked and the commit's outcome is reported as unknown.
    Connection stranded;
    stranded.enableSaveKeys([] { return SaveOrigin{}; });
    const auto carrier = connectOverFake(stranded, {TransactionReply{}});
    stranded.dbTran();
    carrier->breakOnNextCall = lostDuringCall();
    EXPECT_EQ(failureOf([&] { stranded.dbComit(); }), ErrorKind::SaveOutcomeUnknown);
}

// dbTran carries no save key, so the loss is not settled: no carrier is made again and the
// original error kind reaches the caller.
TEST(SaveKeys, ACallThatIsNoSaveFailsAsAnyCallThatLostItsConnection)
{
    Workstation desk;
    desk.reconnectsWith({});
    desk.first->breakOnNextCall = lostDuringCall();
    EXPECT_EQ(failureOf([&] { desk.connection.dbTran(); }), ErrorKind::ConnectionLostDuringCall);
    EXPECT_EQ(desk.remakes, 0);
}
