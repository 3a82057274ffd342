// The one-call dialogs and the cash drawer of the session: stand-ins until the windows exist,
// installed dialogs, and the drawer by the workstation's option.
#include "client/ClientTestSupport.h"
#include "dataset/ClientDataset.h"
#include "devices/CashDrawer.h"
#include "devices/DevicePorts.h"
#include "settings/SettingsStore.h"

#include <QFile>

using namespace kv;
using namespace kv::test;

namespace {

// Each TEST_F builds a new fixture, so every test starts with its own ClientSession and an empty
// message list; the helpers read the prompter's recorded messages and look codes up in the
// session's "china" message set.
class SessionDialogsTest : public ::testing::Test {
protected:
    TCanYinPublic& session() { return client.session; }
    QStringList messages() const { return client.ui.prompter->messages(); }
    // The expected text comes from the session's own lookup, so the assertions hold whatever
    // wording the message file has for that code.
    QString message(const char* code) { return session().GetMessageText(QStringLiteral("china"), QString::fromLatin1(code)); }

    ClientSession client;
};

// Precondition: the literal must parse, because the parse result is dereferenced directly.
Money m(const char* text)
{
    return *Money::parse(QString::fromLatin1(text));
}

} // namespace

TEST_F(SessionDialogsTest, EveryDialogIsAStandInUntilItsWindowIsInstalled)
{
    // Sentinel values: when no dialog answers, the out parameters must come back exactly as they
    // went in.
    QString payWay = QStringLiteral("before");
    QString tendered = QStringLiteral("t");
    QString change = QStringLiteral("c");

    EXPECT_TRUE(session().FindEmployee(QStringLiteral("J")).isEmpty());
    EXPECT_TRUE(session().FindGoods(QString(), true).isEmpty());
    EXPECT_TRUE(session().FindPartner(true, QStringLiteral("all")).isEmpty());
    EXPECT_TRUE(session().PickSurnameTitle().isEmpty());
    EXPECT_FALSE(session().AskGathReturn(m("10"), payWay));
    EXPECT_FALSE(session().AskGathReturnEx(m("10"), tendered, change, payWay));
    EXPECT_TRUE(session().InputNumber(true, m("1")).isEmpty());
    EXPECT_TRUE(session().AskReason(1).isEmpty());
    session().PrintWithTemplate({});
    EXPECT_EQ(session().FindMember(), 0);
    EXPECT_FALSE(session().SwipeCard());
    EXPECT_FALSE(session().AskMemberPassword());
    session().EditMember(-1, false);
    const MemberActions& actions = session().dialogs().memberActions;
    // The four member actions are called as well, each with member key 1, so they also count
    // toward the messages checked below.
    for (const auto& action : {actions.topUp, actions.adjustPoints, actions.showHistory, actions.redeemPoints})
        action(1);

    // Seventeen: the thirteen session calls above plus the four member actions. Each one shows
    // message 9101 once and returns its empty, false or zero answer.
    EXPECT_EQ(messages(), QStringList(17, message("9101")));
    EXPECT_EQ(payWay, QStringLiteral("before"));
    EXPECT_EQ(tendered, QStringLiteral("t"));
    EXPECT_EQ(change, QStringLiteral("c"));
}

