/*
 * Main window of the SMS program. The constructor builds the MDI area, menus, status bar and tray
 * icon, hooks the modem's signals and starts a one-second clock. firstShow then starts things in
 * order: the local database, the modem (opening the settings dialog if that fails), the main
 * database, then branding; any failure goes through endWith, which reports it and emits ended(1).
 * The send window is one MDI child reached through QPointer m_sendWindow. It shares m_sending with
 * the send loop, and while that flag is set closeEvent hides to the tray instead of closing. Each
 * modem result is recorded locally and listed in the send window.
 */
#include "sms/windows/UMian.h"

#include "settings/Home.h"
#include "sms/MobileData.h"
#include "sms/SendStatus.h"
#include "sms/SmsSettings.h"
#include "sms/SmsTexts.h"
#include "sms/windows/UAbout.h"
#include "sms/windows/USend.h"
#include "sms/windows/USendLog.h"
#include "sms/windows/USet.h"
#include "text/LogWriter.h"
#include "ui/ChineseDesktop.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolBar>

namespace kv::sms {

// The modem is held by reference and not owned; the options are moved in, including the clock used
// for the status bar and records.
TFrMian::TFrMian(devices::SmsModem& modem, SmsProgramOptions options, QWidget* parent)
    : QMainWindow(parent)
    , m_modem(modem)
    , m_options(std::move(options))
    , m_mdi(new QMdiArea(this))
{
    setObjectName(QStringLiteral("FrMian"));
    setWindowTitle(QString::fromUtf16(texts::MainCaption));
    setWindowIcon(programIcon());
    m_mdi->setObjectName(QStringLiteral("MDIArea"));
    setCentralWidget(m_mdi);
    buildMenus();
    buildStatusBar();
    buildTray();
    connect(&m_modem, &devices::SmsModem::sendMessageResult, this, &TFrMian::sendResultArrived);
    connect(&m_modem, &devices::SmsModem::portLost, this, &TFrMian::modemLost);
    connect(&m_clockTimer, &QTimer::timeout, this, &TFrMian::tick);
    m_clockTimer.start(1000);
    // Called once here so the clock label has text before the first timer second passes.
    tick();
    resize(1000, 680);
}

TFrMian::~TFrMian()
{
    // The send window's dataset and queue go before the connection and the modem they use.
    delete m_sendWindow;
}

void TFrMian::buildMenus()
{
    // Makes a named action wired to a member slot taking no arguments.
    const auto action = [this](const QString& text, const QString& name, void (TFrMian::*slot)()) {
        auto* item = new QAction(text, this);
        item->setObjectName(name);
        connect(item, &QAction::triggered, this, slot);
        return item;
    };
    // openSendWindow returns a pointer, so it does not fit the helper's slot type; the tool bar
    // and menu entries both reach it through this lambda.
    const auto openSend = [this] { openSendWindow(); };

    QToolBar* tools = addToolBar(QStringLiteral("工具栏"));
    tools->setObjectName(QStringLiteral("ToolBar1"));
    tools->setMovable(false);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction* send = tools->addAction(QStringLiteral("短信群发"));
    send->setObjectName(QStringLiteral("tbSend"));
    connect(send, &QAction::triggered, this, openSend);
    tools->addAction(action(QStringLiteral("设备设置"), QStringLiteral("tbSet"), &TFrMian::openModemSettings));
    tools->addAction(action(QStringLiteral("发送日志"), QStringLiteral("tbLog"), &TFrMian::openSendLog));

    QMenu* system = menuBar()->addMenu(QStringLiteral("系统"));
    system->addAction(action(QStringLiteral("设备设置..."), QStringLiteral("mnSet"), &TFrMian::openModemSettings));
    system->addAction(action(QStringLiteral("关闭最小化"), QStringLiteral("mnHide"), &TFrMian::hideToTray));
    system->addSeparator();
    QAction* exit = system->addAction(QStringLiteral("退出系统(&Exit)"));
    exit->setObjectName(QStringLiteral("mnExit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* messages = menuBar()->addMenu(QStringLiteral("短信"));
    QAction* sendItem = messages->addAction(QStringLiteral("短信群发..."));
    sendItem->setObjectName(QStringLiteral("mnSend"));
    connect(sendItem, &QAction::triggered, this, openSend);
    messages->addAction(action(QStringLiteral("发送日志..."), QStringLiteral("mnLog"), &TFrMian::openSendLog));

    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助"));
    help->addAction(action(QStringLiteral("关于软件..."), QStringLiteral("mnAbout"), &TFrMian::openAbout));
    help->addAction(QStringLiteral("官方网站..."))->setObjectName(QStringLiteral("mnWeb"));   // does nothing
}

void TFrMian::buildStatusBar()
{
    auto* label = new QLabel(QString::fromUtf16(texts::ModemStateLabel), this);
    m_modemState = new QLabel(this);
    m_modemState->setObjectName(QStringLiteral("ModemState"));
    m_modemState->setMinimumWidth(160);
    m_clock = new QLabel(this);
    m_clock->setObjectName(QStringLiteral("Clock"));
    statusBar()->addWidget(label);
    statusBar()->addWidget(m_modemState, 1);
    statusBar()->addPermanentWidget(m_clock);
}

void TFrMian::buildTray()
{
    // Without a system tray no menu or icon is made; m_tray stays null, and hideToTray then
    // minimizes instead.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // The tray menu has no parent and is held by unique_ptr, because
    // QSystemTrayIcon::setContextMenu does not take ownership.
    m_trayMenu = std::make_unique<QMenu>();
    connect(m_trayMenu->addAction(QStringLiteral("还原界面")), &QAction::triggered, this, &TFrMian::restoreFromTray);
    connect(m_trayMenu->addAction(QStringLiteral("退出系统")), &QAction::triggered, this, &QWidget::close);
    m_tray = new QSystemTrayIcon(programIcon(), this);
    m_tray->setToolTip(windowTitle());
    m_tray->setContextMenu(m_trayMenu.get());
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            restoreFromTray();
    });
    m_tray->show();
}

bool TFrMian::firstShow()
{
    // Later calls return true without starting again, so this may run on every show.
    if (m_shown)
        return true;
    m_shown = true;
    m_sending = false;
    try {
        m_local = openMobileDatabase();
    } catch (const std::exception&) {
        return endWith(QString::fromUtf16(texts::NoLocalDatabase));
    }
    m_modemConnected = false;
    // A modem that fails or has no settings does not stop the start. The settings dialog opens,
    // and the program goes on even if the modem is still not connected; sending is refused until
    // modemConnected is true.
    if (!initModem())
        openModemSettings();
    m_kind = SmsSettings::connectionKind();
    MainConnection main = connectMainDatabase(m_kind, m_options.mainDatabase);
    // Only a non-empty failure text ends the start; a kind that names no main database leaves
    // mainDatabase null, and that is not a failure.
    if (!main.failure.isEmpty())
        return endWith(main.failure);
    m_mainDatabase = std::move(main.database);
    try {
        // Branding that cannot be opened ends the program here, while openAbout later puts up with
        // a read failure.
        m_dm.openBranding();
    } catch (const std::exception&) {
        return endWith(QString::fromUtf16(texts::NoBranding));
    }
    return true;
}

bool TFrMian::endWith(const QString& text)
{
    // Returning false lets each failure step in firstShow end with a single return statement.
    m_options.interaction.prompter->error(windowTitle(), text);
    emit ended(1);
    return false;
}

// An active modem counts as connected: after a successful test in the settings dialog it is
// active, and a message may go out at once.
bool TFrMian::initModem()
{
    // With no saved settings nothing is tried and the state label is left as it was.
    if (!SmsSettings::exists())
        return false;
    if (m_modem.isActive()) {
        setModemState(true);
        return true;
    }
    const ModemSettings settings = SmsSettings::readModem();
    // Only SmsInitOk counts as connected; any other result shows the failed state.
    const bool connected = m_modem.init(settings.port, settings.baudRate, settings.smsCentre) == devices::SmsInitOk;
    setModemState(connected);
    return connected;
}

void TFrMian::setModemState(bool connected)
{
    m_modemConnected = connected;
    m_modemState->setText(QString::fromUtf16(connected ? texts::ModemConnected : texts::ModemFailed));
}

// Sending is refused until the modem is connected again (the settings dialog).
void TFrMian::modemLost()
{
    m_modemConnected = false;
    m_modemState->setText(QString::fromUtf16(texts::ModemLost));
}

QString TFrMian::modemStateText() const
{
    return m_modemState->text();
}

TFrmSend* TFrMian::sendWindow() const
{
    return m_sendWindow;
}

TFrmSend* TFrMian::openSendWindow()
{
    // Before the local database is open, or after opening it failed, there is no send window, and
    // null is returned.
    if (!m_local)
        return nullptr;
    // The window is created only once per sub-window. Closing the sub-window deletes it
    // (WA_DeleteOnClose), which also deletes the TFrmSend and nulls the QPointer, so the next call
    // creates a new one.
    if (!m_sendWindow) {
        m_sendWindow = new TFrmSend(*this);
        QMdiSubWindow* sub = m_mdi->addSubWindow(m_sendWindow);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowIcon(windowIcon());
        sub->showMaximized();
    }
    // The send window's parent is the QMdiSubWindow that addSubWindow wrapped it in.
    m_mdi->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(m_sendWindow->parentWidget()));
    m_sendWindow->parentWidget()->showMaximized();
    return m_sendWindow;
}

