/*
 * Runs MemberCalculation behind a progress window. calculate builds it on the data module's
 * connection with the session's rules and clock, and its stepStarted and progressed callbacks
 * update the step label and the bar. m_running refuses a second run and blocks closing while one
 * is under way. With bAutoRun set, the run starts from a single-shot timer after the window is
 * shown.
 */
#include "members/UBaseVIPCalc.h"

#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "members/MemberCaptions.h"
#include "members/MemberCalculation.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kv::members {

namespace {

QString stepText(MemberCalculation::Step step)
{
    switch (step) {
    case MemberCalculation::Step::BillPoints: return QStringLiteral("计算会员消费积分");
    case MemberCalculation::Step::Expiry: return QStringLiteral("停用过期会员卡");
    case MemberCalculation::Step::UsedUpCards: return QStringLiteral("停用次数用完的计次卡");
    case MemberCalculation::Step::Upgrades: return QStringLiteral("会员卡积分升级");
    case MemberCalculation::Step::TopUpOwners: return QStringLiteral("核对充值单的会员");
    case MemberCalculation::Step::Referrals: return QStringLiteral("计算介绍会员积分");
    }
    // A step outside the switch gets an empty text.
    return {};
}

// Paints the progress without taking clicks or keys in the middle of a step.
void showProgress()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

TFrmBaseVIPCalc::TFrmBaseVIPCalc(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("FrmBaseVIPCalc"));
    setWindowTitle(QStringLiteral("会员数据计算"));
    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setSingleShot(true);
    // A single shot after 10 ms, so calculate starts from the modal loop once FormShow has
    // returned, not from inside it.
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, &TFrmBaseVIPCalc::calculate);

    auto* hint = named(new QLabel(QStringLiteral("计算会员消费积分、停用过期和次数用完的会员卡、按积分升级会员卡、"
                                                 "计算介绍会员积分。"),
                                  this),
                       "Label1");
    hint->setWordWrap(true);
    m_stepText = new QLabel(this);
    bsSkinGauge1 = named(new QProgressBar(this), "bsSkinGauge1");
    bsSkinGauge1->setValue(0);
    // OK runs the same calculate as the timer.
    const DialogButtons buttons(*this, [this] { calculate(); }, okText(QStringLiteral("开始计算")));
    m_ok = buttons.ok();
    m_close = buttons.close();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(m_stepText);
    layout->addWidget(bsSkinGauge1);
    layout->addStretch();
    layout->addLayout(buttons.row());
    resize(440, 200);
}

void TFrmBaseVIPCalc::FormShow()
{
    ensureBuiltInCaptions(m_session, *this);
    TFrmBase::FormShow();
    if (bAutoRun)
        Timer1->start();
}

void TFrmBaseVIPCalc::reject()
{
    // A step in the middle of a transaction is finished first.
    if (!m_running)
        TFrmBase::reject();
}

void TFrmBaseVIPCalc::calculate()
{
    if (m_running)
        return;
    m_running = true;
    m_ok->setEnabled(false);
    m_close->setEnabled(false);
    MemberCalculation calculation(m_dm.SocketCon(), CalculationRules::fromSession(m_session), [this] { return m_session.now(); });
    calculation.stepStarted = [this](MemberCalculation::Step step, int rows) {
        // The step's number is its enum value shown over StepCount, so the enum's values decide
        // what the label reads.
        m_stepText->setText(QStringLiteral("%1/%2  %3").arg(int(step)).arg(MemberCalculation::StepCount).arg(stepText(step)));
        // A step with no rows gets the range 0 to 1; a 0 to 0 range would make QProgressBar show a
        // busy indicator instead.
        bsSkinGauge1->setRange(0, std::max(rows, 1));
        bsSkinGauge1->setValue(0);
        showProgress();
    };
    calculation.progressed = [this](int done) {
        bsSkinGauge1->setValue(done);
        showProgress();
    };
    try {
        calculation.run();
    } catch (...) {
        // m_running is cleared before TFrmBase::reject so the window can close. In auto mode it
        // closes, then the exception goes on to the caller. In manual mode the buttons come back
        // for another try.
        m_running = false;
        m_ok->setEnabled(true);
        m_close->setEnabled(true);
        if (bAutoRun)
            TFrmBase::reject();
        throw;
    }
    // On success the buttons stay disabled, since accept closes the window.
    m_running = false;
    accept();
}

} // namespace kv::members
