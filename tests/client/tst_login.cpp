// The operator login, the lock screen and the own-password dialog, against a real server with the
// demo operators "00" (system operator) and "01" (front desk).
#include "client/DeskTestSupport.h"
#include "framework/widgets/DataLabel.h"
#include "framework/session/StatusTexts.h"
#include "framework/operators/UBaseEditPWD.h"
#include "framework/operators/UBaseLogin.h"
#include "framework/shell/ULockComputer.h"
#include "scramble/Scramble.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using namespace kv;
using namespace kv::test;

namespace {

// Runs on a connected main window with a demo server; the helpers verify operators and run SQL
// directly against that server.
class Login : public ConnectedMainWindow {
protected:
    // Asks the server over the data module's socket connection; an empty optional means refused.
    std::optional<OperatorRecord> verify(const QString& code, const QString& password)
    {
        return verifyOperator(w.dm.SocketCon(), code, password);
    }

    // Two operators with the code "01", which the database's unique index normally prevents.
    void duplicateOperator01()
    {
        // Dropping the unique index lets a copy of operator 01, with name 副本 and the same
        // password, be inserted.
        storeSql(server, QStringLiteral("drop index UX_B_User_U_ID"));
        storeSql(server, QStringLiteral("insert into B_User(U_ID,U_Name,U_PWD,isSys) select U_ID,'副本',U_PWD,0 "
                                        "from B_User where U_ID='01'"));
    }

    QString storedPassword(const QString& code)
    {
        // The code is passed as a bound parameter of the query.
        return storedValue(server, QStringLiteral("select U_PWD from B_User where U_ID=?"), {code}).toString();
    }

    // A script for the login dialog: the code and the password, then OK.
    static ScriptedModalRunner::Script typeLogin(const QString& code, const QString& password)
    {
        // code and password are captured by value, so the script stays valid after this helper
        // returns.
        return [code, password](QDialog& dialog) {
            setText(dialog, "edtUserID", code);
            setText(dialog, "edtPWD", password);
            click(dialog, "btnOK");
        };
    }
};

struct LoginCase {
    const char* name;
    QString code;
    QString password;
    bool accepted;
};

} // namespace

TEST_F(Login, OnlyTheExactCodeAndPasswordGetIn)
{
    // Only an exact match gets in: letter case and a trailing blank both count. A code carrying
    // quotes and an or-clause is matched as text and is refused.
    const LoginCase cases[] = {
        {"system operator", QStringLiteral("00"), TestPassword, true},
        {"front desk", QStringLiteral("01"), TestPassword, true},
        {"password in other letter case", QStringLiteral("00"), TestPassword.toUpper(), false},
        {"password with a blank", QStringLiteral("00"), TestPassword + u' ', false},
        {"unknown code", QStringLiteral("99"), TestPassword, false},
        {"code with a quote", QStringLiteral("0'1"), TestPassword, false},
        {"code that would end the statement", QStringLiteral("01' or '1'='1"), TestPassword, false},
    };
    for (const LoginCase& c : cases)
        EXPECT_EQ(verify(c.code, c.password).has_value(), c.accepted) << c.name;

    const std::optional<OperatorRecord> admin = verify(QStringLiteral("00"), TestPassword);
    ASSERT_TRUE(admin);
    EXPECT_TRUE(admin->isSystemOperator);
    EXPECT_EQ(admin->name, QStringLiteral("系统管理员"));
    // Only 00 is a system operator; 01 logs in without that flag.
    EXPECT_FALSE(verify(QStringLiteral("01"), TestPassword)->isSystemOperator);
}

TEST_F(Login, APasswordStoredInPlainTextComparesAsItIs)
{
    // A password stored unscrambled is still accepted, but only in the same letter case, and the
    // test password no longer fits.
    storeSql(server, QStringLiteral("update B_User set U_PWD='plain-Pw' where U_ID='01'"));

    EXPECT_TRUE(verify(QStringLiteral("01"), QStringLiteral("plain-Pw")));
    EXPECT_FALSE(verify(QStringLiteral("01"), QStringLiteral("plain-pw")));
    EXPECT_FALSE(verify(QStringLiteral("01"), TestPassword));
}

