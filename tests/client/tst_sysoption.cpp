// The workstation options window: loading and saving the options, the companies and the number
// rules, and the card reader and customer display tests.
#include "client/DeskTestSupport.h"
#include "client/ServerSession.h"
#include "common/PseudoTerminal.h"
#include "devices/CustomerDisplay.h"
#include "devices/SimulatedCardReader.h"
#include "framework/widgets/RadioGroup.h"
#include "framework/options/USysOption.h"
#include "text/IniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QPainter>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>

using namespace kv;
using namespace kv::test;

namespace {

// Each test starts from the demo server, logged in as "01". The helpers read and write the
// workstation's options file in section VIPSet, so a test can set values before the window opens
// and check what save wrote. Messages are compared with the session's text for a code, so the
// checks do not depend on the wording.
class SysOptionTest : public ServerSessionTest {
protected:
    SysOptionTest() : ServerSessionTest(demoServer()) {}

    void SetUp() override
    {
        ServerSessionTest::SetUp();
        // The base SetUp runs first, so the client and its socket connection exist before the
        // login uses them.
        logInAs(session(), client.dm.SocketCon(), QStringLiteral("01"));
    }

    TCanYinPublic& session() { return client.session; }
    QString optionsFile() { return session().iniPath(QStringLiteral("VIPOPT.ini")); }
    // stored and store each make a new IniFile over the same path on every call, always in section
    // VIPSet.
    QString stored(const char* key) { return IniFile(optionsFile()).readString(QStringLiteral("VIPSet"), QString::fromLatin1(key)); }
    void store(const char* key, const QString& value)
    {
        IniFile(optionsFile()).writeString(QStringLiteral("VIPSet"), QString::fromLatin1(key), value);
    }
    // Messages the prompter has shown so far, in order; they build up over the test and are never
    // cleared by these helpers.
    QStringList messages() const { return client.ui.prompter->messages(); }
    // The session's text for a message code in language "china".
    QString message(const char* code) { return session().GetMessageText(QStringLiteral("china"), QString::fromLatin1(code)); }

    // The window as the dispatcher shows it.
    std::unique_ptr<TFrmSysOption> openWindow()
    {
        // The window is shown because a child of a hidden Qt window never reports isVisible() as
        // true, so the visibility checks below would mean nothing otherwise.
        auto window = std::make_unique<TFrmSysOption>(session(), client.dm);
        window->show();
        return window;
    }

    // A simulated card reader whose card is of chip SLE4442.
    std::shared_ptr<devices::SimulatedCardReader> simulatedReader()
    {
        // The card file holds "8001", which readcard returns through a reopened handle later.
        // Putting the reader into the session's devices is what makes the window use it.
        const QString card = client.home.path(QStringLiteral("card.txt"));
        QFile file(card);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("8001");
        auto reader = std::make_shared<devices::SimulatedCardReader>(card, devices::SLE4442);
        session().devices().cardReader = reader;
        return reader;
    }
};

} // namespace

