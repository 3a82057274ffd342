// The command dispatcher with stand-in rights and windows: the right check, single list windows,
// modal windows released after use, the member lookup, and commands whose window is missing.
#include "client/ClientTestSupport.h"
#include "framework/shell/CommandDispatcher.h"
#include "framework/widgets/UFrmBase.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <set>
#include <stdexcept>

using namespace kv;
using namespace kv::test;

namespace {

// A shown 800x600 MDI area, a plain owner widget, and a dispatcher whose right check records every
// tag it is asked about and refuses only the tags in refused.
class Dispatcher : public ::testing::Test {
protected:
    Dispatcher()
    {
        area.resize(800, 600);
        area.show();
    }

    // Texts shown to the operator through the session's prompter, in order.
    QStringList prompts() const { return client.ui.prompter->texts(); }
    // The message text for code from the session's "china" messages, for comparison with prompts.
    QString message(const char* code)
    {
        return client.session.GetMessageText(QStringLiteral("china"), QString::fromLatin1(code));
    }

    // A factory of plain windows named name that counts what it made.
    CommandDispatcher::WindowFactory windows(const char* name)
    {
        // Each call adds one to created and keeps the newest window in made. made is a QPointer,
        // so a test can tell when that window has been deleted.
        return [this, name](QWidget* owner) {
            ++created;
            auto* window = new TFrmBase(owner);
            window->setObjectName(QString::fromLatin1(name));
            made = window;
            return window;
        };
    }

    // Members are built in declaration order, so client, owner, area, refused and asked all exist
    // before dispatcher's initialiser uses them, and they are destroyed after it.
    ClientSession client;
    QWidget owner;
    QMdiArea area;
    std::set<int> refused;
    QList<int> asked;
    // Returns true unless the tag is in refused; asked shows which commands reached the check and
    // in what order.
    CommandDispatcher dispatcher{client.session, area, owner, [this](int tag) {
                                     asked << tag;
                                     return !refused.count(tag);
                                 }};
    int created = 0;
    QPointer<TFrmBase> made;
};

} // namespace

TEST(CommandTable, HoldsEveryCommandNumberOnceWithItsKindOfWindow)
{
    // Tags in table order. Comparing the whole list also proves that no number appears twice and
    // that the order is fixed.
    const QList<int> numbers = {0,    1001, 1002, 1003, 1004, 1005, 2001, 2002, 2003, 2004, 2005,
                                2006, 2007, 2008, 2009, 2010, 2011, 2012, 2013, 2014, 3002, 3003,
                                3004, 3005, 3006, 3007, 3008, 3009, 3010, 3011, 3012, 9001};
    QList<int> inTable;
    for (const CommandInfo& command : commandTable())
        inTable << command.tag;
    EXPECT_EQ(inTable, numbers);

    const std::pair<int, CommandKind> kinds[] = {
        {1001, CommandKind::Action},  {1004, CommandKind::Modal},       {2002, CommandKind::List},
        {2006, CommandKind::Modal},   {3005, CommandKind::MemberModal}, {3006, CommandKind::Single},
        {3012, CommandKind::Modal},   {9001, CommandKind::CheckOnly},   {0, CommandKind::CheckOnly},
    };
    // A sample of tags with their kinds, including 0 and 9001 as check-only.
    for (const auto& [tag, kind] : kinds)
        EXPECT_EQ(findCommand(tag)->kind, kind) << tag;
    EXPECT_EQ(findCommand(2002)->windowClass, QStringLiteral("TFrmBaseGoods"));
    // A number outside the table finds nothing, and the result tests false.
    EXPECT_FALSE(findCommand(4711));
}

// The program's main registers a window for every command; one left out is a fault of the
// program, reported as such (and logged by the top level), not a message to the operator.
TEST_F(Dispatcher, ACommandWithoutItsWindowIsAProgrammingError)
{
    // With nothing registered, check-only commands still run without complaint, while every other
    // kind throws logic_error instead of prompting or opening a window.
    for (const CommandInfo& command : commandTable()) {
        if (command.kind == CommandKind::CheckOnly)
            EXPECT_NO_THROW(dispatcher.run(command.tag)) << command.tag;
        else
            EXPECT_THROW(dispatcher.run(command.tag), std::logic_error) << command.tag;
    }
    EXPECT_TRUE(prompts().isEmpty());
    EXPECT_TRUE(area.subWindowList().isEmpty());
}

TEST_F(Dispatcher, ARefusedCommandShows0011AndOpensNothing)
{
    // The window is registered but its right is refused. The check comes before the factory, so
    // created stays at zero.
    dispatcher.registerWindow(2002, windows("FrmBaseGoods"));
    refused = {2002};

    dispatcher.run(2002);

    EXPECT_EQ(prompts(), QStringList{message("0011")});
    EXPECT_EQ(created, 0);
    EXPECT_EQ(asked, QList<int>{2002});
}