TEST_F(Login, TwoOperatorsWithOneCodeCanNeitherLogInNorChangeTheirPassword)
{
    duplicateOperator01();

    // With two rows for 01, verification refuses and changeOwnPassword reports OperatorNotLocated,
    // while 00 is unaffected.
    EXPECT_FALSE(verify(QStringLiteral("01"), TestPassword));
    EXPECT_TRUE(verify(QStringLiteral("00"), TestPassword));
    EXPECT_EQ(changeOwnPassword(w.dm.SocketCon(), QStringLiteral("01"), TestPassword, QStringLiteral("new"),
                                QStringLiteral("new")),
              PasswordChange::OperatorNotLocated);
    EXPECT_EQ(passwordChangeText(PasswordChange::OperatorNotLocated), QStringLiteral("无法定位员工资料，是否编号重复！"));
}

TEST_F(Login, DialogRefusesEmptyAndWrongEntriesThenFillsTheSession)
{
    // The dialog's title is the given title with 员工登陆 and a blank in front.
    w.frmMain.setWindowTitle(QStringLiteral("示范   Client System"));
    TFrmBaseLogin dialog(w.session(), w.dm, w.frmMain.windowTitle(), &w.frmMain);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("员工登陆 示范   Client System"));

    // A code without a password gives message 2003 and leaves the code in its field.
    setText(dialog, "edtUserID", QStringLiteral("00"));
    click(dialog, "btnOK");
    EXPECT_EQ(prompts(), QStringList{message("2003")});
    EXPECT_EQ(child<QLineEdit>(dialog, "edtUserID").text(), QStringLiteral("00"));

    // A wrong password gives 2004, clears both fields and keeps the dialog open with no result.
    setText(dialog, "edtPWD", QStringLiteral("wrong"));
    click(dialog, "btnOK");
    EXPECT_EQ(prompts().last(), message("2004"));
    EXPECT_TRUE(child<QLineEdit>(dialog, "edtUserID").text().isEmpty());
    EXPECT_TRUE(child<QLineEdit>(dialog, "edtPWD").text().isEmpty());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.Result());

    setText(dialog, "edtUserID", QStringLiteral("00"));
    setText(dialog, "edtPWD", TestPassword);
    // enterPressed returns true when the password field takes Enter as OK.
    EXPECT_TRUE(dialog.enterPressed(&child<QLineEdit>(dialog, "edtPWD")));   // Enter in the password field is OK

    EXPECT_TRUE(dialog.Result());
    EXPECT_FALSE(dialog.isVisible());
    // A successful login fills the session with the operator's code, the aut id from the server,
    // the name and the system flag.
    EXPECT_EQ(w.session().UserID, QStringLiteral("00"));
    EXPECT_EQ(w.session().UserAutID, operatorAutId(server, QStringLiteral("00")));
    EXPECT_EQ(w.session().UserName, QStringLiteral("系统管理员"));
    EXPECT_TRUE(w.session().UserIsSys);
    // Two prompts in all, so the successful login added none.
    EXPECT_EQ(prompts().size(), 2);
}

TEST_F(Login, EscapeClosesTheDialogWithoutAnOperator)
{
    // Escape rejects the dialog, and the session stays without an operator.
    TFrmBaseLogin dialog(w.session(), w.dm, QString(), &w.frmMain);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.Result());
    EXPECT_TRUE(w.session().UserID.isEmpty());
}

