// The points and upgrade rules window, and the member reminders.
#include "members/MemberTestSupport.h"

#include "framework/widgets/RadioGroup.h"
#include "framework/grids/DataGrid.h"
#include "members/MemberReminders.h"
#include "members/UBaseVIPAlter.h"
#include "members/UBaseVIPEdit.h"
#include "members/UBaseVIPMoney.h"
#include "members/UBaseVIPUpgrade.h"
#include "settings/SettingsStore.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>

using namespace kv;
using namespace kv::members;
using namespace kv::test;

namespace {

class RulesWindow : public MemberTest {
protected:
    TFrmBaseVIPUpgrade& open()
    {
        window = std::make_unique<TFrmBaseVIPUpgrade>(session(), client.dm);
        window->show();
        return *window;
    }
    void typeRow(const QVariantList& values)
    {
        window->newRow();
        const char* fields[] = {"RecordTotal", "VIPType", "VIPClass", "Discount"};
        for (int i = 0; i < values.size(); ++i)
            window->CDUpgrade.field(QLatin1String(fields[i])).setValue(values[i]);
        window->CDUpgrade.post();
    }

    std::unique_ptr<TFrmBaseVIPUpgrade> window;
};

} // namespace

TEST_F(RulesWindow, EveryPendingUpgradeRowMustBeCompleteBeforeAnyIsSaved)
{
    open();
    const struct {
        QVariantList values;
        const char* code;
    } incomplete[] = {{{QVariant(), QStringLiteral("积分卡"), QStringLiteral("金卡"), 0.9}, "2047"},
                      {{1000, QString(), QStringLiteral("金卡"), 0.9}, "2048"},
                      {{1000, QStringLiteral("积分卡"), QString(), 0.9}, "2049"},
                      {{1000, QStringLiteral("积分卡"), QStringLiteral("金卡"), QVariant()}, "2050"},
                      // A discount that is no factor from 0 to 1: 8 typed for 8折 never applies, and
                      // a negative one, given to every card reaching the points, makes sales pay it.
                      {{1000, QStringLiteral("积分卡"), QStringLiteral("金卡"), 8}, "2050"},
                      {{1000, QStringLiteral("积分卡"), QStringLiteral("金卡"), -0.5}, "2050"}};
    for (const auto& row : incomplete) {
        client.ui.prompter->prompts.clear();
        window->refresh();
        typeRow(row.values);
        // A complete row after it, the current one, does not let the first through.
        typeRow({2000, QStringLiteral("折扣卡"), QStringLiteral("钻石卡"), 0.8});
        window->ok();
        EXPECT_EQ(messages(), messagesOf({row.code})) << row.code;
        EXPECT_EQ(count("P_VIPUpgrade"), 0) << row.code;
    }
    client.ui.prompter->prompts.clear();
    window->refresh();
    typeRow({2000, QStringLiteral("折扣卡"), QStringLiteral("钻石卡"), 0.8});
    EXPECT_EQ(window->CDUpgrade.field(QStringLiteral("Discount")).asMoney(), money("0.8"));
    window->ok();
    EXPECT_EQ(messages(), messagesOf({"1029"}));
    EXPECT_EQ(count("P_VIPUpgrade"), 1);

    // A stored row edited to lose its class is refused too.
    window->refresh();
    window->CDUpgrade.edit();
    window->CDUpgrade.field(QStringLiteral("VIPClass")).setValue(QString());
    window->CDUpgrade.post();
    window->ok();
    EXPECT_EQ(messages().last(), message("2049"));
    EXPECT_EQ(serverValue(QStringLiteral("select VIPClass from P_VIPUpgrade")).toString(), QStringLiteral("钻石卡"));
}

// The class list follows the member-class kind as the caption file names it.
TEST_F(RulesWindow, PickListsOfferTheCardTypesAndTheClassesOfTheKindAsNamed)
{
    session().WriteIniText(session().files().captions, QStringLiteral("FrmBTypebsSkinTabControl1"),
                               QStringLiteral("bsSkinTabControl10"), QStringLiteral("会员级别"));
    insertRow(QStringLiteral("B_BaseType"), {{QStringLiteral("BType"), QStringLiteral("会员级别")}, {QStringLiteral("TName"), QStringLiteral("金卡")}}, {});
    insertRow(QStringLiteral("B_BaseType"), {{QStringLiteral("BType"), QStringLiteral("会员等级")}, {QStringLiteral("TName"), QStringLiteral("旧等级")}}, {});
    open();
    const DataGrid& grid = window->Grid();
    EXPECT_EQ(grid.column(grid.columnOfField(QStringLiteral("VIPClass"))).pickList, QStringList{"金卡"});
    EXPECT_TRUE(grid.column(grid.columnOfField(QStringLiteral("VIPType"))).pickList.contains(QStringLiteral("储值卡")));
}

