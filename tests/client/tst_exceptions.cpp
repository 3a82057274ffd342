// The last stop of unhandled errors: shown, appended to errorlog.ini, and a connection lost during
// a call ends the program with message 0004.
#include "client/ClientTestSupport.h"
#include "framework/session/ExceptionHandler.h"
#include "remote/Protocol.h"
#include "text/IniFile.h"

using namespace kv;
using namespace kv::test;

namespace {

// handler is declared after client and ends, so both exist when its initialiser uses them. The end
// callback only counts its calls.
struct Handled {
    Handled() : handler(client.session, [this] { ++ends; }) {}

    // Reads the PSetALog section of the handler's log file, which holds one entry per handled
    // error.
    QList<IniEntry> log() const { return IniFile(handler.logPath()).readSection(QStringLiteral("PSetALog")); }

    ClientSession client;
    int ends = 0;
    ExceptionHandler handler;
};

} // namespace

TEST(ExceptionHandler, ShowsAndLogsEveryErrorAndKeepsEntriesOfOneSecond)
{
    Handled h;
    h.handler.handle(std::runtime_error("第一个错误"));
    h.handler.handle(std::runtime_error("second\nline"));

    EXPECT_EQ(h.client.ui.prompter->texts(), (QStringList{QStringLiteral("第一个错误"), QStringLiteral("second\nline")}));
    EXPECT_EQ(h.client.ui.prompter->prompts[0].kind, Prompt::Kind::Error);
    const QList<IniEntry> log = h.log();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].value, QStringLiteral("第一个错误"));
    // The newline is stored as a blank, so each error stays a single key=value line in the ini
    // file.
    EXPECT_EQ(log[1].value, QStringLiteral("second line"));
    // Keys start with a timestamp to the second, yet two entries written within the same second
    // still get different keys.
    EXPECT_TRUE(QDateTime::fromString(log[0].key.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid());
    EXPECT_NE(log[0].key, log[1].key);
    EXPECT_EQ(h.ends, 0);
}

TEST(ExceptionHandler, OnlyAConnectionLostDuringACallEndsTheProgram)
{
    struct Row {
        remote::ErrorKind kind;
        bool ends;
    };
    // Of these three kinds, only ConnectionLostDuringCall calls the end callback, and it adds
    // message 0004 after the error text.
    for (const Row& row : {Row{remote::ErrorKind::ConnectionLostDuringCall, true}, Row{remote::ErrorKind::ConnectionLost, false},
                           Row{remote::ErrorKind::ServerError, false}}) {
        SCOPED_TRACE(int(row.kind));
        Handled h;
        h.handler.handle(remote::RemoteError(row.kind, QStringLiteral("socket error 000000")));

        EXPECT_EQ(h.ends, row.ends ? 1 : 0);
        QStringList expected{QStringLiteral("socket error 000000")};
        if (row.ends)
            expected << h.client.session.GetMessageText(QStringLiteral("china"), QStringLiteral("0004"));
        EXPECT_EQ(h.client.ui.prompter->texts(), expected);
        // Each kind is logged once, whether or not the program ends.
        EXPECT_EQ(h.log().size(), 1);
    }
}

TEST(ExceptionHandler, AnErrorThatIsNoStdExceptionIsStillReported)
{
    Handled h;
    // With no error text available, the handler shows message 9100 and still logs one entry.
    h.handler.handleUnknown();
    EXPECT_EQ(h.client.ui.prompter->texts(),
              QStringList{h.client.session.GetMessageText(QStringLiteral("china"), QStringLiteral("9100"))});
    EXPECT_EQ(h.log().size(), 1);
}