TEST_F(Dispatcher, RightCheckOnlyNumbersAskAndDoNothingElse)
{
    // 4711 has no table entry, yet it is still sent to the right check and then does nothing more,
    // just like 9001 and 0.
    for (const int tag : {9001, 0, 4711})
        dispatcher.run(tag);
    EXPECT_EQ(asked, (QList<int>{9001, 0, 4711}));
    EXPECT_TRUE(prompts().isEmpty());

    // A refused check-only command shows 0011, the same as a refused window command.
    refused = {9001};
    dispatcher.run(9001);
    EXPECT_EQ(prompts(), QStringList{message("0011")});
}

TEST_F(Dispatcher, AListWindowIsOneMdiChildBroughtToTheFrontAndMadeAgainAfterClosing)
{
    dispatcher.registerWindow(2002, windows("FrmBaseGoods"));
    dispatcher.registerWindow(2008, windows("FrmBaseRoom"));

    // Goods is opened, then room is put in front of it, then goods is opened again. The third run
    // must raise the existing goods child without calling the factory.
    dispatcher.run(2002);
    QPointer<TFrmBase> goods = made;
    dispatcher.run(2008);
    EXPECT_EQ(area.activeSubWindow()->widget(), made.data());
    dispatcher.run(2002);

    EXPECT_EQ(created, 2);
    EXPECT_EQ(area.subWindowList().size(), 2);
    EXPECT_EQ(area.activeSubWindow(), goods->mdiSubWindow());
    EXPECT_EQ(dispatcher.openedWindow(2002), goods.data());
    // Each list window carries its command tag under CommandTagProperty.
    EXPECT_EQ(goods->property(CommandTagProperty).toInt(), 2002);

    goods->mdiSubWindow()->close();
    // Closing the frame and flushing deferred deletes destroys the window, and openedWindow must
    // follow that and report nullptr.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(goods.isNull());
    EXPECT_EQ(dispatcher.openedWindow(2002), nullptr);

    // Once the old window is gone, the next run builds a new one and created reaches 3.
    dispatcher.run(2002);
    EXPECT_EQ(created, 3);
    EXPECT_EQ(dispatcher.openedWindow(2002), made.data());
}

namespace {

// A window whose first showing fails part-way, as a list window's first read does on a
// connection that has just come back.
class FailsFirstShowing : public TFrmBase {
public:
    using TFrmBase::TFrmBase;
    // Counts FormShow calls across all instances; the test resets it before use.
    static inline int showings = 0;

protected:
    void FormShow() override
    {
        // The base showing runs before the throw, so the window is already partly shown when the
        // error arrives.
        TFrmBase::FormShow();
        // showings++ == 0 holds only on the first call, so the second window built shows normally.
        if (showings++ == 0)
            throw std::runtime_error("the connection to the server was lost");
    }
};

} // namespace

TEST_F(Dispatcher, AListWindowWhoseOpeningFailedGoesAndTheNextOpenBuildsItAfresh)
{
    FailsFirstShowing::showings = 0;
    dispatcher.registerWindow(3009, [this](QWidget* owner) {
        ++created;
        made = new FailsFirstShowing(owner);
        return made.data();
    });

    // The error from FormShow passes out of run to the caller.
    EXPECT_THROW(dispatcher.run(3009), std::runtime_error);
    QPointer<TFrmBase> failed = made;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // After deferred deletes the failed window is gone, nothing is recorded for 3009, and no empty
    // frame is left in the area.
    EXPECT_TRUE(failed.isNull()) << "the empty frame stays";
    EXPECT_EQ(dispatcher.openedWindow(3009), nullptr);
    EXPECT_TRUE(area.subWindowList().isEmpty());

    dispatcher.run(3009);
    EXPECT_EQ(created, 2);
    ASSERT_NE(dispatcher.openedWindow(3009), nullptr);
    // The rebuilt window starts with openingFailed false, so the earlier failure does not carry
    // over.
    EXPECT_FALSE(dispatcher.openedWindow(3009)->openingFailed());
    EXPECT_EQ(area.activeSubWindow()->widget(), made.data());
}

// A list window closed by its own button (the board's 关闭) takes its frame with it: a frame left
// behind empty kept the main title's "[消费安排]", and the next open showed only the frame.
TEST_F(Dispatcher, AListWindowClosedByItsOwnButtonTakesItsFrameAndOpensWholeAgain)
{
    dispatcher.registerWindow(2002, windows("FrmBaseGoods"));
    dispatcher.run(2002);
    QPointer<TFrmBase> goods = made;
    QPointer<QMdiSubWindow> frame = goods->mdiSubWindow();

    // Closing the window itself, not its frame, must take the frame away too.
    goods->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull()) << "the empty frame stays";
    EXPECT_TRUE(goods.isNull());
    EXPECT_TRUE(area.subWindowList().isEmpty());

    dispatcher.run(2002);
    EXPECT_EQ(created, 2);
    ASSERT_NE(dispatcher.openedWindow(2002), nullptr);
    // The reopened window is visible and active, shown whole inside a new frame.
    EXPECT_TRUE(dispatcher.openedWindow(2002)->isVisible());
    EXPECT_EQ(area.activeSubWindow()->widget(), made.data());
}

