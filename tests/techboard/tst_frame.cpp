// KVTech's framework: its own message, caption and option files beside KVDesk's, a login for
// system operators only, and an options window without bill-number rules and with a fixed list of
// display kinds.
#include "client/DeskTestSupport.h"
#include "framework/operators/UBaseLogin.h"
#include "framework/options/USysOption.h"
#include "techboard/TechTestSupport.h"
#include "text/IniFile.h"

#include <QComboBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>

using namespace kv;
using namespace kv::test;

namespace {

// Uses demoServer, whose operators 00 and 01 share TestPassword.
class FrameTest : public TechTest {
protected:
    FrameTest() : TechTest(demoServer()) {}

    // Fills the user and password boxes, confirms, and returns whether the login was accepted.
    bool logIn(const QString& code)
    {
        TFrmBaseLogin dialog(session(), client.dm, QStringLiteral("技师服务系统"));
        dialog.show();
        dialog.findChild<QLineEdit*>(QStringLiteral("edtUserID"))->setText(code);
        dialog.findChild<QLineEdit*>(QStringLiteral("edtPWD"))->setText(TestPassword);
        dialog.confirm();
        return dialog.Result();
    }

    // Reads one key of an ini file in the session's folder.
    QString fileText(const QString& name, const char* section, const char* key)
    {
        return IniFile(session().iniPath(name)).readString(QString::fromLatin1(section), QString::fromLatin1(key));
    }
};

// The message codes KVTech's sources show.
QSet<QString> codesUsedByKvTech()
{
    // Captures the digits of ShowMessageCode("nnnn"), also when the literal is wrapped in
    // QStringLiteral or has a u prefix.
    static const QRegularExpression use(QStringLiteral(R"re(ShowMessageCode\s*\(\s*(?:QStringLiteral\s*\(\s*)?u?"(\d+)")re"));
    QSet<QString> codes;
    // Scans every .cpp below the techboard sources, subfolders included; each file must open.
    QDirIterator files(QStringLiteral(KV_SOURCE_DIR "/techboard"), {QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QRegularExpressionMatch& match : use.globalMatch(QString::fromUtf8(file.readAll())))
            codes.insert(match.captured(1));
    }
    return codes;
}

} // namespace

TEST_F(FrameTest, OnlySystemOperatorsLogIn)
{
    // 01 is an ordinary operator: refused with 2004 even though the password is right.
    EXPECT_FALSE(logIn(QStringLiteral("01"))) << "an ordinary operator, with the right password";
    EXPECT_EQ(messages(), QStringList{message("2004")});
    // 00 is a system operator: accepted, and the session records the user and UserIsSys.
    EXPECT_TRUE(logIn(QStringLiteral("00")));
    EXPECT_EQ(session().UserID, QStringLiteral("00"));
    EXPECT_TRUE(session().UserIsSys);
    EXPECT_EQ(messages().size(), 1);
}

TEST_F(FrameTest, KvTechKeepsItsOwnFilesBesideKvDesks)
{
    // An unknown code shows as the code itself.
    EXPECT_EQ(session().GetMessageText(QStringLiteral("china"), QStringLiteral("9876")), QStringLiteral("9876"));
    EXPECT_EQ(fileText(QStringLiteral("JSlanguage.ini"), "china", "9876"), QStringLiteral("9876"))
        << "a missing code is added to KVTech's message file";
    // KVDesk's message files and print templates are never created in KVTech's folder.
    EXPECT_FALSE(QFileInfo::exists(session().iniPath(QStringLiteral("language.ini"))));
    EXPECT_FALSE(QFileInfo::exists(session().iniPath(QStringLiteral("language.cs"))));
    EXPECT_FALSE(QFileInfo::exists(session().iniPath(QStringLiteral("rep")))) << "no print templates";

    // KVDesk's options in the same folder stay as they are.
    IniFile(session().iniPath(QStringLiteral("VIPOPT.ini"))).writeString(QStringLiteral("VIPSet"), QStringLiteral("JSTime"), QStringLiteral("30"));
    TFrmSysOption options(session(), client.dm);
    options.show();
    options.findChild<QSpinBox*>(QStringLiteral("JSTime"))->setValue(15);
    // Saving writes to JSVIPOPT.ini and shows 1029, while KVDesk's VIPOPT.ini keeps its 30.
    options.save();
    EXPECT_EQ(fileText(QStringLiteral("JSVIPOPT.ini"), "VIPSet", "JSTime"), QStringLiteral("15"));
    EXPECT_EQ(fileText(QStringLiteral("VIPOPT.ini"), "VIPSet", "JSTime"), QStringLiteral("30"));
    EXPECT_EQ(messages(), QStringList{message("1029")});
}