TEST_F(SessionDialogsTest, InstalledDialogsGetTheArgumentsAndGiveTheAnswer)
{
    QStringList asked;
    SessionDialogs& dialogs = session().dialogs();
    // Each installed lambda appends its arguments to asked. The final comparison therefore checks
    // that the session passed the arguments unchanged and called the dialogs in order.
    dialogs.findGoods = [&](const QString& filter, bool stockOnly) {
        asked << QStringLiteral("goods %1 %2").arg(filter).arg(stockOnly);
        return QStringLiteral("G0001");
    };
    dialogs.inputNumber = [&](bool amountMode, Money limit) {
        asked << QStringLiteral("number %1 %2").arg(amountMode).arg(limit.toString());
        return QStringLiteral("0.85");
    };
    // The dialog receives only the amount due. The session copies the answer's three strings into
    // its tendered, change and pay-way out parameters, and the first field decides the boolean
    // result.
    dialogs.askGathReturnEx = [&](Money due) {
        asked << QStringLiteral("change %1").arg(due.toString());
        return GathReturnAnswer{true, QStringLiteral("100"), QStringLiteral("12.50"), QStringLiteral("现金"), QString()};
    };
    // The dialog compares this dataset by address, so the request must reach it as the same
    // object, not a copy of the rows.
    const ClientDataset lines;
    dialogs.printWithTemplate = [&](const PrintRequest& request) {
        asked << QStringLiteral("print %1 %2 %3 %4 %5")
                     .arg(request.templateNumber)
                     .arg(request.direct)
                     .arg(request.datasets.back().name)
                     .arg(request.datasets.back().dataset == &lines)
                     .arg(request.variables.value(QStringLiteral("POSBC")).toString());
    };

    EXPECT_EQ(session().FindGoods(QStringLiteral("啤酒"), true), QStringLiteral("G0001"));
    // The limit reaches the dialog as the text -1, so a negative limit is passed through and not
    // rejected by the session.
    EXPECT_EQ(session().InputNumber(true, m("-1")), QStringLiteral("0.85"));
    QString tendered, change, payWay;
    EXPECT_TRUE(session().AskGathReturnEx(m("87.5"), tendered, change, payWay));
    EXPECT_EQ(QStringList({tendered, change, payWay}),
              QStringList({QStringLiteral("100"), QStringLiteral("12.50"), QStringLiteral("现金")}));
    PrintRequest request;
    request.templateNumber = QStringLiteral("8830092");
    request.direct = true;
    // The dialog reads only the last dataset, so the session must keep the list's order and
    // CDS_Detail must stay last.
    request.datasets = {{QStringLiteral("CDS_Master"), nullptr}, {QStringLiteral("CDS_Detail"), &lines}};
    request.variables.insert(QStringLiteral("POSBC"), QStringLiteral("BC001"));
    session().PrintWithTemplate(request);

    // A true flag appears as 1 in these strings, so "goods 啤酒 1" means the stock-only flag arrived
    // set.
    EXPECT_EQ(asked, QStringList({QStringLiteral("goods 啤酒 1"), QStringLiteral("number 1 -1"),
                                  QStringLiteral("change 87.5"), QStringLiteral("print 8830092 1 CDS_Detail 1 BC001")}));
    // The installed dialogs did their work without showing any message through the prompter.
    EXPECT_TRUE(messages().isEmpty());
    // The dialogs not installed are still stand-ins.
    EXPECT_TRUE(session().AskReason(0).isEmpty());
    EXPECT_EQ(messages(), QStringList{message("9101")});
}

TEST_F(SessionDialogsTest, CashDrawerByTheWorkstationsOption)
{
    // The simulated drawer records each pulsed device name and each started program, and it fails
    // only for devices listed in failingDevices.
    auto drawer = std::make_shared<devices::SimulatedCashDrawer>();
    session().devices().cashDrawer = drawer;
    // DrawerType selects the action: 0 means no drawer, 1 and 2 pulse LPT1 and LPT2, and 3 starts
    // DrawerProgram. A program made only of blanks counts as unset and starts nothing.
    const struct {
        const char* intent;
        int type;
        const char* program;
        QStringList pulsed;
        QStringList started;
    } cases[] = {
        {"no drawer", 0, "", {}, {}},
        {"first printer port", 1, "", {QStringLiteral("LPT1")}, {}},
        {"second printer port", 2, "", {QStringLiteral("LPT2")}, {}},
        {"outside program", 3, "/usr/local/bin/open-drawer --pin 2", {}, {QStringLiteral("/usr/local/bin/open-drawer --pin 2")}},
        {"outside program not set", 3, "  ", {}, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.intent);
        // Both lists are cleared on every row, so each row sees only what its own OpenCashDrawer
        // call did.
        drawer->pulsedDevices.clear();
        drawer->startedPrograms.clear();
        session().DrawerType = row.type;
        session().DrawerProgram = QString::fromLatin1(row.program);
        session().OpenCashDrawer();
        EXPECT_EQ(drawer->pulsedDevices, row.pulsed);
        EXPECT_EQ(drawer->startedPrograms, row.started);
    }
    // None of the rows reports a message, not even type 3 with no program.
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(SessionDialogsTest, ADrawerPortThatFailsIsReportedOnce)
{
    // The real drawer on a port whose device is missing.
    SettingsKey::open(QString::fromLatin1(devices::PortSettingsKey))
        .writeString(QStringLiteral("LPT1"), client.home.path(QStringLiteral("no-printer")));
    // Type 1 opens LPT1, and the port setting above points LPT1 at a path with no device behind
    // it.
    session().DrawerType = 1;
    session().OpenCashDrawer();
    EXPECT_EQ(messages(), QStringList{message("1041")});
    // The failed open shows 1041 once, and it does not create the missing device file.
    EXPECT_FALSE(QFile::exists(client.home.path(QStringLiteral("no-printer"))));

    // The device check alone, as the sale windows use it.
    auto drawer = std::make_shared<devices::SimulatedCashDrawer>();
    session().devices().cashDrawer = drawer;
    // CanOpenDevice asks the installed drawer, which succeeds until the device is listed as
    // failing.
    EXPECT_TRUE(session().CanOpenDevice(QStringLiteral("LPT2")));
    drawer->failingDevices.insert(QStringLiteral("LPT2"));
    EXPECT_FALSE(session().CanOpenDevice(QStringLiteral("LPT2")));
    // The second 1041 comes from the failing check, so CanOpenDevice shows the message as well as
    // returning false. The successful check added none.
    EXPECT_EQ(messages(), QStringList(2, message("1041")));
}