TEST_F(SysOptionTest, EmptyOptionsShowTheirDefaultsAndAreStoredAsTheSessionReadsThem)
{
    store("XFOrder", QString());
    store("bGathReturn", QStringLiteral("TRUE"));   // hidden: kept as it is
    store("edtVIP", QStringLiteral("888"));
    store("bCloseCalc", QStringLiteral("true"));
    auto window = openWindow();

    EXPECT_EQ(child<QSpinBox>(*window, "XFOrder").value(), 30);
    EXPECT_EQ(child<QSpinBox>(*window, "JSTime").value(), 30);
    EXPECT_EQ(child<QDoubleSpinBox>(*window, "ADiscount").value(), 1.0);
    EXPECT_EQ(child<QComboBox>(*window, "comPort").currentText(), QStringLiteral("COM1"));
    EXPECT_EQ(child<QComboBox>(*window, "comCustBoxType").currentText(), QStringLiteral("无设备"));
    EXPECT_TRUE(child<QCheckBox>(*window, "bCloseCalc").isChecked());
    // edtVIP and bGathReturn are hidden, yet the table below expects save to write back exactly
    // what was stored for them.
    EXPECT_FALSE(child<QLineEdit>(*window, "edtVIP").isVisible());
    EXPECT_FALSE(child<QCheckBox>(*window, "bGathReturn").isVisible());
    EXPECT_FALSE(window->isCardReaderPageShown());

    // A successful save shows message 1029 once and accepts the dialog.
    window->save();

    EXPECT_EQ(messages(), QStringList{message("1029")});
    EXPECT_EQ(window->result(), QDialog::Accepted);
    // The exact text save writes for each key. ADiscount 1.0 becomes "1", booleans become
    // lower-case "true" or "false", the "无设备" choice becomes index "0", and the hidden bGathReturn
    // keeps its stored "TRUE".
    const struct {
        const char* key;
        const char* value;
    } expected[] = {
        {"XFOrder", "30"}, {"XFOrderOut", "30"}, {"JSTime", "30"},       {"ADiscount", "1"},   {"comCustBoxType", "0"},
        {"comPort", "COM1"}, {"HJMolin", "0"},   {"bCloseCalc", "true"}, {"bPOSPrint", "false"},
        {"bGathReturn", "TRUE"}, {"edtVIP", "888"},
    };
    for (const auto& row : expected) {
        // Names the key in any failure of that row, since one loop checks every key.
        SCOPED_TRACE(row.key);
        EXPECT_EQ(stored(row.key), QString::fromLatin1(row.value));
    }
    // The session reads back the file the window wrote. XFOrder "30" gives OrderLeadMinutes 30,
    // and the stored index "0" for no display gives CustDisplayType -1.
    session().LoadWorkstationOptions();
    EXPECT_EQ(session().OrderLeadMinutes, 30);
    EXPECT_EQ(session().CustDisplayType, -1);
    EXPECT_FALSE(session().SaleChangeWindow);   // "TRUE" is not "true"
}

TEST_F(SysOptionTest, NumbersAreStoredAsTheSessionParsesThem)
{
    auto window = openWindow();
    // Whether the spin box or save refuses it, the stored value is "0".
    child<QDoubleSpinBox>(*window, "ADiscount").setValue(-0.5);   // a negative rate is refused
    child<QSpinBox>(*window, "JSTime").setValue(45);
    // 75 comes back as "60": the value is capped at an hour.
    child<QSpinBox>(*window, "XFOrderOut").setValue(75);          // beyond the hour
    child<QComboBox>(*window, "HJMolin").setCurrentIndex(2);
    // comPort accepts a device path that is not in its list and stores it as typed.
    child<QComboBox>(*window, "comPort").setCurrentText(QStringLiteral("/dev/ttyUSB0"));
    window->save();
    EXPECT_EQ(stored("ADiscount"), QStringLiteral("0"));
    EXPECT_EQ(stored("JSTime"), QStringLiteral("45"));
    EXPECT_EQ(stored("XFOrderOut"), QStringLiteral("60"));
    EXPECT_EQ(stored("HJMolin"), QStringLiteral("2"));
    EXPECT_EQ(stored("comPort"), QStringLiteral("/dev/ttyUSB0"));

    // A second window loads what the first saved. Only ADiscount is changed, to check that 0.85 is
    // written with both decimals and parsed by the session back to the same Money.
    auto again = openWindow();
    child<QDoubleSpinBox>(*again, "ADiscount").setValue(0.85);
    again->save();
    EXPECT_EQ(stored("ADiscount"), QStringLiteral("0.85"));
    session().LoadWorkstationOptions();
    EXPECT_EQ(session().AllDiscountRate, *Money::parse(u"0.85"));
    // JSTime 45 becomes ChargeUnitMinutes 45, and HJMolin index 2 becomes TotalRounding 2.
    EXPECT_EQ(session().ChargeUnitMinutes, 45);
    EXPECT_EQ(session().TotalRounding, 2);
}

TEST_F(SysOptionTest, TheCardReaderPageBelongsToTheCardReaderDevice)
{
    // Index 1 of comCarType shows the card reader page when the window opens, and changing the
    // combo shows or hides the page at once, without a save.
    store("comCarType", QStringLiteral("1"));
    auto window = openWindow();
    EXPECT_TRUE(window->isCardReaderPageShown());
    child<QComboBox>(*window, "comCarType").setCurrentIndex(0);
    EXPECT_FALSE(window->isCardReaderPageShown());
    child<QComboBox>(*window, "comCarType").setCurrentIndex(1);
    EXPECT_TRUE(window->isCardReaderPageShown());
}

