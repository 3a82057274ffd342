#pragma once
// KVDesk's main window connected to a real server over the demo company database, with the
// framework's windows registered, and helpers to log an operator in and to read what the server
// stored.
#include "client/MainWindowFixture.h"
#include "common/ScreenshotSupport.h"
#include "common/server/TestServer.h"
#include "framework/shell/CommandDispatcher.h"
#include "framework/operators/Operators.h"
#include "framework/shell/UMain.h"

#include <QApplication>
#include <QFile>
#include <QPainter>

#include <functional>

#include <gtest/gtest.h>

namespace kv::test {

// The password the test server gives the system operator "00" and, in the demo rows, the
// front-desk operator "01".
inline const QString TestPassword = QStringLiteral("test-admin");

inline TestServerOptions demoServer()
{
    TestServerOptions options;
    options.demoRows = true;
    return options;
}

// The demo rows with the front desk in the middle of an evening: open bills, rooms in use.
inline TestServerOptions eveningDemoServer()
{
    TestServerOptions options = demoServer();
    options.demoFrontDeskEvening = true;
    return options;
}

// Makes the operator with the code the session's operator, as a login would.
inline void logInAs(TCanYinPublic& session, remote::Connection& connection, const QString& code)
{
    const std::optional<OperatorRecord> found = verifyOperator(connection, code, TestPassword);
    ASSERT_TRUE(found) << code.toStdString();
    session.UserID = found->code;
    session.UserAutID = int(found->autId);
    session.UserName = found->name;
    session.UserIsSys = found->isSystemOperator;
}

// One value of the server's database, by our own SQL.
inline QVariant storedValue(const TestServer& server, const QString& sql, const QVariantList& params = {})
{
    db::Database database = server.openDatabase();
    db::Statement statement = database.prepare(sql);
    if (!params.isEmpty())
        statement.bindAll(params);
    return statement.step() ? statement.value(0) : QVariant();
}

inline void storeSql(const TestServer& server, const QString& sql, const QVariantList& params = {})
{
    db::Database database = server.openDatabase();
    db::Statement statement = database.prepare(sql);
    if (!params.isEmpty())
        statement.bindAll(params);
    statement.execute();
}

inline qint64 operatorAutId(const TestServer& server, const QString& code)
{
    return storedValue(server, QStringLiteral("select Aut_ID from B_User where U_ID=?"), {code}).toLongLong();
}

// The lines that showing windows added to the caption file: captions the file lacks are
// written into it with the component's name, so a window with a complete section adds none.
inline QStringList captionLinesAddedBy(TCanYinPublic& session, const std::function<void()>& showWindows)
{
    QFile captions(session.iniPath(QStringLiteral("language.cs")));
    if (!captions.open(QIODevice::ReadOnly))
        return {QStringLiteral("no caption file")};
    const QByteArray before = captions.readAll();
    captions.close();
    showWindows();
    if (!captions.open(QIODevice::ReadOnly))
        return {QStringLiteral("no caption file")};
    QStringList added = QString::fromLocal8Bit(captions.readAll()).split(u'\n');
    for (const QString& line : QString::fromLocal8Bit(before).split(u'\n'))
        added.removeOne(line);
    return added;
}

// KVDesk's main window at a desktop's size over the server, with the framework's windows and
// those registerWindows adds, after the start sequence logged the operator of code in.
inline bool startDesk(MainWindow& w, const TestServer& server, const QString& code,
                      const std::function<void()>& registerWindows = {})
{
    useServer(server.port());
    w.frmMain.resize(1280, 800);
    w.frmMain.show();
    registerFrameworkWindows(w.frmMain);
    if (registerWindows)
        registerWindows();
    w.frmMain.seams().login = [code](TFrmMain& main) {
        logInAs(main.session(), main.dm().SocketCon(), code);
        return true;
    };
    return w.frmMain.FormShow();
}

// The main window with its side panel hidden, as staff look at a wide list, and a dialog over it
// as the operator sees it; with a title bar each.
inline QImage deskPicture(MainWindow& w, QDialog* dialog = nullptr)
{
    if (w.frmMain.isNavigationShown())
        w.frmMain.toggleNavigationPanel();
    QApplication::processEvents();
    QImage picture = withTitleBar(w.frmMain.grab().toImage(), w.frmMain.windowTitle());
    if (dialog) {
        const QImage over = withTitleBar(dialog->grab().toImage(), dialog->windowTitle());
        QPainter painter(&picture);
        painter.drawImage((picture.width() - over.width()) / 2, (picture.height() - over.height()) / 2 + 20, over);
    }
    return picture;
}

// A connected main window, nobody logged in yet.
class ConnectedMainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        w.dm.SocketCon().connectTo(QStringLiteral("127.0.0.1"), server.port());
        w.dm.openGridSettings();
        registerFrameworkWindows(w.frmMain);
    }

    void logIn(const QString& code) { logInAs(w.session(), w.dm.SocketCon(), code); }
    QStringList prompts() const { return w.ui.prompter->texts(); }
    QString message(const char* code) { return w.message(code); }

    // The server first: its home must not replace the client's.
    TestServer server{demoServer()};
    MainWindow w;
};

} // namespace kv::test
