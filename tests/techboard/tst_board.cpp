// The technician board's work without a window: what a reload shows, starting and ending services
// by the technician the lookup finds, tiles that are minutes old, the room shortcuts of the
// technician box, the reload cycle, and the tiles' texts and places.
#include "techboard/TechTestSupport.h"
#include "text/IniFile.h"
#include "text/JetDate.h"

using namespace kv;
using namespace kv::test;
using namespace kv::techboard;

namespace {

// Reduces lines to their Aut_IDs in the board's order, so each expectation checks the order of the
// tiles as well as which lines are there.
QList<qint64> ids(const QList<ServiceLine>& lines)
{
    QList<qint64> result;
    for (const ServiceLine& line : lines)
        result << line.autId;
    return result;
}

// Renders each technician as EID/state/picture; in these tests the picture is 0 for 空闲 and 1 for
// 上钟, so J002 gives "J002/上钟/1".
QStringList codes(const QList<TechnicianEntry>& technicians)
{
    QStringList result;
    for (const TechnicianEntry& entry : technicians)
        result << entry.EID + u'/' + entry.state + u'/' + QString::number(entry.picture);
    return result;
}

// Lays out one branch and reloads the board once, so every test starts from what the server holds
// rather than from an empty board.
class BoardTest : public ServiceBoardTest {
protected:
    void SetUp() override
    {
        // The base SetUp must run first: it sets the clock and installs the scripted lookup and
        // picker that the board calls later.
        ServiceBoardTest::SetUp();
        addTechnician(QStringLiteral("J001"));
        addTechnician(QStringLiteral("J002"), QStringLiteral("上钟"));
        // J003 has an empty state, which the board must show as 空闲.
        addTechnician(QStringLiteral("J003"), QString());
        // J009 belongs to the other branch, and E001 (below) is not a technician; neither may
        // appear on this branch's board.
        addTechnician(QStringLiteral("J009"), QStringLiteral("空闲"), QStringLiteral("一分店"));
        addTechnician(QStringLiteral("E001"), QStringLiteral("空闲"), TechBranch, false);
        openBill(QStringLiteral("XF0001"), QStringLiteral("101"));
        openBill(QStringLiteral("XF0002"), QStringLiteral("102"));
        openBill(QStringLiteral("XF0008"), QStringLiteral("103"));
        openBill(QStringLiteral("XF0009"), QStringLiteral("901"), QStringLiteral("一分店"));
        // footMassage is waiting with no technician, backMassage is waiting but already names
        // J003, and earCleaning is running for J002, begun 30 minutes before FixedNow and lasting
        // 30 minutes.
        footMassage = addService(QStringLiteral("XF0001"), QStringLiteral("101"), QStringLiteral("足疗"));
        backMassage = addService(QStringLiteral("XF0001"), QStringLiteral("101"), QStringLiteral("按摩"), QStringLiteral("J003"));
        earCleaning = addService(QStringLiteral("XF0002"), QStringLiteral("102"), QStringLiteral("采耳"),
                                 QStringLiteral("J002"), FixedNow.addSecs(-30 * 60), 30);
        // The 103 line belongs to a bill that is settled below, the 901 line to the other branch,
        // and the mineral water has 0 minutes; the first test shows that none of the three reaches
        // the board.
        addService(QStringLiteral("XF0008"), QStringLiteral("103"), QStringLiteral("修脚"));
        addService(QStringLiteral("XF0009"), QStringLiteral("901"), QStringLiteral("足疗"));
        addService(QStringLiteral("XF0001"), QStringLiteral("101"), QStringLiteral("矿泉水"), {}, {}, 0);
        // The bill is settled before the reload, so the reload already sees isFinish=-1.
        settleBill(QStringLiteral("XF0008"));
        board.reload();
    }

    // Aut_IDs returned by addService, which the tests compare against the board's lines.
    qint64 footMassage = 0;
    qint64 backMassage = 0;
    qint64 earCleaning = 0;
};

} // namespace