TEST_F(SysOptionTest, CardReaderTest)
{
    auto reader = simulatedReader();
    store("comCarType", QStringLiteral("1"));
    // Because no port is chosen, openCardReader only reports message 0012.
    store("ComCardPort", QStringLiteral("9"));   // no such port: none chosen
    auto window = openWindow();

    window->openCardReader();
    EXPECT_EQ(messages(), QStringList{message("0012")});

    child<QComboBox>(*window, "ComCardPort").setCurrentIndex(2);
    // A failed open reports 0013 and leaves the test handle at 0.
    reader->failures.open = true;
    window->openCardReader();
    EXPECT_EQ(messages().last(), message("0013"));
    EXPECT_EQ(window->cardReaderTestHandle(), 0);

    reader->failures.open = false;
    window->openCardReader();
    EXPECT_GT(window->cardReaderTestHandle(), 0);
    EXPECT_EQ(reader->openPorts(), QList<int>{2});
    // readCardType sets RGCarType to the chip of the simulated card.
    window->readCardType();
    EXPECT_EQ(child<RadioGroup>(*window, "RGCarType").itemIndex(), int(devices::SLE4442));

    // Closing the window closes the test port without another message, so the count stays at the
    // two shown above.
    window->reject();
    EXPECT_TRUE(reader->openPorts().isEmpty());
    EXPECT_EQ(messages().size(), 2);
}

TEST_F(SysOptionTest, DisplayTestClosesTheCardReaderAndOpensItAgain)
{
    auto reader = simulatedReader();
    auto display = std::make_shared<devices::RecordingCustomerDisplay>();
    session().devices().customerDisplay = display;
    // The session's card reader is set up as open on port 3. The display test must close it and
    // open it again on the same port with a new handle.
    session().CardReaderType = 1;
    session().CardReaderPort = 3;
    const int startHandle = reader->InitCardDev(3, 0);
    session().CardReaderHandle = startHandle;
    auto window = openWindow();
    child<QComboBox>(*window, "comCustBoxType").setCurrentIndex(1);
    // comPort takes the text "COM2", which shows up as the port in OpenCom and SendCom.
    child<QComboBox>(*window, "comPort").setCurrentText(QStringLiteral("COM2"));

    // Every display call is recorded in order: a close first, then open, the sample totals and a
    // close.
    window->testCustomerDisplay();

    EXPECT_EQ(display->calls, QStringList({QStringLiteral("CloseCom(0)"), QStringLiteral("OpenCom(0,COM2)"),
                                           QStringLiteral("SendCom(COM2,0,合计,800.08,100.01,欢迎光临)"),
                                           QStringLiteral("CloseCom(0)")}));
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_GT(session().CardReaderHandle, 0);
    EXPECT_NE(session().CardReaderHandle, startHandle);
    EXPECT_EQ(reader->openPorts(), QList<int>{3});
    // Reading through the new handle returns the card file's content, so the reopened reader
    // works.
    EXPECT_EQ(reader->readcard(session().CardReaderHandle, devices::SLE4442, 30, 50), QStringLiteral("8001"));

    display->calls.clear();
    // OpenCom now fails. The recorded calls stop after it, with no SendCom and no closing call,
    // and the fixed text "无法打开串口" is shown instead of a coded message.
    display->failingKinds << 0;
    window->testCustomerDisplay();
    EXPECT_EQ(display->calls, QStringList({QStringLiteral("CloseCom(0)"), QStringLiteral("OpenCom(0,COM2)")}));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("无法打开串口")});
}

TEST_F(SysOptionTest, DisplayTestOnTheSerialLine)
{
    // A pseudo terminal gives the test a real serial line to read what the display would receive.
    PseudoTerminal line;
    ASSERT_TRUE(line.isOpen());
    auto window = openWindow();
    auto& kinds = child<QComboBox>(*window, "comCustBoxType");
    // A new workstation lists the display kinds this program drives.
    ASSERT_EQ(kinds.count(), 2);
    EXPECT_EQ(kinds.itemText(1), QStringLiteral("通用LED8"));
    kinds.setCurrentIndex(1);
    // The terminal's slave path is typed in as the port.
    child<QComboBox>(*window, "comPort").setCurrentText(line.slaveName());

    window->testCustomerDisplay();

    const QByteArray expected("\x1b@\x1bs2\x1bQA800.08\r");
    // Exactly the expected number of bytes is read. Comparing the hex forms makes a mismatch print
    // as readable bytes.
    EXPECT_EQ(line.read(expected.size()).toHex(' '), expected.toHex(' '));
    EXPECT_TRUE(messages().isEmpty());

    // A path under the test home that does not exist, so opening it fails.
    child<QComboBox>(*window, "comPort").setCurrentText(client.home.path(QStringLiteral("no-port")));
    window->testCustomerDisplay();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("无法打开串口")});
}

