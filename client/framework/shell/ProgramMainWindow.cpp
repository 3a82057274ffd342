/*
 * The program's main window shell. The constructor builds the session, an exception handler whose
 * fatal path calls Shutdown, and the server connection. FormShow runs the start sequence under
 * that handler. The window ends either through Shutdown or through a user close confirmed by
 * message 0007, and m_ending keeps the two paths from repeating each other's steps. Timer1 ticks
 * every second once the start sequence reaches the clock.
 */
#include "framework/shell/ProgramMainWindow.h"

#include "framework/session/UDM.h"
#include "framework/widgets/Captions.h"
#include "framework/widgets/DataLabel.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/widgets/ULanguageEdit.h"
#include "ui/Skin.h"
#include "ui/WaitCursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QTimer>

namespace kv {

ProgramMainWindow::ProgramMainWindow(TDM& dm, SessionFiles files, QWidget* parent)
    : QMainWindow(parent)
    , m_dm(dm)
    , m_session(std::make_unique<TCanYinPublic>(&dm, std::move(files)))
    , m_exceptionHandler(*m_session, [this] { Shutdown(); })
    , m_timer1(new QTimer(this))
{
    setObjectName(QStringLiteral("FrmMain"));
    m_session->makeCurrent();
    m_session->InstallDefaultFiles();
    // The connection is built after the session is current and receives the exception handler; its
    // loss signal ends the program.
    m_connection = new ServerConnection(*m_session, dm, m_exceptionHandler, this);
    m_connection->setSettingsOnLoss(m_session->files().settingsOnConnectionLoss);
    connect(m_connection, &ServerConnection::lost, this, &ProgramMainWindow::Shutdown);
    // The handler receives two callables: one asks whether a connection loss is already being
    // handled, the other starts loss handling with message 0004.
    m_exceptionHandler.setConnectionRecovery({[this] { return m_connection->isLossUnderWay(); },
                                              [this] { m_connection->handleConnectionLoss(QStringLiteral("0004")); }});
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(1000);
    connect(m_timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

ProgramMainWindow::~ProgramMainWindow() = default;

QCheckBox* ProgramMainWindow::makeSkinBox()
{
    m_skinBox = named(new QCheckBox(QStringLiteral("界面皮肤"), this), "chkSkin");
    connect(m_skinBox, &QCheckBox::toggled, this, &ProgramMainWindow::useSkin);
    return m_skinBox;
}

void ProgramMainWindow::showConnectionStatusIn(DataLabel* panel)
{
    m_connectionPanel = panel;
    connect(m_connection, &ServerConnection::statusChanged, panel, &QLabel::setText);
}

QString ProgramMainWindow::connectionStatus() const
{
    // Requires showConnectionStatusIn to have been called first.
    return m_connectionPanel->text();
}

// ---- start -------------------------------------------------------------------------------------

bool ProgramMainWindow::FormShow()
{
    // Shutdown is skipped when ending is already under way, so the end does not run twice.
    return m_exceptionHandler.runStart([this] { return runStartSequence(); },
                                       [this] {
                                           if (!m_ending)
                                               Shutdown();
                                       });
}

bool ProgramMainWindow::runStartSequence()
{
    // Requires makeSkinBox before FormShow. Checking the box emits toggled, which applies the skin
    // through useSkin.
    if (m_session->ReadClientSetting(QStringLiteral("ClientSkin")) == u"true")
        m_skinBox->setChecked(true);
    ApplyCaptions();
    // A failed connection ends the start with false and throws nothing.
    if (!m_connection->ConnectServer())
        return false;
    const BrandingInfo& branding = m_connection->branding();
    // The title is the branding title, three spaces, the application name, eight spaces, then
    // "Version: " and the branding version.
    m_title = branding.title + QStringLiteral("   ") + QCoreApplication::applicationName()
        + QStringLiteral("        Version: ") + branding.version;
    setWindowTitle(m_title);
    if (!afterConnect())
        return false;
    // No card reader is open until the end of the start opens it.
    m_session->CardReaderHandle = 0;
    {
        WaitCursor busy;
        m_session->LoadCompanyInfo();
    }
    beforeClock();
    m_dm.reloadDictionaries();
    m_timer1->start();
    afterClock();
    const CardReaderSeams& cardReader = cardReaderSeams();
    // The reader is opened only for type 1 and only when an opener is supplied; otherwise the
    // handle stays 0.
    if (m_session->CardReaderType == 1 && cardReader.openCardReader)
        m_session->CardReaderHandle = cardReader.openCardReader(m_session->CardReaderPort);
    return true;
}

// ---- captions and skin -------------------------------------------------------------------------

void ProgramMainWindow::ApplyCaptions()
{
    CaptionBinder(*m_session, nullptr).apply(*this);
    // Captions may overwrite the window title, so the branded title is restored once it exists.
    if (!m_title.isEmpty())
        setWindowTitle(m_title);
}

void ProgramMainWindow::ctrlF1Execute()
{
    TFrmLanguageEdit editor(this);
    editor.setSection(objectName());
    m_session->runModal(editor);
    // Captions are re-applied so the editor's changes show at once.
    ApplyCaptions();
}

void ProgramMainWindow::useSkin(bool on)
{
    applySkin(*qApp, on);
    // The saved setting makes the next start re-check the box.
    m_session->WriteClientSetting(QStringLiteral("ClientSkin"), on ? QStringLiteral("true") : QStringLiteral("false"));
}

// ---- end ---------------------------------------------------------------------------------------

void ProgramMainWindow::Shutdown()
{
    // m_ending is set before close(), so closeEvent skips the 0007 confirmation.
    m_ending = true;
    m_timer1->stop();
    releaseDevices();
    emit ended();
    close();
}

void ProgramMainWindow::releaseDevices()
{
    m_connection->release(cardReaderSeams().closeCardReader);
}

void ProgramMainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_ending) {
        // When the user declines, the close event is ignored and the window stays open.
        if (!m_session->ShowMessageCode(QStringLiteral("0007"), true)) {
            event->ignore();
            return;
        }
        beforeClose();
        m_ending = true;
        m_timer1->stop();
        emit ended();
    }
    releaseDevices();
    event->accept();
}

void ProgramMainWindow::changeEvent(QEvent* event)
{
    // Any state change that leaves the window neither maximised, minimised nor full-screen while
    // visible is turned back into maximised.
    QMainWindow::changeEvent(event);
    // Only minimising is allowed besides.
    if (event->type() == QEvent::WindowStateChange && isVisible()
        && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        setWindowState(windowState() | Qt::WindowMaximized);
}

} // namespace kv
