/*
 * Shows that a blocking server call is still waiting. The owner calls keepWaiting repeatedly with
 * the time waited so far. It sets a busy cursor at once, opens TFrmServerWait after windowAfter,
 * reveals the disconnect button after disconnectAfter, and returns false once that button was
 * clicked. waitEnded removes the window and cursor, and the destructor calls it too. Because the
 * call blocks the event loop, the window is painted by hand-run event processing.
 */
#include "framework/connection/ServerWait.h"

#include "framework/widgets/NamedWidget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

namespace {

// Paints the window and takes its input; timers and sockets wait until the call has returned.
void serveWaitWindow()
{
    // Input is still processed, which is how a click on the disconnect button reaches
    // m_disconnectAsked during the call.
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
}

} // namespace

TFrmServerWait::TFrmServerWait(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_waited(named(new QLabel(this), "lblWaited"))
    , m_disconnect(namedButton("btnDisconnect", QStringLiteral("断开"), this))
{
    setObjectName(QStringLiteral("FrmServerWait"));
    setWindowTitle(QStringLiteral("请稍候"));
    // Application-modal, so no other window takes input while the call waits.
    setWindowModality(Qt::ApplicationModal);
    auto* text = named(new QLabel(QStringLiteral("正在等待服务器..."), this), "lblWaiting");
    QFont large = text->font();
    large.setPointSizeF(large.pointSizeF() * 1.2);
    text->setFont(large);
    m_disconnect->hide();
    m_disconnect->setToolTip(QStringLiteral("不再等待：断开与服务器的连接，服务器将撤销本次未完成的操作"));
    // The click only sets a flag; keepWaiting reports it on its next call, and the call itself is
    // not interrupted here.
    connect(m_disconnect, &QPushButton::clicked, this, [this] { m_disconnectAsked = true; });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_disconnect);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 14);
    layout->addWidget(text);
    layout->addWidget(m_waited);
    layout->addLayout(buttons);
    setMinimumWidth(300);
}

void TFrmServerWait::showWaited(std::chrono::milliseconds waited, bool offerDisconnect)
{
    // The count is whole seconds, truncated, so 2999 ms shows as 2.
    m_waited->setText(QStringLiteral("已等待 %1 秒").arg(waited.count() / 1000));
    // Once shown, the button stays shown; a later call with false does not hide it.
    if (offerDisconnect && m_disconnect->isHidden())
        m_disconnect->show();
}

ServerWaitIndicator::ServerWaitIndicator(Timing timing, QObject* parent)
    : QObject(parent)
    , m_timing(timing)
{
}

ServerWaitIndicator::~ServerWaitIndicator()
{
    waitEnded();
}

bool ServerWaitIndicator::keepWaiting(std::chrono::milliseconds waited)
{
    // The cursor is pushed once per wait, and waitEnded pops it once, keeping the override stack
    // balanced.
    if (!m_busyCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_busyCursor = true;
    }
    if (waited < m_timing.windowAfter)
        return true;
    if (!m_window) {
        // The window's parent is whichever window is active at this moment, which may be none.
        m_window = new TFrmServerWait(QApplication::activeWindow());
        m_window->showWaited(waited, false);
        m_window->show();
        serveWaitWindow();
        emit windowShown(m_window);
    }
    const bool offer = waited >= m_timing.disconnectAfter;
    m_window->showWaited(waited, offer);
    // disconnectOffered is emitted once per wait, because m_offered is reset only in waitEnded.
    if (offer && !m_offered) {
        m_offered = true;
        serveWaitWindow();
        emit disconnectOffered(m_window);
    }
    serveWaitWindow();
    return !(m_window && m_window->disconnectAsked());
}

void ServerWaitIndicator::waitEnded()
{
    if (m_window) {
        m_window->hide();
        delete m_window.data();
    }
    // Resetting these flags lets the next wait start from the cursor-only stage again.
    m_offered = false;
    if (m_busyCursor) {
        QApplication::restoreOverrideCursor();
        m_busyCursor = false;
    }
}

} // namespace kv