void TFrMian::openModemSettings()
{
    // The dialog gets a callback, so it reads m_modemConnected when it needs it rather than a
    // value copied at opening.
    TFrmSet dialog(m_modem, [this] { return m_modemConnected; }, m_options.interaction, this);
    m_options.interaction.modalRunner->run(dialog);
    // Only saved settings make the modem start again; a cancelled dialog leaves the modem and the
    // state label as they were.
    if (dialog.saved())
        initModem();
}

void TFrMian::openSendLog()
{
    if (!m_local)
        return;
    // The log dialog opens on the current date given by the options' clock.
    TFrmSendLog dialog(*m_local, m_options.interaction, m_options.clock().date(), this);
    m_options.interaction.modalRunner->run(dialog);
}

void TFrMian::openAbout()
{
    BrandingInfo branding;
    try {
        branding = m_dm.readBranding();
    } catch (const std::exception&) {
        // Not opened: the box shows no branding.
    }
    TFrmAbout dialog(branding, this);
    m_options.interaction.modalRunner->run(dialog);
}

void TFrMian::hideToTray()
{
    m_inTray = true;
    // m_inTray is set even when there is no tray and the window is only minimized.
    if (m_tray)
        hide();
    else
        showMinimized();
}

void TFrMian::restoreFromTray()
{
    m_inTray = false;
    showNormal();
    raise();
    activateWindow();
}