TEST_F(SysOptionTest, SavesTheCompaniesAndTheNumberRules)
{
    // A fixed clock makes the bill number the same on every run.
    session().setClock([] { return QDateTime(QDate(2024, 3, 5), QTime(9, 0)); });
    auto window = openWindow();
    setText(*window, "edtCompanyName", QStringLiteral("新名称会所"));
    setText(*window, "edtLocalCompanyName", QStringLiteral("本店"));
    setText(*window, "edtLocalCompanyTel", QStringLiteral("020-1"));
    auto& branch = child<QComboBox>(*window, "comF_ID");
    ASSERT_GE(branch.findText(QStringLiteral("总店")), 0);
    branch.setCurrentIndex(branch.findText(QStringLiteral("总店")));
    // The rules are edited in the window's dataset in memory; nothing reaches Dit_BillID before
    // save.
    ClientDataset& rules = window->numberRules();
    ASSERT_TRUE(rules.locate(QStringLiteral("TableName"), QStringLiteral("XFMaster")));
    rules.edit();
    rules.field(QStringLiteral("Prex")).setAsString(QStringLiteral("KV"));
    rules.field(QStringLiteral("is_Year")).setAsBoolean(false);
    rules.post();
    // A bill opened on this workstation while the window is open.
    session().NewBillNo(QStringLiteral("XFMaster"), QStringLiteral("D_XFMaster"), QStringLiteral("BNo"));

    window->save();

    // The company name goes to the server's B_AccountInf. The local name, telephone and branch go
    // to the workstation's own database through DBDitCon.
    EXPECT_EQ(storedValue(server, QStringLiteral("select CompanyName from B_AccountInf")).toString(), QStringLiteral("新名称会所"));
    db::Database& local = client.dm.DBDitCon();
    db::Statement company = local.prepare(u"select CompanyName,CompanyTel,F_ID from B_AccountInf");
    ASSERT_TRUE(company.step());
    EXPECT_EQ(company.value(0).toString(), QStringLiteral("本店"));
    EXPECT_EQ(company.value(1).toString(), QStringLiteral("020-1"));
    EXPECT_EQ(company.value(2).toString(), QStringLiteral("总店"));
    db::Statement rule = local.prepare(u"select Prex,is_Year,LastID from Dit_BillID where TableName='XFMaster'");
    ASSERT_TRUE(rule.step());
    EXPECT_EQ(rule.value(0).toString(), QStringLiteral("KV"));
    EXPECT_EQ(rule.value(1).toInt(), 0);
    // Save writes Prex and is_Year but keeps the LastID the bill took after the window opened.
    EXPECT_EQ(rule.value(2).toInt(), 1);   // the counter the bill took is kept
    // The next number carries the saved prefix KV.
    EXPECT_EQ(session().NewBillNo(QStringLiteral("XFMaster"), QStringLiteral("D_XFMaster"), QStringLiteral("BNo")),
              QStringLiteral("KV0103050002"));
}

// A workstation whose own company row is missing gets one, once, with what was typed.
TEST_F(SysOptionTest, AMissingLocalCompanyRowIsStored)
{
    // With the local row gone, save must insert one. localRows shows each row as "name|branch", so
    // a second insert would show up as two entries.
    client.dm.DBDitCon().exec(u"delete from B_AccountInf");
    const auto localRows = [this] {
        QStringList rows;
        db::Statement read = client.dm.DBDitCon().prepare(u"select CompanyName,F_ID from B_AccountInf");
        while (read.step())
            rows << read.value(0).toString() + u'|' + read.value(1).toString();
        return rows;
    };
    auto window = openWindow();
    setText(*window, "edtLocalCompanyName", QStringLiteral("本店"));
    auto& branch = child<QComboBox>(*window, "comF_ID");
    branch.setCurrentIndex(branch.findText(QStringLiteral("总店")));

    window->save();

    EXPECT_EQ(messages().last(), message("1029"));
    EXPECT_EQ(localRows(), QStringList{QStringLiteral("本店|总店")});

    // The window is saved again: the row added is changed, not added a second time.
    setText(*window, "edtLocalCompanyName", QStringLiteral("本店二"));
    window->save();
    EXPECT_EQ(localRows(), QStringList{QStringLiteral("本店二|总店")});
}