TEST_F(BoardTest, AReloadShowsThisBranchsTechniciansAndTheTimedServicesOfItsOpenBills)
{
    // J009 (other branch) and E001 (no technician) are left out, while J003's empty state reads as
    // 空闲.
    EXPECT_EQ(codes(board.technicians()), (QStringList{"J001/空闲/0", "J002/上钟/1", "J003/空闲/0"}))
        << "technicians of this branch; an empty state is free";
    // Only timed lines of this branch's open bills without a begin are waiting, listed in Aut_ID
    // order.
    EXPECT_EQ(ids(board.waiting()), (QList<qint64>{footMassage, backMassage}));
    EXPECT_EQ(ids(board.running()), QList<qint64>{earCleaning});
    EXPECT_EQ(board.running().first().begin, FixedNow.addSecs(-30 * 60));
    EXPECT_EQ(board.TCDDetail().recordCount(), 2) << "the item dataset holds the waiting items";

    // Reloading with a technician code narrows the services to that technician's lines: only
    // backMassage names J003, and J003 runs nothing.
    board.reload(QStringLiteral("J003"));
    EXPECT_EQ(ids(board.waiting()), QList<qint64>{backMassage});
    EXPECT_TRUE(board.running().isEmpty());
    EXPECT_EQ(board.technicians().size(), 3) << "the list shows every technician";

    // loadTechnicians narrows the list by state: 0 keeps the 空闲 technicians and 1 keeps those on
    // 上钟.
    board.loadTechnicians(0);
    EXPECT_EQ(codes(board.technicians()), (QStringList{"J001/空闲/0", "J003/空闲/0"}));
    board.loadTechnicians(1);
    EXPECT_EQ(codes(board.technicians()), QStringList{"J002/上钟/1"});
}

TEST_F(BoardTest, StartThenEndByAnotherTechnicianThenByTheSameOne)
{
    // The scripted lookup answers J001 once; any further lookup finds nobody.
    atTheBoard = {QStringLiteral("J001")};
    EXPECT_EQ(board.startService(footMassage), Outcome::Done);
    EXPECT_EQ(line(footMassage, "EID").toString(), QStringLiteral("J001"));
    EXPECT_EQ(line(footMassage, "EName").toString(), QStringLiteral("技师J001"));
    // BeginDate is stored as a Jet day number, so it is compared through toJetDays of the test
    // clock.
    EXPECT_EQ(line(footMassage, "BeginDate").toDouble(), toJetDays(FixedNow));
    EXPECT_EQ(employeeState(QStringLiteral("J001")), QStringLiteral("上钟"));
    // footMassage has the lower Aut_ID, so it comes before earCleaning once it is running.
    EXPECT_EQ(ids(board.running()), (QList<qint64>{footMassage, earCleaning})) << "the board read itself again";
    // The cycle was paused while the lookup ran, and it is running again once the start is done.
    EXPECT_TRUE(pausedDuringLookup);
    EXPECT_FALSE(board.cycle().bPaused);

    // The clock moves 45 minutes 30 seconds on; the end below stores that span as 46 minutes.
    now = FixedNow.addSecs(45 * 60 + 30);
    atTheBoard = {QStringLiteral("J002")};
    // J002 is found, but the line belongs to J001: message 2101 is shown, no EndDate is written,
    // and neither technician's state changes.
    EXPECT_EQ(board.endService(footMassage, QStringLiteral("J001")), Outcome::WrongTechnician);
    EXPECT_EQ(messages(), QStringList{message("2101")});
    EXPECT_TRUE(line(footMassage, "EndDate").isNull());
    EXPECT_EQ(employeeState(QStringLiteral("J001")), QStringLiteral("上钟"));
    EXPECT_EQ(employeeState(QStringLiteral("J002")), QStringLiteral("上钟"));

    // The same technician typed in lower case is accepted.
    atTheBoard = {QStringLiteral("j001")};
    EXPECT_EQ(board.endService(footMassage, QStringLiteral("J001")), Outcome::Done) << "codes compare without case";
    EXPECT_EQ(line(footMassage, "EndDate").toDouble(), toJetDays(now));
    EXPECT_EQ(line(footMassage, "TotalTime").toInt(), 46);
    EXPECT_EQ(employeeState(QStringLiteral("J001")), QStringLiteral("空闲"));
    EXPECT_EQ(ids(board.running()), QList<qint64>{earCleaning});
    // A successful end adds no message to the one shown before.
    EXPECT_EQ(messages().size(), 1);
}