void TFrMian::closeEvent(QCloseEvent* event)
{
    // While a send runs, every close (the window's own, the Exit menu item, the tray's exit) hides
    // the window instead. ended(0) is emitted only when the close is accepted.
    if (m_sending) {
        event->ignore();
        hideToTray();
        return;
    }
    event->accept();
    emit ended(0);
}

void TFrMian::sendResultArrived(const QString& phone, const QString& text, const devices::SmsOutcome& outcome)
{
    const QString status = sendStatus(outcome);
    // Results are recorded only while a send runs and the local database is open. A failed write
    // is appended to errorlog.ini under PSetALog instead of being shown, so the send goes on
    // without a prompt.
    if (m_sending && m_local) {
        try {
            recordSendResult(*m_local, phone, text, status, m_options.clock());
        } catch (const std::exception& error) {
            appendLogEntry(Home::path(QStringLiteral("errorlog.ini")), QStringLiteral("PSetALog"),
                           QString::fromUtf16(texts::LocalWriteFailed) + QString::fromUtf8(error.what()));
        }
    }
    // An open send window lists every result, even one that arrives when no send is marked as
    // running.
    if (m_sendWindow)
        m_sendWindow->addResult(phone, status);
}

QString TFrMian::clockText() const
{
    // The options' clock gives the time, shown in a Chinese date pattern with seconds for the
    // status bar.
    return m_options.clock().toString(QStringLiteral("yyyy年MM月dd日 HH:mm:ss"));
}

void TFrMian::tick()
{
    m_clock->setText(clockText());
}

} // namespace kv::sms
