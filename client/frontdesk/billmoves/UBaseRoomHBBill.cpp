/*
 * Merges another open bill into this one. ListBox1 shows this bill's room rows, ListBox2 the
 * candidate bills, and ListBox3 the room rows of the chosen candidate. m_candidates is kept
 * parallel to the rows of ListBox2, and both candidateChosen() and confirm() rely on that. OK or a
 * double-click on a candidate calls confirm(), which passes the candidate to BillMoves::merge.
 */
#include "frontdesk/billmoves/UBaseRoomHBBill.h"

#include "framework/widgets/DialogButtons.h"
#include "frontdesk/billmoves/DialogParts.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace kv::frontdesk {

TFrmBaseRoomHBBill::TFrmBaseRoomHBBill(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_moves(session, dm)
{
    setObjectName(QStringLiteral("FrmBaseRoomHBBill"));
    setWindowTitle(QStringLiteral("合并账单"));
    m_title = billTitle(this);
    ListBox1 = named(new QListWidget(this), "ListBox1");
    ListBox2 = named(new QListWidget(this), "ListBox2");
    ListBox3 = named(new QListWidget(this), "ListBox3");
    // Each change of the chosen candidate refills ListBox3 from the server.
    connect(ListBox2, &QListWidget::currentRowChanged, this, &TFrmBaseRoomHBBill::candidateChosen);
    connect(ListBox2, &QListWidget::itemDoubleClicked, this, &TFrmBaseRoomHBBill::confirm);

    auto* lists = new QGridLayout;
    lists->addWidget(named(new QLabel(QStringLiteral("本单房台"), this), "Label1"), 0, 0);
    lists->addWidget(named(new QLabel(QStringLiteral("可合并的账单"), this), "Label2"), 0, 1);
    lists->addWidget(named(new QLabel(QStringLiteral("该账单的房台"), this), "Label3"), 0, 2);
    lists->addWidget(ListBox1, 1, 0);
    lists->addWidget(ListBox2, 1, 1);
    lists->addWidget(ListBox3, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addLayout(lists, 1);
    layout->addLayout(DialogButtons(*this, [this] { confirm(); }, okText(QStringLiteral("合并"))).row());
    resize(620, 360);
}

bool TFrmBaseRoomHBBill::prepare()
{
    m_title->setText(QStringLiteral("合并到 %1 的账单 %2").arg(m_moves.mainRoom(BillNo), BillNo));
    ListBox1->addItems(m_moves.roomRows(BillNo));
    // Candidates and list rows are filled in the same order, so a row of ListBox2 indexes
    // m_candidates directly. Filling or sorting one without the other breaks the mapping.
    m_candidates = m_moves.mergeCandidates(BillNo);
    for (const OpenBillEntry& bill : std::as_const(m_candidates))
        ListBox2->addItem(QStringLiteral("%1  (%2)").arg(bill.roomId, bill.billNo));
    if (!m_candidates.isEmpty())
        ListBox2->setCurrentRow(0);
    return true;
}

void TFrmBaseRoomHBBill::candidateChosen()
{
    ListBox3->clear();
    const int chosen = ListBox2->currentRow();
    // The row is -1 when the list is empty or has no current row; ListBox3 then stays cleared.
    if (chosen >= 0 && chosen < m_candidates.size())
        ListBox3->addItems(m_moves.roomRows(m_candidates.at(chosen).billNo));
}

void TFrmBaseRoomHBBill::confirm()
{
    const int chosen = ListBox2->currentRow();
    // With no candidate chosen, OK does nothing.
    if (chosen < 0 || chosen >= m_candidates.size())
        return;
    // The whole chosen entry is passed together with this tile's RoomID. On any outcome other than
    // Done the dialog stays open.
    if (m_moves.merge(BillNo, RoomID, m_candidates.at(chosen)) != BillMoves::Outcome::Done)
        return;
    Saved = true;
    accept();
}

} // namespace kv::frontdesk
