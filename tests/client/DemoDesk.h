#pragma once
// KVDesk's main window over the demo data, logged in as the system operator, with the windows of
// one library registered: for the pictures of its windows, the keys its lists hand to the Excel
// exchange and the captions it shows.
#include "client/DeskTestSupport.h"
#include "framework/grids/ExcelExchange.h"
#include "framework/grids/ListWindow.h"
#include "ui/ChineseDesktop.h"

#include <QMdiSubWindow>

#include <functional>

namespace kv::test {

class DemoDeskTest : public ::testing::Test {
protected:
    explicit DemoDeskTest(std::function<void(TFrmMain&)> registerWindows) : m_registerWindows(std::move(registerWindows)) {}

    void SetUp() override
    {
        installChineseDesktop(*qApp);
        ASSERT_TRUE(startDesk(w, server, QStringLiteral("00"), [this] { m_registerWindows(w.frmMain); }));
    }

    void TearDown() override
    {
        w.frmMain.Shutdown();
    }

    // The window of a command as the dispatcher opens it.
    template <typename Window>
    Window* open(int command)
    {
        w.frmMain.RunCommand(command);
        auto* window = qobject_cast<Window*>(w.frmMain.commands().openedWindow(command));
        EXPECT_NE(window, nullptr) << command;
        if (window && window->mdiSubWindow()) {
            EXPECT_TRUE(window->mdiSubWindow()->isMaximized()) << command;
        }
        QApplication::processEvents();
        return window;
    }

    // What the list of the command hands to the Excel exchange.
    ExcelExchangeRequest excelRequestOf(int command)
    {
        ExcelExchangeRequest seen;
        auto* list = open<ListWindow>(command);
        if (!list)
            return seen;
        registerExcelExchange([&](const ExcelExchangeRequest& request) { seen = request; });
        list->exportExcel();
        registerExcelExchange({});
        return seen;
    }

    // The caption lines the windows added to the caption file when shown (none when the shipped
    // file has them all).
    QStringList captionLinesAddedByShowing(const QList<std::function<TFrmBase*(TCanYinPublic&, TDM&)>>& windows)
    {
        return captionLinesAddedBy(w.session(), [&] {
            for (const auto& make : windows) {
                std::unique_ptr<TFrmBase> window(make(w.session(), w.dm));
                window->show();
            }
        });
    }

    ProgramName programName{DeskProgramName};
    TestServer server{demoServer()};
    MainWindow w;

private:
    std::function<void(TFrmMain&)> m_registerWindows;
};

// A window of the class over the session and data module, for captionLinesAddedByShowing.
template <typename Window>
TFrmBase* makeWindow(TCanYinPublic& session, TDM& dm)
{
    return new Window(session, dm);
}

} // namespace kv::test
