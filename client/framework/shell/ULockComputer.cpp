/*
 * Builds an application-modal lock window: the picture from main.jpg, the operator's name in large
 * type, an unlock hint, and a status row of operator, company line and a clock ticking each
 * second. Showing it fills the caption and panels from the session, starts the clock and goes full
 * screen. Any reject first runs the login dialog in re-verify mode, and only an accepted login
 * stops the clock and closes the window.
 */
#include "framework/shell/ULockComputer.h"

#include "framework/widgets/DataLabel.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/StatusTexts.h"
#include "framework/operators/UBaseLogin.h"
#include "framework/session/UCanYinPublic.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

namespace {

// Builds a sunken, panel-framed label for the status row under the given object name.
DataLabel* panel(const char* name, QWidget* parent)
{
    auto* label = named(new DataLabel(parent), name);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    return label;
}

} // namespace

TFrmLockComputer::TFrmLockComputer(TCanYinPublic& session, TDM& dm, const QString& mainCaption, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_dm(dm)
    , m_mainCaption(mainCaption)
    , m_picture(named(new DataLabel(this), "Image1"))
    , m_userName(named(new DataLabel(this), "lblUser"))
    , m_operatorPanel(panel("StatusOperator", this))
    , m_infoPanel(panel("StatusInfo", this))
    , m_timePanel(panel("StatusTime", this))
    , m_timer(named(new QTimer(this), "Timer1"))
{
    setObjectName(QStringLiteral("FrmLockComputer"));
    setWindowTitle(QStringLiteral("系统锁定"));
    // Application modality blocks input to this program's other windows while the lock is up, but
    // not to other programs.
    setWindowModality(Qt::ApplicationModal);

    m_picture->setAlignment(Qt::AlignCenter);
    const QString picturePath = session.iniPath(QStringLiteral("main.jpg"));
    if (QFileInfo::exists(picturePath))
        m_picture->setPixmap(QPixmap(picturePath));

    auto* userLabel = named(new QLabel(QStringLiteral("当前操作员："), this), "Label1");
    auto* hint = named(new QLabel(QStringLiteral("系统已锁定，按 Esc 键输入编号和口令解锁"), this), "Label2");
    QFont large = m_userName->font();
    large.setPointSize(large.pointSize() + 6);
    // The static_cast gives the initializer list a single element type. It works because DataLabel
    // is used here as a QLabel.
    for (QLabel* label : {userLabel, static_cast<QLabel*>(m_userName), hint})
        label->setFont(large);

    auto* user = new QHBoxLayout;
    user->addStretch();
    user->addWidget(userLabel);
    user->addWidget(m_userName);
    user->addStretch();
    auto* status = new QHBoxLayout;
    status->addWidget(m_operatorPanel);
    status->addWidget(m_infoPanel, 1);
    status->addWidget(m_timePanel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_picture, 1);
    layout->addLayout(user);
    layout->addWidget(hint, 0, Qt::AlignHCenter);
    layout->addLayout(status);

    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &TFrmLockComputer::showTime);
}

bool TFrmLockComputer::hasPicture() const
{
    return !m_picture->pixmap().isNull();
}

void TFrmLockComputer::FormShow()
{
    TFrmBase::FormShow();
    setWindowTitle(windowTitle() + QStringLiteral("  ---->   ") + localCompanyLine(m_session));
    m_userName->setText(m_session.UserName);
    m_operatorPanel->setText(m_session.UserName);
    m_infoPanel->setText(localCompanyLine(m_session));
    // Shown once before the timer starts, so the time panel is not empty for the first second.
    showTime();
    m_timer->start();
    setWindowState(windowState() | Qt::WindowFullScreen);
}

void TFrmLockComputer::showTime()
{
    m_timePanel->setText(lockClockText(QDateTime::currentDateTime()));
}

bool TFrmLockComputer::reverifyOperator()
{
    TFrmBaseLogin login(m_session, m_dm, m_mainCaption, this);
    login.setReverify(true);
    // The dialog is parented to the lock window and runs modally over it; its Result alone decides
    // whether the lock opens.
    m_session.runModal(login);
    return login.Result();
}

void TFrmLockComputer::reject()
{
    // A failed or cancelled login returns without the base reject, so the window stays up and the
    // clock keeps running.
    if (!reverifyOperator())
        return;
    m_timer->stop();
    TFrmBase::reject();
}

} // namespace kv