TEST_F(Login, TheMainWindowShowsTheOperatorAndACancelledReloginKeepsTheFormerOne)
{
    // The runner plays this script on the next modal dialog; Login returns true once an operator
    // is in.
    w.ui.runner->scripts = {typeLogin(QStringLiteral("00"), TestPassword)};
    ASSERT_TRUE(w.frmMain.Login());
    EXPECT_EQ(w.ui.runner->shown, QStringList{"FrmBaseLogin"});
    EXPECT_EQ(w.frmMain.OperatorName(), QStringLiteral("系统管理员"));
    EXPECT_EQ(child<DataLabel>(w.frmMain, "StatusOperator").text(), QStringLiteral("【系统管理员】"));

    // The change of operator is cancelled.
    w.session().CompanyName = QStringLiteral("新公司名");
    // Command 1001 with no script left: the dialog is shown but nobody logs in, so 00 stays, yet
    // the marquee is rebuilt from the session and picks up the new company name.
    w.frmMain.RunCommand(1001);
    EXPECT_EQ(w.ui.runner->shown.size(), 2);
    EXPECT_EQ(w.session().UserID, QStringLiteral("00"));
    EXPECT_EQ(w.frmMain.OperatorName(), QStringLiteral("系统管理员"));
    EXPECT_EQ(child<DataLabel>(w.frmMain, "lblMsg").text(), marqueeText(w.session()));
    EXPECT_TRUE(child<DataLabel>(w.frmMain, "lblMsg").text().startsWith(QStringLiteral("新公司名")));

    w.ui.runner->scripts = {typeLogin(QStringLiteral("01"), TestPassword)};
    // A second 1001 with 01's entries switches the session and the status bar to 01.
    w.frmMain.RunCommand(1001);
    EXPECT_EQ(w.session().UserID, QStringLiteral("01"));
    EXPECT_EQ(child<DataLabel>(w.frmMain, "StatusOperator").text(), QStringLiteral("【前台收银】"));
}

TEST_F(Login, ReverifyAcceptsOnlyTheOperatorWhoIsLoggedIn)
{
    logIn(QStringLiteral("01"));
    for (const auto& [code, accepted] : {std::pair{QStringLiteral("00"), false}, std::pair{QStringLiteral("01"), true}}) {
        TFrmBaseLogin dialog(w.session(), w.dm, QString(), &w.frmMain);
        // In reverify mode only the logged-in operator's code and password pass. Either way the
        // dialog closes and the session keeps operator 01 as it was.
        dialog.setReverify(true);
        dialog.show();
        setText(dialog, "edtUserID", code);
        setText(dialog, "edtPWD", TestPassword);
        click(dialog, "btnOK");
        EXPECT_EQ(dialog.Result(), accepted) << code.toStdString();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(w.session().UserID, QStringLiteral("01"));
        EXPECT_FALSE(w.session().UserIsSys);
    }
}

TEST_F(Login, LockScreenOpensOnlyForTheSameOperator)
{
    logIn(QStringLiteral("01"));
    w.session().LocalCompanyName = QStringLiteral("一分店");
    w.session().LocalCompanyTel = QStringLiteral("020-1");
    w.session().LocalCompanyFax = QStringLiteral("020-2");
    TFrmLockComputer lock(w.session(), w.dm, QStringLiteral("主窗口"), &w.frmMain);
    lock.show();

    // The title joins 系统锁定, an arrow and the local company name, phone and fax, with two blanks
    // between parts.
    EXPECT_EQ(lock.windowTitle(), QStringLiteral("系统锁定  ---->   一分店  020-1  020-2"));
    EXPECT_EQ(lock.windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(lock.windowState() & Qt::WindowFullScreen);
    EXPECT_EQ(child<DataLabel>(lock, "lblUser").text(), QStringLiteral("前台收银"));
    EXPECT_EQ(child<DataLabel>(lock, "StatusOperator").text(), QStringLiteral("前台收银"));
    EXPECT_EQ(child<DataLabel>(lock, "StatusInfo").text(), QStringLiteral("一分店  020-1  020-2"));
    // The time label must read as a 年月日 date and an hh:mm:ss time, separated by two blanks.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}年\\d{2}月\\d{2}日  \\d{2}:\\d{2}:\\d{2}$"))
                    .match(child<DataLabel>(lock, "StatusTime").text())
                    .hasMatch());
    EXPECT_TRUE(lock.Timer1()->isActive());
    EXPECT_FALSE(lock.hasPicture());

    // With no script queued, the re-verification started by Escape is cancelled and the lock
    // stays.
    QTest::keyClick(&lock, Qt::Key_Escape);   // the re-verification is cancelled
    EXPECT_TRUE(lock.isVisible());

    w.ui.runner->scripts = {typeLogin(QStringLiteral("00"), TestPassword)};
    // close asks for re-verification; 00 is not the operator who locked, so close returns false.
    EXPECT_FALSE(lock.close());
    EXPECT_TRUE(lock.isVisible());

    w.ui.runner->scripts = {typeLogin(QStringLiteral("01"), TestPassword)};
    // reject with 01's entries unlocks: the lock hides and its timer stops. Three login dialogs
    // ran in all, one per attempt.
    lock.reject();
    EXPECT_FALSE(lock.isVisible());
    EXPECT_FALSE(lock.Timer1()->isActive());
    EXPECT_EQ(w.ui.runner->shown, (QStringList{"FrmBaseLogin", "FrmBaseLogin", "FrmBaseLogin"}));
    EXPECT_EQ(w.session().UserID, QStringLiteral("01"));
}

