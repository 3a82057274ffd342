#pragma once
// KVDesk's main window: the MDI frame through which every numbered command runs - from the menus,
// the side buttons, the shortcuts, the workflow page and the report bar - after the operator's
// right is checked. Its start checks the database's edition and asks for the login; the rest of
// the start and the end of the run are those of every program's main window.
#include "dataset/ClientDataset.h"
#include "framework/reports/ReportCatalog.h"
#include "framework/session/UDM.h"
#include "framework/shell/ProgramMainWindow.h"

#include <functional>
#include <memory>

class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolBox;
class QUrl;

namespace kv {

class CommandDispatcher;
class DataLabel;
class TFrmBase;
class WorkflowPage;

class TFrmMain : public ProgramMainWindow {
    Q_OBJECT
public:
    // Windows and devices that other parts of the program supply, set by the program's main.
    // A seam left empty does nothing, except login, which then shows the login dialog, and the
    // member reminders, which then open command 3006's window when one is registered.
    struct Seams : CardReaderSeams {
        std::function<bool(TFrmMain&)> login;                      // replaces the login dialog
        std::function<void(TFrmMain&)> openMemberReminders;        // else command 3006's window
        std::function<void(TFrmMain&)> runExitMemberCalculation;   // the batch member calculation at exit
    };

    explicit TFrmMain(TDM& dm, SessionFiles files = {}, QWidget* parent = nullptr);
    ~TFrmMain() override;

    Seams& seams() { return m_seams; }

    // The connection procedure (ServerConnection.h).
    bool ConnectServer();
    static QString ReadNetSetting(const QString& name) { return ServerConnection::ReadNetSetting(name); }
    static void WriteNetSetting(const QString& name, const QString& text) { ServerConnection::WriteNetSetting(name, text); }
    // True when the company database is of the edition this program works with.
    bool CheckDatabaseEdition();
    // The login dialog; on success the operator panel shows the operator.
    bool Login();
    bool EditConnectionSettings();

    int TimerTicks() const { return m_timerTicks; }
    void setTimerTicks(int ticks) { m_timerTicks = ticks; }
    // The DBOEM row read when the server connection was made.
    const BrandingInfo& branding() const { return connection().branding(); }
    QMdiArea* mdiArea() const { return m_mdiArea; }
    ServerWaitIndicator& serverWait() const { return connection().serverWait(); }

    // ---- commands ------------------------------------------------------------------------------
    // Where the windows of the commands are registered (by the program's main).
    CommandDispatcher& commands() { return *m_commands; }
    // The right check, then the command's window; refused: message 0011 (CommandDispatcher::run).
    void RunCommand(int tag);
    // Throws remote::RemoteError.
    bool HasRight(int tag, bool isReport = false);
    bool HasRight(const QString& tag, bool isReport);

    // ---- reports ---------------------------------------------------------------------------------
    using ReportViewerFactory = std::function<TFrmBase*(QWidget* owner, const ReportDefinition& report)>;
    using ReportDesignerFactory = std::function<TFrmBase*(QWidget* owner)>;
    void registerReportViewer(ReportViewerFactory factory) { m_reportViewer = std::move(factory); }
    void registerReportDesigner(ReportDesignerFactory factory) { m_reportDesigner = std::move(factory); }
    // Fills the report bar from S_Rep and keeps the report list for OpenReport.
    void BuildReportBar();
    QToolBox* reportBar() const { return m_reportBar; }
    // The report right, then the report's viewer; refused: message 0011.
    void OpenReport(const QString& reportTag);
    // The report designer, for system operators and operators granted its right (no row: refused).
    void OpenReportDesigner();

    // ---- status bar, timers, captions --------------------------------------------------------------
    QString OperatorName() const { return m_operatorName; }
    void RefreshMarquee();
    // The clock, and every 601 seconds the company text.
    void Timer1Timer() override;
    // Enter in the narrow edit box of the status bar: "INIT" switches capture mode on.
    void confirmCaptureSwitch();
    // The main window's captions, the report bar's included.
    void ApplyCaptions() override;

    // ---- navigation panel ------------------------------------------------------------------------------
    // The panel's width when it is shown again.
    static constexpr int NavigationWidth = 400;
    QTabWidget* navigationPages() const { return m_navPages; }
    WorkflowPage* workflowPage() const { return m_workflow; }
    bool isNavigationShown() const;
    void toggleNavigationPanel();
    // The navigation panel gives way to a window that fills the work area while it is the active
    // MDI child, and comes back when another window becomes active or the last one closed.
    void followActiveWindow(QMdiSubWindow* active);
    // A link of the workflow page: "...@N" runs command N; other links are followed.
    void followWorkflowLink(const QUrl& link);

signals:
    void brandingLoaded();

protected:
    const CardReaderSeams& cardReaderSeams() const override { return m_seams; }
    // The edition, the login and the stored navigation page.
    bool afterConnect() override;
    // The report bar, and the company text at the clock's first tick.
    void beforeClock() override;
    // The member reminders when the workstation asks for them.
    void afterClock() override;
    // The batch member calculation at exit when the options ask for it.
    void beforeClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Building the window (UMainView.cpp).
    void buildMenus();
    QMenu* addCommandMenu(const char* name, const QString& title);
    void buildCentralArea();
    QWidget* buildSideButtons();
    QWidget* buildNavigationPanel();
    void buildStatusBar();
    void buildShortcuts();
    void registerOwnCommands();
    void selectStoredNavigationPage();
    void openCalculator();
    void openWebSite();
    void openAbout();
    // The MDI child whose field has the focus, or null.
    TFrmBase* focusedMdiChild() const;
    void openMemberReminders();

    bool runLoginDialog();
    void showOperator();
    void relogin();
    void applyReportBarCaptions();
    void restoreNavigation();

    Seams m_seams;
    QMdiArea* m_mdiArea = nullptr;
    std::unique_ptr<CommandDispatcher> m_commands;
    QSplitter* m_splitter = nullptr;
    QWidget* m_navPanel = nullptr;
    QTabWidget* m_navPages = nullptr;
    WorkflowPage* m_workflow = nullptr;
    QToolBox* m_reportBar = nullptr;
    DataLabel* m_operatorPanel = nullptr;
    DataLabel* m_clockPanel = nullptr;
    DataLabel* m_connectionPanel = nullptr;
    QWidget* m_marqueePanel = nullptr;
    DataLabel* m_marquee = nullptr;
    QLineEdit* m_captureSwitch = nullptr;
    ClientDataset m_reportList;
    ReportViewerFactory m_reportViewer;
    ReportDesignerFactory m_reportDesigner;
    QString m_operatorName;
    int m_timerTicks = 0;
    bool m_navigationGivenWay = false;   // hidden for a window that fills the work area
};

// Registers the windows of this library's commands (own password, operators and rights) with the
// main window; the program's main calls it along with the registrations of the other windows.
void registerFrameworkWindows(TFrmMain& frmMain);

} // namespace kv
