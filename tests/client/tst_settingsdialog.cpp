// The connection settings dialog on its own: what it shows, what each mode stores, and the
// checks before anything is stored.
#include "client/MainWindowFixture.h"
#include "framework/connection/UBaseServerNameProt.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

using namespace kv;
using namespace kv::test;

namespace {

// The client is declared first, so the dialog is built after the test home exists and reads its
// settings from there. The dialog is shown at once, so visibility checks in the tests are
// meaningful.
struct SettingsDialog {
    SettingsDialog() { dialog.show(); }
    QLineEdit& field(const char* name) { return child<QLineEdit>(dialog, name); }

    ClientSession client;
    TFrmBaseServerNameProt dialog;
};

} // namespace

TEST(SettingsDialog, AFirstStartOffersThisMachineOnTheDefaultPort)
{
    SettingsDialog d;
    EXPECT_EQ(d.dialog.windowTitle(), QStringLiteral("服务器信息填写"));
    EXPECT_TRUE(child<QRadioButton>(d.dialog, "RadioButton1").isChecked());
    EXPECT_EQ(d.field("SPort").text(), QStringLiteral("211"));
    EXPECT_EQ(d.field("sIP").text(), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(d.field("sIP").isEnabled());
    EXPECT_EQ(d.field("SName").echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QLabel>(d.dialog, "LabelKey").text(), QStringLiteral("访问密钥"));
}

// After a lost connection the dialog says what its OK does, in the caption file's words.
TEST(SettingsDialog, AfterALostConnectionItSaysThatOkConnectsAgain)
{
    SettingsDialog d;
    d.dialog.showLossNote();
    const QLabel& note = child<QLabel>(d.dialog, "lblLossNote");
    EXPECT_TRUE(note.isVisible());
    EXPECT_EQ(note.text(), QStringLiteral("与服务器的连接已断开：检查下面的设置后按“确定”重新连接。"));
}

TEST(SettingsDialog, ModeOneStoresThisMachineAndEmptyAccountValues)
{
    SettingsDialog d;
    // A stale mode-One password is stored, so the test can show that OK empties it.
    net::write(QStringLiteral("KVoneFBPWD"), QStringLiteral("old"));
    // Switching to mode Two and back shows that returning to mode One restores the local address.
    click(d.dialog, "RadioButton2");
    click(d.dialog, "RadioButton1");
    EXPECT_EQ(d.field("sIP").text(), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(d.field("sIP").isEnabled());
    EXPECT_FALSE(d.field("SName").isEnabled());
    EXPECT_FALSE(d.field("SCompany").isEnabled());
    setText(d.dialog, "Edit1", QStringLiteral("007"));

    click(d.dialog, "btnOK");

    EXPECT_TRUE(d.dialog.Result());
    // Mode One stores the local server and writes empty values for its password and company.
    EXPECT_EQ(net::read(QStringLiteral("KVNetType")), QStringLiteral("One"));
    EXPECT_EQ(net::read(QStringLiteral("KVFBClient")), QStringLiteral("007"));
    EXPECT_EQ(net::read(QStringLiteral("KVFBPort")), QStringLiteral("211"));
    EXPECT_EQ(net::read(QStringLiteral("KVoneFBServer")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(net::read(QStringLiteral("KVoneFBPWD")), QString());
    EXPECT_EQ(net::read(QStringLiteral("KVoneFBCompany")), QString());
}

// Asked again after the connection broke, the dialog says why it is shown.
TEST(SettingsDialog, EachModeShowsAndStoresItsOwnValues)
{
    // Each mode fills the fields from its own keys. Mode Two puts KVtwoFBServer into sIP. Mode
    // Three puts the KVFBServer account into sIP, and also loads its password and company.
    SettingsDialog d;
    net::write(QStringLiteral("KVtwoFBServer"), QStringLiteral("10.0.0.5"));
    net::write(QStringLiteral("KVFBServer"), QStringLiteral("acct"));
    net::write(QStringLiteral("KVFBPWD"), QStringLiteral("pw"));
    net::write(QStringLiteral("KVFBCompany"), QStringLiteral("公司"));

    click(d.dialog, "RadioButton2");
    EXPECT_EQ(d.field("sIP").text(), QStringLiteral("10.0.0.5"));
    EXPECT_TRUE(d.field("sIP").isEnabled());
    EXPECT_FALSE(d.field("SName").isEnabled());

    click(d.dialog, "RadioButton3");
    EXPECT_EQ(d.field("sIP").text(), QStringLiteral("acct"));
    EXPECT_EQ(d.field("SName").text(), QStringLiteral("pw"));
    EXPECT_EQ(d.field("SCompany").text(), QStringLiteral("公司"));
    EXPECT_TRUE(d.field("SCompany").isEnabled());

    setText(d.dialog, "Edit1", QStringLiteral("2"));
    setText(d.dialog, "SName", QStringLiteral("new"));
    click(d.dialog, "btnOK");

    EXPECT_EQ(net::read(QStringLiteral("KVNetType")), QStringLiteral("Three"));
    EXPECT_EQ(net::read(QStringLiteral("KVFBPWD")), QStringLiteral("new"));
    // Storing in mode Three leaves mode Two's stored server untouched.
    EXPECT_EQ(net::read(QStringLiteral("KVtwoFBServer")), QStringLiteral("10.0.0.5"));
}

TEST(SettingsDialog, AStoredModeIsShownAgain)
{
    ClientSession client;
    net::write(QStringLiteral("KVNetType"), QStringLiteral("Two"));
    net::write(QStringLiteral("KVtwoFBServer"), QStringLiteral("10.0.0.9"));
    net::write(QStringLiteral("KVFBPort"), QStringLiteral("2110"));
    net::write(QStringLiteral("KVFBClient"), QStringLiteral("12"));
    // The dialog is built after the values are written, so it opens in the stored mode with them.
    TFrmBaseServerNameProt dialog;
    dialog.show();

    EXPECT_TRUE(child<QRadioButton>(dialog, "RadioButton2").isChecked());
    EXPECT_EQ(child<QLineEdit>(dialog, "sIP").text(), QStringLiteral("10.0.0.9"));
    EXPECT_EQ(child<QLineEdit>(dialog, "SPort").text(), QStringLiteral("2110"));
    EXPECT_EQ(child<QLineEdit>(dialog, "Edit1").text(), QStringLiteral("12"));
}

TEST(SettingsDialog, OkChecksTheFieldsInOrderAndStoresNothingUntilAllAreSet)
{
    struct Row {
        const char* intent;
        const char* mode;
        QString client, port, server, password, company;
        QString message;
    };
    // Each row leaves out only the field it names and fills the ones checked before it. The single
    // message shown then reveals the order of the checks: workstation number, port and address,
    // then password and company in mode Three only.
    const QList<Row> rows = {
        {"workstation number", "RadioButton2", {}, "211", "h", {}, {}, QStringLiteral("请输入客户端编号")},
        {"port", "RadioButton2", "1", {}, "h", {}, {}, QStringLiteral("请输入端口")},
        {"address", "RadioButton2", "1", "211", {}, {}, {}, QStringLiteral("请输入服务器地址")},
        {"password in mode Three", "RadioButton3", "1", "211", "acct", {}, "co", QStringLiteral("请输入账户密码")},
        {"company in mode Three", "RadioButton3", "1", "211", "acct", "pw", {}, QStringLiteral("请输入公司名称")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.intent);
        SettingsDialog d;
        click(d.dialog, row.mode);
        setText(d.dialog, "Edit1", row.client);
        setText(d.dialog, "SPort", row.port);
        setText(d.dialog, "sIP", row.server);
        setText(d.dialog, "SName", row.password);
        setText(d.dialog, "SCompany", row.company);

        click(d.dialog, "btnOK");

        EXPECT_FALSE(d.dialog.Result());
        EXPECT_TRUE(d.dialog.isVisible());
        EXPECT_EQ(d.client.ui.prompter->texts(), QStringList{row.message});
        // KVNetType stays empty, which shows that no key was stored before the failed check.
        EXPECT_EQ(net::read(QStringLiteral("KVNetType")), QString());
    }
}

TEST(SettingsDialog, ASettingsStoreThatCannotBeWrittenIsReportedAndTheDialogStaysOpen)
{
    SettingsDialog d;
    // A settings file below a plain file can never be created, not even by root.
    const QString blocker = d.client.home.folder() + QStringLiteral("/blocker");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Points the settings file below the plain file for the rest of this test, so the store cannot
    // be written and message 9224 is expected.
    ScopedVariable settings("KV_SETTINGS", (blocker + QStringLiteral("/settings.ini")).toUtf8());
    click(d.dialog, "RadioButton2");
    setText(d.dialog, "Edit1", QStringLiteral("001"));
    setText(d.dialog, "sIP", QStringLiteral("10.0.0.5"));

    click(d.dialog, "btnOK");

    EXPECT_FALSE(d.dialog.Result());
    EXPECT_TRUE(d.dialog.isVisible());
    EXPECT_EQ(d.client.ui.prompter->texts(),
              QStringList{d.client.session.GetMessageText(QStringLiteral("china"), QStringLiteral("9224"))});
}

TEST(SettingsDialog, WorkstationNumberAndPortAcceptOnlyWhatFits)
{
    SettingsDialog d;
    QLineEdit& client = d.field("Edit1");
    client.clear();
    // The workstation number takes at most three characters, so "12345" becomes "123".
    QTest::keyClicks(&client, QStringLiteral("12345"));
    EXPECT_EQ(client.text(), QStringLiteral("123"));

    QLineEdit& port = d.field("SPort");
    port.clear();
    // The port accepts digits only: the "a" in "2a1" is dropped, leaving "21".
    QTest::keyClicks(&port, QStringLiteral("2a1"));
    EXPECT_EQ(port.text(), QStringLiteral("21"));
}

TEST(SettingsDialog, HelpOpensTheHelpFileAndCloseStoresNothing)
{
    SettingsDialog d;
    // An empty hlp.chm gives the help button a file to open. The opener records the URL instead of
    // launching anything.
    QFile help(d.client.session.iniPath(QStringLiteral("hlp.chm")));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    click(d.dialog, "btnHelp");
    ASSERT_EQ(d.client.ui.opener->opened.size(), 1);
    EXPECT_TRUE(d.client.ui.opener->opened[0].toLocalFile().endsWith(QStringLiteral("/hlp.chm")));

    // Close rejects the dialog and stores nothing, so KVNetType stays empty.
    click(d.dialog, "btnClose");
    EXPECT_FALSE(d.dialog.Result());
    EXPECT_FALSE(d.dialog.isVisible());
    EXPECT_EQ(net::read(QStringLiteral("KVNetType")), QString());
}

TEST(SettingsDialog, TheAccessKeyIsHiddenStoredAndShownAgain)
{
    SettingsDialog d;
    EXPECT_EQ(d.field("SKey").echoMode(), QLineEdit::Password);
    EXPECT_TRUE(d.field("SKey").text().isEmpty());
    setText(d.dialog, "Edit1", QStringLiteral("001"));
    // The key is stored with its surrounding spaces trimmed.
    setText(d.dialog, "SKey", QStringLiteral(" 0f3a9c "));
    click(d.dialog, "btnOK");
    EXPECT_TRUE(d.dialog.Result());
    EXPECT_EQ(net::read(QStringLiteral("KVAccessKey")), QStringLiteral("0f3a9c"));
    // A new dialog reads the stored key back into its hidden field.
    TFrmBaseServerNameProt again;
    again.show();
    EXPECT_EQ(child<QLineEdit>(again, "SKey").text(), QStringLiteral("0f3a9c"));
}