TEST_F(BoardTest, ALookupThatFindsNobodyChangesNothing)
{
    // Two empty codes: the start's lookup and the end's lookup each find nobody.
    atTheBoard = {QString(), QString()};
    EXPECT_EQ(board.startService(footMassage), Outcome::NothingDone);
    EXPECT_EQ(board.endService(earCleaning, QStringLiteral("J002")), Outcome::NothingDone);
    EXPECT_TRUE(line(footMassage, "BeginDate").isNull());
    EXPECT_TRUE(line(earCleaning, "EndDate").isNull());
    EXPECT_EQ(employeeState(QStringLiteral("J002")), QStringLiteral("上钟"));
    EXPECT_FALSE(board.cycle().bPaused) << "the reload keeps running";
    EXPECT_TRUE(messages().isEmpty());
}

// The tiles are minutes old: the front desk starts and ends the same lines meanwhile.
TEST_F(BoardTest, ATileStartedOrEndedElsewhereSinceTheReloadChangesNothing)
{
    // The front desk starts footMassage for J002 one minute before FixedNow, behind the board's
    // back.
    serverSql(QStringLiteral("update D_XFDetail set EID='J002',EName='技师J002',BeginDate=? where Aut_ID=?"),
              {FixedNow.addSecs(-60), footMassage});
    // The front desk also ends earCleaning with 29 minutes.
    serverSql(QStringLiteral("update D_XFDetail set EndDate=?,TotalTime=29 where Aut_ID=?"), {FixedNow.addSecs(-60), earCleaning});

    atTheBoard = {QStringLiteral("J001"), QStringLiteral("J002")};
    // The line is no longer waiting, so nothing is written: J001 keeps 空闲 and the line keeps
    // J002's begin.
    EXPECT_EQ(board.startService(footMassage), Outcome::Changed);
    // The line has already ended, so its TotalTime of 29 stays and J002's state is left as it was.
    EXPECT_EQ(board.endService(earCleaning, QStringLiteral("J002")), Outcome::Changed);

    EXPECT_EQ(line(footMassage, "EID").toString(), QStringLiteral("J002"));
    EXPECT_EQ(line(footMassage, "BeginDate").toDouble(), toJetDays(FixedNow.addSecs(-60)));
    EXPECT_EQ(line(earCleaning, "TotalTime").toInt(), 29);
    EXPECT_EQ(employeeState(QStringLiteral("J001")), QStringLiteral("空闲"));
    EXPECT_EQ(employeeState(QStringLiteral("J002")), QStringLiteral("上钟"));
    // After Changed the board has read itself again: footMassage now runs, and the ended
    // earCleaning is gone.
    EXPECT_EQ(ids(board.waiting()), QList<qint64>{backMassage}) << "the board shows the lines as they are";
    EXPECT_EQ(ids(board.running()), QList<qint64>{footMassage});
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(BoardTest, AWaitingLineNamingATechnicianTakesTheOneWhoStartsIt)
{
    atTheBoard = {QStringLiteral("J001")};
    // backMassage names J003, but the technician who starts it, J001, replaces that name.
    EXPECT_EQ(board.startService(backMassage), Outcome::Done);
    EXPECT_EQ(line(backMassage, "EID").toString(), QStringLiteral("J001"));
    EXPECT_EQ(employeeState(QStringLiteral("J001")), QStringLiteral("上钟"));
    // J003's empty state is not touched by losing the line.
    EXPECT_EQ(employeeState(QStringLiteral("J003")), QString());
}

TEST_F(BoardTest, RoomShortcutsStartOrEndTheRoomsService)
{
    // No waiting service: nothing happens, nobody is asked.
    EXPECT_EQ(board.enterText(QStringLiteral("+104")), Outcome::NothingDone);
    // "+room" starts the room's waiting service; room 104 has no bill, and 103's bill is settled.
    EXPECT_EQ(board.enterText(QStringLiteral("+103")), Outcome::NothingDone) << "a settled bill's service";
    // No waiting service means no technician is asked.
    EXPECT_EQ(lookups, 0);

    // Two: the picker chooses, then the technician is asked.
    pickedRow = 1;
    atTheBoard = {QStringLiteral("J001")};
    // Room 101 has footMassage and backMassage waiting; the picker is offered both, and row 1 is
    // backMassage.
    EXPECT_EQ(board.enterText(QStringLiteral("+101")), Outcome::Done);
    EXPECT_EQ(pickerRows, QList<int>{2});
    EXPECT_EQ(line(backMassage, "EID").toString(), QStringLiteral("J001"));
    EXPECT_TRUE(line(footMassage, "BeginDate").isNull());

    // One: started without the picker.
    atTheBoard = {QStringLiteral("J003")};
    // Only footMassage is still waiting, so it starts without calling the picker.
    EXPECT_EQ(board.enterText(QStringLiteral("+101")), Outcome::Done);
    EXPECT_EQ(pickerRows.size(), 1);
    EXPECT_EQ(line(footMassage, "EID").toString(), QStringLiteral("J003"));

    // A running one ends only for its own technician.
    atTheBoard = {QStringLiteral("J001"), QStringLiteral("J002")};
    // "-room" ends the room's running line: the first lookup gives J001, not J002 who runs it, and
    // the second gives J002.
    EXPECT_EQ(board.enterText(QStringLiteral("-102")), Outcome::WrongTechnician);
    EXPECT_TRUE(line(earCleaning, "EndDate").isNull());
    EXPECT_EQ(board.enterText(QStringLiteral("-102")), Outcome::Done);
    // The line began 30 minutes before the clock, so 30 minutes are stored.
    EXPECT_EQ(line(earCleaning, "TotalTime").toInt(), 30);
    EXPECT_EQ(employeeState(QStringLiteral("J002")), QStringLiteral("空闲"));
    // Only the wrong-technician refusal shows a message.
    EXPECT_EQ(messages(), QStringList{message("2101")});
    EXPECT_FALSE(board.cycle().bPaused);
}

TEST_F(BoardTest, TheTechnicianBoxShowsOneTechniciansServicesOrEveryone)
{
    // Text without a leading + or - is a technician code that narrows the board, like reload with
    // a code.
    EXPECT_EQ(board.enterText(QStringLiteral("J002")), Outcome::Done);
    EXPECT_EQ(board.technicianCode(), QStringLiteral("J002"));
    EXPECT_TRUE(board.waiting().isEmpty());
    EXPECT_EQ(ids(board.running()), QList<qint64>{earCleaning});
    // Empty text shows every service again; neither case asks for a technician.
    EXPECT_EQ(board.enterText(QString()), Outcome::Done);
    EXPECT_EQ(board.waiting().size(), 2);
    EXPECT_EQ(lookups, 0);
}

// A statement the server refuses shows no box: the status bar says so and errorlog.ini why.
TEST_F(BoardTest, AFailingStartIsToldInTheStatusBarAndTheLog)
{
    // A trigger on the test server aborts every update of BeginDate with the text "line locked".
    serverSql(QStringLiteral("create trigger refuse_line before update of BeginDate on D_XFDetail "
                             "begin select raise(abort, 'line locked'); end"));
    atTheBoard = {QStringLiteral("J001")};
    // The refusal shows no message box: the failure text names 上钟, and the server's text goes to
    // one PSetALog entry of errorlog.ini.
    EXPECT_EQ(board.startService(footMassage), Outcome::Failed);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(board.failure().contains(QStringLiteral("上钟"))) << board.failure().toStdString();
    const QList<IniEntry> logged = IniFile(session().iniPath(QStringLiteral("errorlog.ini"))).readSection(QStringLiteral("PSetALog"));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().value.contains(QStringLiteral("line locked"))) << logged.first().value.toStdString();
    // J001 stays 空闲 after the failed start.
    EXPECT_EQ(employeeState(QStringLiteral("J001")), QStringLiteral("空闲"));
    EXPECT_FALSE(board.cycle().bPaused);
    // The cycle runs again and both waiting lines are still shown.
    EXPECT_EQ(board.waiting().size(), 2);
}