// Rules saved with 0 money a point; the session then divides by 1, and a top-up of the same run
// follows the new stored-value rule.
TEST_F(RulesWindow, SavedRulesAreStoredAsTypedAndTheSessionFollowsThem)
{
    open();
    window->pages()->setCurrentIndex(1);
    window->ruleBox("RecordMoney")->setText(QStringLiteral("0"));
    window->storedValueGroup()->setItemIndex(1);
    window->referralChoice(1)->setChecked(true);
    window->ruleBox("VIPRecord")->setText(QStringLiteral("100"));
    window->ruleBox("VIPAddRecord")->setText(QStringLiteral("5"));
    window->ok();
    EXPECT_EQ(messages(), messagesOf({"1029"}));
    EXPECT_EQ(serverValue(QStringLiteral("select RecordMoney from P_VIPRule")).toDouble(), 0);
    EXPECT_EQ(serverValue(QStringLiteral("select CHRecordType from P_VIPRule")).toInt(), 1);
    EXPECT_EQ(serverValue(QStringLiteral("select ResumeVIPType from P_VIPRule")).toInt(), 1);
    EXPECT_EQ(serverValue(QStringLiteral("select VIPAddRecord from P_VIPRule")).toDouble(), 5);
    EXPECT_EQ(session().RecordMoney, 1);
    EXPECT_EQ(session().CHRecordType, 1);
    EXPECT_EQ(session().VIPRecord, 100);

    const qint64 card = addMember(QStringLiteral("V1"));
    TFrmBaseVIPMoney topUp(session(), client.dm);
    topUp.MemberAutID = card;
    topUp.show();
    topUp.paidBox()->setText(QStringLiteral("30"));
    topUp.creditedBox()->setText(QStringLiteral("30"));
    topUp.ok();
    EXPECT_EQ(member("VIPRecord", QStringLiteral("V1")).toDouble(), 30);
}

TEST_F(RulesWindow, ADatabaseWithoutTheRulesRowGetsItWithTheFirstSave)
{
    serverSql(QStringLiteral("delete from P_VIPRule"));
    open();
    window->pages()->setCurrentIndex(1);
    EXPECT_EQ(window->recordTypeGroup()->itemIndex(), 0);
    window->recordTypeGroup()->setItemIndex(1);
    window->ok();
    EXPECT_EQ(count("P_VIPRule"), 1);
    EXPECT_EQ(serverValue(QStringLiteral("select RecordType from P_VIPRule")).toInt(), 1);
    EXPECT_EQ(session().RecordType, 1);
}

