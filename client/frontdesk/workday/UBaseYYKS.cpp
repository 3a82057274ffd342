#include "frontdesk/workday/UBaseYYKS.h"

#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "ui/WaitCursor.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

TFrmBaseYYKS::TFrmBaseYYKS(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_start(session, dm)
{
    setObjectName(QStringLiteral("FrmBaseYYKS"));
    setWindowTitle(QStringLiteral("营业开始"));
    auto* note = named(new QLabel(QStringLiteral("营业开始将把所有技师设为空闲，取消已过期未安排的预订，"
                                                 "并把本店所有手牌(房号)设为空闲。请确认所有账单都已结账后再执行。"),
                                  this),
                       "Label1");
    note->setWordWrap(true);
    m_step = named(new QLabel(this), "Label2");
    m_gauge = named(new QProgressBar(this), "Gauge1");
    m_gauge->setRange(0, 1);
    m_gauge->setValue(0);
    const DialogButtons buttons(*this, [this] { ok(); }, okText(), {"btnCancel", QStringLiteral("取消")});
    connect(ctrlEnter(), &QAction::triggered, this, &TFrmBaseYYKS::ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addStretch();
    layout->addWidget(m_step);
    layout->addWidget(m_gauge);
    layout->addLayout(buttons.row());
    resize(420, 220);
}

void TFrmBaseYYKS::ok()
{
    WaitCursor busy;
    const QString steps[] = {QString(), QStringLiteral("正在重置技师状态..."), QStringLiteral("正在取消过期预订...")};
    const BusinessStart::Outcome outcome = m_start.run([this, &steps](int step, int done, int total) {
        m_step->setText(steps[step]);
        m_gauge->setRange(0, total);
        m_gauge->setValue(done);
        m_gauge->repaint();
    });
    if (outcome == BusinessStart::Outcome::BillOpen) {
        m_session.ShowMessageCode(QStringLiteral("2095"));
        return;
    }
    m_session.ShowMessageCode(QStringLiteral("2096"));
    accept();
}

} // namespace kv
