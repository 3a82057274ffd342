/*
 * Member lookup dialog. FormShow resets bFound and starts a 10 ms one-shot timer, whose tick opens
 * the swipe dialog at once when CardInputMode is 0; F5 and the swipe button open it on demand. A
 * swiped card and a typed text both end in search(), which calls runLookup over the socket
 * connection and accepts the dialog with the found Aut_ID and row values. findMember wraps the
 * dialog and returns 0 when nothing was found.
 */
#include "members/UBaseVIPSearch.h"

#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "members/UBaseVIPCode.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace kv::members {

TFrmBaseVIPSearch::TFrmBaseVIPSearch(TCanYinPublic& session, TDM& dm, LookupSearch search, QWidget* parent)
    : InputBoxDialog(session, parent)
    , m_dm(dm)
    , m_search(std::move(search))
{
    setObjectName(QStringLiteral("FrmBaseVIPSearch"));
    // An empty title or prompt in the LookupSearch falls back to the member-lookup wording.
    setWindowTitle(m_search.title.isEmpty() ? QStringLiteral("查找会员") : m_search.title);
    setEnterAsShortcut(m_search.enterAsShortcut);
    auto* prompt = named(new QLabel(m_search.prompt.isEmpty() ? QStringLiteral("请输入会员卡号或手机号后按回车，按F5刷卡:")
                                                              : m_search.prompt,
                                    this),
                         "Label1");
    QFont large = Edit1->font();
    large.setPointSize(large.pointSize() * 2);
    // Edit1 uses twice the dialog font's point size.
    Edit1->setFont(large);
    Edit1->setMinimumWidth(320);
    const DialogButtons buttons(*this, [this] { F5Execute(); }, {"btnSwipe", QStringLiteral("刷卡(F5)")});
    auto* f5 = new QAction(this);
    f5->setObjectName(QStringLiteral("actSwipe"));
    f5->setShortcut(QKeySequence(Qt::Key_F5));
    connect(f5, &QAction::triggered, this, &TFrmBaseVIPSearch::F5Execute);
    addAction(f5);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(Edit1);
    layout->addLayout(buttons.row());

    // The swipe starts from this timer 10 ms after FormShow, not inside FormShow itself.
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, &TFrmBaseVIPSearch::Timer1Timer);
}

void TFrmBaseVIPSearch::FormShow()
{
    InputBoxDialog::FormShow();
    // Reset on every show, so a reused dialog does not report an earlier find.
    bFound = false;
    Timer1->start();
}

void TFrmBaseVIPSearch::Timer1Timer()
{
    Timer1->stop();
    if (m_session.CardInputMode == 0)
        F5Execute();
}

void TFrmBaseVIPSearch::F5Execute()
{
    // Without a card text nothing is searched and the dialog stays open.
    const std::optional<QString> card = swipeCard(m_session, this, m_search.enterAsShortcut);
    if (card)
        search(*card, true, true);
}

// Only Found stores results and accepts; Refused shows its message code; every other result just
// clears the box. closeOnFailure is true for swipes, so a failed swipe rejects the dialog, while a
// typed text leaves it open.
void TFrmBaseVIPSearch::search(const QString& text, bool byCard, bool closeOnFailure)
{
    const LookupResult result = runLookup(m_dm.SocketCon(), m_search, text, byCard);
    if (result.kind == LookupResult::Kind::Found) {
        FoundAut_ID = result.autId;
        FoundValues = result.values;
        bFound = true;
        accept();
        return;
    }
    if (result.kind == LookupResult::Kind::Refused)
        m_session.ShowMessageCode(result.refusalCode);
    Edit1->clear();
    if (closeOnFailure)
        reject();
}

qint64 findMember(TCanYinPublic& session, TDM& dm, QWidget* parent)
{
    TFrmBaseVIPSearch dialog(session, dm, LookupSearch::members(), parent);
    session.runModal(dialog);
    // FoundAut_ID is read only when bFound is set.
    return dialog.bFound ? dialog.FoundAut_ID : 0;
}

} // namespace kv::members