TEST_F(FrameTest, TheOptionsWindowHasNoBillNumbersAndAFixedDisplayList)
{
    // Stored kind 1 selects the second item of the fixed list.
    IniFile(session().iniPath(QStringLiteral("JSVIPOPT.ini"))).writeString(QStringLiteral("VIPSet"), QStringLiteral("comCustBoxType"), QStringLiteral("1"));
    TFrmSysOption options(session(), client.dm);
    options.show();
    auto* kinds = options.findChild<QComboBox*>(QStringLiteral("comCustBoxType"));
    QStringList shown;
    for (int i = 0; i < kinds->count(); ++i)
        shown << kinds->itemText(i);
    EXPECT_EQ(shown, (QStringList{"无设备", "通用LED8", "无设备"}));
    EXPECT_EQ(kinds->currentText(), QStringLiteral("通用LED8"));
    // The list is built in code, so no display-kind file is looked for.
    EXPECT_FALSE(QFileInfo::exists(session().displayKindFile())) << "CUST.txt is not read";

    QTabWidget* pages = options.pages();
    QStringList shownPages;
    for (int i = 0; i < pages->count(); ++i) {
        // Only visible tabs count, since the bill-number page stays in the widget but hidden.
        if (pages->isTabVisible(i))
            shownPages << pages->widget(i)->objectName();
    }
    EXPECT_EQ(shownPages, (QStringList{"bsSkinTabSheet1", "bsSkinTabSheet2", "bsSkinTabSheet4"}))
        << "no bill-number rules (the card reader page shows only with its reader)";
    // Toggling the rule keys leaves them hidden, and no numbering rules are loaded.
    options.toggleRuleKeys();
    EXPECT_FALSE(options.areRuleKeysShown()) << "Ctrl+F2 does nothing";
    EXPECT_EQ(options.numberRules().recordCount(), 0) << "the rules are not read";

    // On reload, the stored 1 becomes CustDisplayType 1 - 1 = 0.
    session().LoadWorkstationOptions();
    EXPECT_EQ(session().CustDisplayType, 0) << "the kind is the index less one";
}

TEST_F(FrameTest, KvTechsMessageFileHoldsEveryCodeItShows)
{
    // Codes shown through helpers the scan does not match are listed by hand and united with the
    // scanned ones.
    QSet<QString> expected{"0002", "0003", "0007", "0008", "0013", "0014", "1029", "1030", "2004", "2056", "2057", "2101"};
    expected.unite(codesUsedByKvTech());
    ASSERT_TRUE(expected.contains(QStringLiteral("2101")));
    const QStringList shipped = IniFile(session().iniPath(QStringLiteral("JSlanguage.ini"))).keys(QStringLiteral("china"));
    // Each code shown must have a key in the shipped JSlanguage.ini.
    for (const QString& code : expected)
        EXPECT_TRUE(shipped.contains(code)) << "missing from JSlanguage.ini: " << code.toStdString();
    // Each shipped key must have its own text: a missing one would come back as the code itself,
    // as 9876 does above.
    for (const QString& code : shipped)
        EXPECT_NE(message(code.toLatin1().constData()), code) << code.toStdString();
}
