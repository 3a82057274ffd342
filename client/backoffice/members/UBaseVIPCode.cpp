/*
 * Implements the swipe dialog. Timer1 ticks every 500 ms from construction, blinking the prompt
 * and keeping the focus on the zero-width Edit1. When the workstation uses reader type 1 with an
 * open handle, each tick also reads the card once. A read or typed text ends the dialog through
 * take, which sets CardText and bSwiped, and swipeCard returns the text only when bSwiped is set.
 */
#include "members/UBaseVIPCode.h"

#include "devices/CardReader.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace kv::members {

TFrmBaseVIPCode::TFrmBaseVIPCode(TCanYinPublic& session, QWidget* parent)
    : InputBoxDialog(session, parent)
{
    setObjectName(QStringLiteral("FrmBaseVIPCode"));
    setWindowTitle(QStringLiteral("刷卡"));
    // The prompt's words are fixed; an unnamed label takes no caption from the caption file.
    Label1 = new QLabel(QStringLiteral("请刷卡"), this);
    QFont large = Label1->font();
    large.setPointSize(large.pointSize() * 3);
    large.setBold(true);
    Label1->setFont(large);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setMinimumSize(260, 90);
    // Zero width hides the box yet leaves it able to take keys from a wedge reader.
    Edit1->setFixedWidth(0);
    QPushButton* close = namedButton("btnClose", QStringLiteral("关闭"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Edit1);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);

    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TFrmBaseVIPCode::Timer1Timer);
    Timer1->start();
}

void TFrmBaseVIPCode::FormShow()
{
    InputBoxDialog::FormShow();
    // Cleared at each showing, so an earlier swipe does not stop the timer's work.
    bSwiped = false;
}

void TFrmBaseVIPCode::Timer1Timer()
{
    if (bSwiped)
        return;
    Label1->setVisible(!Label1->isVisible());
    Edit1->setFocus();
    // Without reader type 1 and a handle above 0, a tick only blinks and refocuses.
    if (m_session.CardReaderType != 1 || m_session.CardReaderHandle <= 0)
        return;
    Timer1->stop();
    const QString text = m_session.cardReader().readcard(m_session.CardReaderHandle, m_session.CardChipType,
                                                         CardOption1, CardOption2);
    // A read shorter than MinimumCardTextLength counts as no card: "" or "12" keeps waiting, while
    // "123" is taken.
    if (text.size() >= MinimumCardTextLength)
        take(text);
    else
        Timer1->start();
}

void TFrmBaseVIPCode::take(const QString& text)
{
    // Stopped so that no further tick reads the card once the dialog is accepted.
    Timer1->stop();
    CardText = text;
    bSwiped = true;
    accept();
}

std::optional<QString> swipeCard(TCanYinPublic& session, QWidget* parent, bool enterAsShortcut)
{
    TFrmBaseVIPCode dialog(session, parent);
    dialog.setEnterAsShortcut(enterAsShortcut);
    session.runModal(dialog);
    // A dialog closed without a card leaves bSwiped false, and the caller gets nullopt.
    if (!dialog.bSwiped)
        return std::nullopt;
    return dialog.CardText;
}

} // namespace kv::members