TEST(Reminders, BirthdayDaysRunAcrossMonthAndYearEnds)
{
    const struct {
        const char* what;
        QDate today;
        int days;
        QList<MonthDay> expected;
    } cases[] = {
        {"end of January", QDate(2024, 1, 30), 3, {{1, 30}, {1, 31}, {2, 1}, {2, 2}}},
        {"end of the year", QDate(2024, 12, 30), 3, {{12, 30}, {12, 31}, {1, 1}, {1, 2}}},
        {"today only", QDate(2024, 3, 5), 0, {{3, 5}}},
        {"a leap day", QDate(2024, 2, 28), 1, {{2, 28}, {2, 29}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(birthdayDays(c.today, c.days, true), c.expected) << c.what;
}

// Lunar birthdays against the lunar date of each day; a leap month counts as its number, and days
// the lunar table does not hold match nothing.
TEST(Reminders, LunarBirthdayDaysFollowTheLunarCalendar)
{
    // 2023 had a leap second month: 22 March 2023 is the first day of the leap month, 20 March
    // the twenty-ninth of the second.
    EXPECT_EQ(birthdayDays(QDate(2023, 3, 20), 2, false), (QList<MonthDay>{{2, 29}, {2, 30}, {2, 1}}));
    // 10 February 2024 is the first day of the year of the dragon, after a long twelfth month.
    EXPECT_EQ(birthdayDays(QDate(2024, 2, 9), 1, false), (QList<MonthDay>{{12, 30}, {1, 1}}));
    EXPECT_TRUE(birthdayDays(QDate(2051, 3, 1), 3, false).isEmpty());
    EXPECT_EQ(birthdayQuery(QDate(2051, 3, 1), 3, false).sql, QStringLiteral("Select * from P_VIP where 1<>1"));
}

namespace {

class ReminderWindow : public MemberTest {
protected:
    void SetUp() override
    {
        MemberTest::SetUp();
        const QDate today = FixedNow.date();   // 5 March 2024, the 25th of the first lunar month
        addMember(QStringLiteral("B1"), {{QStringLiteral("VIPBirthDate"), QDate(1980, 3, 7).startOfDay()}});
        addMember(QStringLiteral("B2"), {{QStringLiteral("VIPBirthDate"), QDate(1990, 3, 9).startOfDay()}});
        addMember(QStringLiteral("L1"), {{QStringLiteral("VIPNBirthDate"), QDate(1985, 1, 27).startOfDay()}});
        addMember(QStringLiteral("E1"), {{QStringLiteral("isXQ"), -1}, {QStringLiteral("EndDate"), today.addDays(-7).startOfDay()}});
        addMember(QStringLiteral("E2"), {{QStringLiteral("isXQ"), -1}, {QStringLiteral("EndDate"), today.addDays(40).startOfDay()}});
        addMember(QStringLiteral("E3"), {{QStringLiteral("isXQ"), 0}, {QStringLiteral("EndDate"), today.addDays(-7).startOfDay()}});
        addMember(QStringLiteral("M50"), {{QStringLiteral("VIPMoney"), 50}});
        addMember(QStringLiteral("M51"), {{QStringLiteral("VIPMoney"), 51}});
        serverSql(QStringLiteral("update P_VIP set VIPMoney=500 where P_VIP not like 'M%'"));
    }

    QStringList page(TFrmBaseVIPAlter& window, ClientDataset& rows)
    {
        QStringList numbers;
        for (int row = 0; row < rows.recordCount(); ++row)
            numbers << rows.row(row).field(QStringLiteral("P_VIP")).asString();
        numbers.sort();
        Q_UNUSED(window);
        return numbers;
    }
};

} // namespace

TEST_F(ReminderWindow, ThePagesListBirthdaysEndingCardsAndLowBalances)
{
    session().WriteClientSetting(QStringLiteral("VIPAlterMoney"), QStringLiteral("50"));
    TFrmBaseVIPAlter window(session(), client.dm);
    window.show();
    EXPECT_TRUE(window.windowTitle().contains(QStringLiteral(" 今天新历:2024-03-05 农历:一月廿五(2024-01-25)")))
        << window.windowTitle().toStdString();
    EXPECT_EQ(window.daysBox()->value(), 3);
    EXPECT_EQ(page(window, window.CDBirth), QStringList{"B1"});
    EXPECT_EQ(page(window, window.CDOutDate), QStringList{"E1"});
    EXPECT_EQ(page(window, window.CDOutMoney), QStringList{"M50"});

    // Lunar birthdays: the 27th of the first month is two days ahead.
    window.solarBox()->click();
    EXPECT_EQ(session().ReadClientSetting(QStringLiteral("VIPAlterNL")), QStringLiteral("false"));
    EXPECT_EQ(page(window, window.CDBirth), QStringList{"L1"});

    // The days only take effect with the next refresh, and are kept for the next time.
    window.solarBox()->click();
    window.daysBox()->setValue(4);
    EXPECT_EQ(session().ReadClientSetting(QStringLiteral("VIPAlterDate")), QStringLiteral("4"));
    EXPECT_EQ(page(window, window.CDBirth), QStringList{"B1"});
    click(window, "btnRefresh");
    EXPECT_EQ(page(window, window.CDBirth), (QStringList{"B1", "B2"}));

    window.atStartBox()->click();
    EXPECT_EQ(session().ReadClientSetting(QStringLiteral("VIPAlter")), QStringLiteral("true"));
}

TEST_F(ReminderWindow, ItSitsOnTopAtTheBottomRightAndOpensALoneMember)
{
    TFrmBaseVIPAlter window(session(), client.dm);
    window.show();
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    const QRect screen = window.screen()->geometry();
    EXPECT_EQ(window.frameGeometry().right(), screen.right());
    EXPECT_EQ(window.frameGeometry().bottom(), screen.bottom() - 35);

    QList<std::pair<qint64, bool>> opened;
    session().dialogs().editMember = [&opened](qint64 member, bool readOnly) { opened << std::pair{member, readOnly}; };
    window.openMember(1);   // one card ending
    window.daysBox()->setValue(30);
    window.balanceBox()->setText(QStringLiteral("600"));
    window.loadLists();
    window.openMember(2);   // several low balances: nothing opens
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first, member("Aut_ID", QStringLiteral("E1")).toLongLong());
    EXPECT_TRUE(opened.first().second);
}