TEST_F(Dispatcher, TheRemindersWindowIsOneTopLevelWindowWithoutATag)
{
    dispatcher.registerWindow(3006, windows("FrmBaseVIPAlter"));

    // openWindow skips the right check, so asked holds 3006 once, from run alone.
    TFrmBase* first = dispatcher.openWindow(3006);
    // run on an open single window returns that window without calling the factory again.
    dispatcher.run(3006);

    EXPECT_EQ(created, 1);
    EXPECT_EQ(dispatcher.openedWindow(3006), first);
    EXPECT_TRUE(first->isVisible());
    // A single window is top-level: it has no MDI frame and no tag property.
    EXPECT_EQ(first->mdiSubWindow(), nullptr);
    EXPECT_FALSE(first->property(CommandTagProperty).isValid());
    EXPECT_EQ(asked, QList<int>{3006});   // opening at start asks no right
    first->close();
}

TEST_F(Dispatcher, AModalWindowRunsWithItsTagAndIsReleasedBeforeItsFollowUp)
{
    dispatcher.registerWindow(1003, windows("FrmSysOption"));
    int tagSeen = 0;
    // The script reads the tag property while the runner holds the dialog.
    client.ui.runner->scripts = {[&](QDialog& dialog) { tagSeen = dialog.property(CommandTagProperty).toInt(); }};
    bool releasedFirst = false;
    // The follow-up records whether made is already null when it runs, that is, whether the modal
    // window was deleted before it.
    dispatcher.registerFollowUp(1003, [&] { releasedFirst = made.isNull(); });

    dispatcher.run(1003);

    EXPECT_EQ(client.ui.runner->shown, QStringList{"FrmSysOption"});
    EXPECT_EQ(tagSeen, 1003);
    EXPECT_TRUE(releasedFirst);
    // A modal window never enters the MDI area.
    EXPECT_TRUE(area.subWindowList().isEmpty());
}

TEST_F(Dispatcher, MemberCommandsOpenTheirWindowOnlyForAChosenMember)
{
    std::optional<int> chosen;
    int lookups = 0;
    // Returns chosen. An empty optional means no member was picked, and the command then stops
    // without a prompt.
    dispatcher.registerMemberLookup([&](QWidget*) {
        ++lookups;
        return chosen;
    });
    QList<std::pair<int, int>> opened;   // command, member
    for (const int tag : {3003, 3004, 3005}) {
        // Member factories receive the chosen member's id together with the owner and record the
        // pair.
        dispatcher.registerMemberWindow(tag, [&opened, tag](QWidget* owner, int memberAutId) {
            opened << std::pair{tag, memberAutId};
            auto* window = new TFrmBase(owner);
            window->setObjectName(QStringLiteral("Member%1").arg(tag));
            return window;
        });
    }

    for (const int tag : {3003, 3004, 3005})
        dispatcher.run(tag);
    // The lookup is asked once per run. With no member chosen, no factory runs and nothing is
    // shown.
    EXPECT_EQ(lookups, 3);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(client.ui.runner->shown.isEmpty());

    chosen = 7;
    // With member 7 chosen, the member-modal 3005 receives id 7 and its window goes through the
    // modal runner.
    dispatcher.run(3005);
    EXPECT_EQ(opened, (QList<std::pair<int, int>>{{3005, 7}}));
    EXPECT_EQ(client.ui.runner->shown, QStringList{"Member3005"});
    EXPECT_TRUE(prompts().isEmpty());
}

TEST_F(Dispatcher, AMemberCommandWithoutTheLookupIsNotAvailable)
{
    dispatcher.registerMemberWindow(3004, [](QWidget* owner, int) { return new TFrmBase(owner); });
    // A member window alone is not enough: without registerMemberLookup the command stays
    // unavailable and run throws logic_error.
    EXPECT_FALSE(dispatcher.isAvailable(3004));
    EXPECT_THROW(dispatcher.run(3004), std::logic_error);
    EXPECT_TRUE(prompts().isEmpty());
}

TEST_F(Dispatcher, RegistrationMustFitTheCommand)
{
    // Each registration is checked against the command: 3005 is member-modal, 4711 is unknown,
    // 2002 gets a member factory, here an empty one, 1004 is modal rather than an action, and list
    // command 2002 is given a follow-up.
    EXPECT_THROW(dispatcher.registerWindow(3005, windows("x")), std::invalid_argument);
    EXPECT_THROW(dispatcher.registerWindow(4711, windows("x")), std::invalid_argument);
    EXPECT_THROW(dispatcher.registerMemberWindow(2002, {}), std::invalid_argument);
    EXPECT_THROW(dispatcher.registerAction(1004, [] {}), std::invalid_argument);
    EXPECT_THROW(dispatcher.registerFollowUp(2002, [] {}), std::invalid_argument);
    // The refused registrations leave 2002 unavailable; only the fitting registerWindow makes it
    // available.
    EXPECT_FALSE(dispatcher.isAvailable(2002));
    dispatcher.registerWindow(2002, windows("x"));
    EXPECT_TRUE(dispatcher.isAvailable(2002));
}