TEST_F(SysOptionTest, ARefusedCompanyRowKeepsTheWindowOpen)
{
    auto window = openWindow();
    setText(*window, "edtCompanyName", QStringLiteral("甲"));
    // Another workstation changed the company meanwhile.
    storeSql(server, QStringLiteral("update B_AccountInf set CompanyName='乙'"));

    // Because the server row changed under the window, save refuses it. Only message 1030 is
    // shown, not 1029, the window stays open, and the other workstation's value is kept.
    window->save();

    EXPECT_EQ(messages(), QStringList{message("1030")});
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(storedValue(server, QStringLiteral("select CompanyName from B_AccountInf")).toString(), QStringLiteral("乙"));
}

TEST_F(SysOptionTest, HiddenRuleKeysAndTheDrawerProgram)
{
    auto window = openWindow();
    auto& grid = child<QTableView>(*window, "BillIDGrid");
    // Whether row 0, column 0 of the grid's model can be edited.
    const auto titleEditable = [&] { return bool(grid.model()->flags(grid.model()->index(0, 0)) & Qt::ItemIsEditable); };
    EXPECT_TRUE(grid.isColumnHidden(1));
    EXPECT_FALSE(titleEditable());
    // Each call flips both things: column 1 is shown and the titles become editable, then both go
    // back.
    window->toggleRuleKeys();
    EXPECT_FALSE(grid.isColumnHidden(1));
    EXPECT_TRUE(titleEditable());
    window->toggleRuleKeys();
    EXPECT_TRUE(grid.isColumnHidden(1));

    // The file chooser's answer is a path with spaces, and it comes back quoted in edtFile.
    client.ui.files->name = QStringLiteral("/opt/drawer tools/open drawer");
    window->chooseDrawerProgram();
    EXPECT_EQ(child<QLineEdit>(*window, "edtFile").text(), QStringLiteral("\"/opt/drawer tools/open drawer\""));
}

// The options page of the window over the demo data. With KV_SCREENSHOT_DIR set, the picture is
// written there:
//   KV_SCREENSHOT_DIR=docs/screenshots build/tests/client/tst_client --gtest_filter='SysOptionTest.Screenshot'
TEST_F(SysOptionTest, Screenshot)
{
    // comCarType 1 opens the window with the card reader page shown, as the test above checks.
    store("comCarType", QStringLiteral("1"));
    store("bPOSPrint", QStringLiteral("true"));
    auto window = openWindow();
    window->resize(820, 600);
    window->pages()->setCurrentIndex(3);
    const QImage page = window->grab().toImage();

    constexpr int BarHeight = 28;
    // A frame around the grab: a 28-pixel title bar on top and a 1-pixel border on the other
    // sides. The page is drawn at (1, 28), which is why the picture is 2 wider and 29 taller.
    QImage picture(page.width() + 2, page.height() + BarHeight + 1, QImage::Format_RGB32);
    picture.fill(QColor(0x3a, 0x5f, 0x8f));
    QPainter painter(&picture);
    painter.drawImage(1, BarHeight, page);
    painter.setPen(Qt::white);
    painter.drawText(QRect(10, 0, picture.width() - 20, BarHeight), Qt::AlignVCenter, window->windowTitle());
    painter.end();

    // Every fifth pixel in each direction is sampled. More than 20 colours shows the grab is not
    // blank.
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 5)
        for (int x = 0; x < picture.width(); x += 5)
            colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 20);
    // The picture is written only when KV_SCREENSHOT_DIR is set; the check above runs either way.
    const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(picture.save(QDir(folder).filePath(QStringLiteral("kvdesk-options.png")), "PNG"));
    }
}