TEST_F(Login, OwnPasswordChecksInOrderAndStoresOnlyAValidNewPassword)
{
    logIn(QStringLiteral("01"));
    // The stored value is checked after each refused case to show that nothing was written.
    const QString before = storedPassword(QStringLiteral("01"));
    struct Case {
        QString old, fresh, repeated, answer;
    };
    // Checks come in order: empty old password, empty new password, mismatched repetition, then
    // wrong old password. Each row fails at the first check it reaches; the second row has a wrong
    // old password but is refused for the empty new one.
    const Case refused[] = {
        {QString(), QString(), QString(), QStringLiteral("旧密码不能为空！")},
        {QStringLiteral("wrong"), QString(), QString(), QStringLiteral("新密码不能为空！")},
        {QStringLiteral("wrong"), QStringLiteral("abc"), QStringLiteral("abd"), QStringLiteral("新密码前后不一致！")},
        {QStringLiteral("wrong"), QStringLiteral("abc"), QStringLiteral("abc"), QStringLiteral("旧密码不正确！")},
        {TestPassword.toUpper(), QStringLiteral("abc"), QStringLiteral("abc"), QStringLiteral("旧密码不正确！")},
    };
    TFrmBaseEditPWD dialog(w.session(), w.dm, &w.frmMain);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("修改密码"));
    for (const Case& c : refused) {
        setText(dialog, "edtOldPWD", c.old);
        setText(dialog, "edtNewPWD", c.fresh);
        setText(dialog, "edtNewPWD2", c.repeated);
        click(dialog, "btnOK");
        EXPECT_EQ(prompts().last(), c.answer);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(storedPassword(QStringLiteral("01")), before);
    }

    setText(dialog, "edtOldPWD", TestPassword);
    setText(dialog, "edtNewPWD", QStringLiteral("Neu-Pass"));
    setText(dialog, "edtNewPWD2", QStringLiteral("Neu-Pass"));
    click(dialog, "btnOK");

    EXPECT_EQ(prompts().last(), QStringLiteral("密码修改成功，下次登陆生效！"));
    EXPECT_FALSE(dialog.isVisible());
    // The new password is stored scrambled: unscrambling gives it back, the raw value differs from
    // it, and logging in with it works.
    EXPECT_EQ(unscramblePassword(storedPassword(QStringLiteral("01"))), QStringLiteral("Neu-Pass"));
    EXPECT_NE(storedPassword(QStringLiteral("01")), QStringLiteral("Neu-Pass"));
    EXPECT_TRUE(verify(QStringLiteral("01"), QStringLiteral("Neu-Pass")));
    // Changing the password leaves the session's operator name unchanged.
    EXPECT_EQ(w.session().UserName, QStringLiteral("前台收银"));
}

TEST_F(Login, OwnPasswordThatCannotBeStoredIsRefused)
{
    logIn(QStringLiteral("01"));
    // A password with a character beyond the Basic Multilingual Plane is reported as SaveFailed,
    // and the old password still works.
    const QString emoji = QStringLiteral("pw\U0001F600");
    EXPECT_EQ(changeOwnPassword(w.dm.SocketCon(), QStringLiteral("01"), TestPassword, emoji, emoji),
              PasswordChange::SaveFailed);
    EXPECT_TRUE(verify(QStringLiteral("01"), TestPassword));
}