TEST(ReloadCycle, TheFirstTickReloadsTwiceThenEvery301Ticks)
{
    ReloadCycle cycle;
    // The very first tick asks for both the first reload and a periodic one.
    const ReloadCycle::Work first = cycle.tick();
    EXPECT_TRUE(first.periodicReload);
    EXPECT_TRUE(first.firstReload);
    int ticks = 0;
    ReloadCycle::Work work;
    // Counts the ticks after the first one up to the next periodic reload; it takes 301, none of
    // them a first reload.
    do {
        work = cycle.tick();
        ++ticks;
        EXPECT_FALSE(work.firstReload);
    } while (!work.periodicReload);
    EXPECT_EQ(ticks, 301);

    // While paused, 1000 ticks bring no periodic reload, and TimerTicks reads 0 after them.
    cycle.bPaused = true;
    for (int i = 0; i < 1000; ++i)
        EXPECT_FALSE(cycle.tick().periodicReload) << "a start or end under way stops the count";
    EXPECT_EQ(cycle.TimerTicks, 0);
}

TEST(BoardTiles, TextsOfWaitingAndRunningServices)
{
    ServiceLine line;
    line.room = QStringLiteral("A02");
    line.item = QStringLiteral("全身按摩90分钟");
    line.begin = QDateTime(QDate(2024, 3, 5), QTime(23, 20, 45));
    line.minutes = 90;
    // The room follows NO.【n】 after 22 spaces.
    const QString paddedRoom = QString(22, u' ') + QStringLiteral("A02");
    // A waiting tile without a technician: number, padded room, a blank line, the item and a
    // trailing newline.
    EXPECT_EQ(waitingTileText(1, line), QStringLiteral("NO.【1】") + paddedRoom + QStringLiteral("\n\n全身按摩90分钟\n"));

    line.employeeId = QStringLiteral("J001");
    line.employeeName = QStringLiteral("技师小李");
    // With a technician the waiting tile adds a blank line and "[EID]  name".
    EXPECT_EQ(waitingTileText(12, line),
              QStringLiteral("NO.【12】") + paddedRoom + QStringLiteral("\n\n全身按摩90分钟\n\n[J001]  技师小李"));
    // A running tile shows the begin time to the minute and that time plus the minutes: 23:20 plus
    // 90 minutes gives 00:50, seconds dropped.
    EXPECT_EQ(runningTileText(line), QStringLiteral("A02\n全身按摩90分钟\n\n[J001]  技师小李\n23:20  ---  00:50"));
}

TEST(BoardTiles, ColumnsAndRowsOfABox)
{
    const struct {
        const char* intent;
        int width;
        int height;
        int rows;
        int index;
        QRect rect;
    } rows[] = {
        {"a box narrower than 180 px still has one column", 150, 405, 4, 1, QRect(0, 100, 190, 100)},
        {"(600 + 10) div 190 = 3 columns", 600, 405, 4, 4, QRect(190, 100, 190, 100)},
        {"570 + 10 is 3 columns as well", 570, 405, 4, 2, QRect(380, 0, 190, 100)},
        {"running tiles are half the box high", 600, 205, 2, 3, QRect(0, 100, 190, 100)},
    };
    // Tiles are 190 wide and fill rows left to right from index 0; with 3 columns, index 4 is row
    // 1, column 1, at (190, 100).
    for (const auto& row : rows)
        EXPECT_EQ(tileRect(row.index, row.width, row.height, row.rows), row.rect) << row.intent;
    // Even a zero width gives one column.
    EXPECT_EQ(tileColumns(0), 1);
    // 7 tiles in 3 columns need 3 rows of 100 pixels each.
    EXPECT_EQ(tilesHeight(7, 600, 405, 4), 300) << "three rows of three";
}
