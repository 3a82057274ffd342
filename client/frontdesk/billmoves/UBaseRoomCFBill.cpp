/*
 * Splits rooms off a bill into a new bill. ListBox1 holds the rooms that stay and ListBox2 the
 * rooms that leave. prepare() writes the title and fills ListBox1 with the splittable rooms from
 * BillMoves. The arrow buttons and double-clicks move the current item between the two lists. On
 * OK, confirm() passes the texts of ListBox2 to BillMoves::split and closes only when it reports
 * Done.
 */
#include "frontdesk/billmoves/UBaseRoomCFBill.h"

#include "framework/widgets/DialogButtons.h"
#include "frontdesk/billmoves/DialogParts.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace kv::frontdesk {

namespace {

// takeItem returns null for an empty list or when no row is current (row -1), so nothing moves
// then. Otherwise the taken item goes to the end of the other list, which then owns it.
void moveCurrent(QListWidget& from, QListWidget& to)
{
    if (QListWidgetItem* item = from.takeItem(from.currentRow()))
        to.addItem(item);
}

} // namespace

TFrmBaseRoomCFBill::TFrmBaseRoomCFBill(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_moves(session, dm)
{
    setObjectName(QStringLiteral("FrmBaseRoomCFBill"));
    setWindowTitle(QStringLiteral("拆分账单"));
    m_title = billTitle(this);
    ListBox1 = named(new QListWidget(this), "ListBox1");
    ListBox2 = named(new QListWidget(this), "ListBox2");
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TFrmBaseRoomCFBill::splitOff);
    connect(ListBox2, &QListWidget::itemDoubleClicked, this, &TFrmBaseRoomCFBill::keep);
    QPushButton* right = namedButton("btnRight", QStringLiteral(">"), this);
    QPushButton* left = namedButton("btnLeft", QStringLiteral("<"), this);
    connect(right, &QPushButton::clicked, this, &TFrmBaseRoomCFBill::splitOff);
    connect(left, &QPushButton::clicked, this, &TFrmBaseRoomCFBill::keep);
    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(right);
    arrows->addWidget(left);
    arrows->addStretch();

    auto* lists = new QGridLayout;
    lists->addWidget(named(new QLabel(QStringLiteral("留在本单的房台"), this), "Label1"), 0, 0);
    lists->addWidget(named(new QLabel(QStringLiteral("拆分到新单的房台"), this), "Label2"), 0, 2);
    lists->addWidget(ListBox1, 1, 0);
    lists->addLayout(arrows, 1, 1);
    lists->addWidget(ListBox2, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addLayout(lists, 1);
    // OK is routed to confirm(), which closes the dialog itself on success.
    layout->addLayout(DialogButtons(*this, [this] { confirm(); }, okText(QStringLiteral("拆分"))).row());
    resize(520, 360);
}

bool TFrmBaseRoomCFBill::prepare()
{
    m_title->setText(QStringLiteral("拆分 %1 的账单 %2").arg(m_moves.mainRoom(BillNo), BillNo));
    ListBox1->addItems(m_moves.splittableRooms(BillNo));
    // Making the first room current lets ">" work without a click. On an empty list there is
    // nothing to select.
    ListBox1->setCurrentRow(0);
    return true;
}

void TFrmBaseRoomCFBill::splitOff()
{
    moveCurrent(*ListBox1, *ListBox2);
}

void TFrmBaseRoomCFBill::keep()
{
    moveCurrent(*ListBox2, *ListBox1);
}

void TFrmBaseRoomCFBill::confirm()
{
    QStringList rooms;
    // The room codes are collected in the order shown on the right. An empty right list is still
    // passed to split.
    for (int row = 0; row < ListBox2->count(); ++row)
        rooms << ListBox2->item(row)->text();
    // Any outcome other than Done leaves the dialog open with both lists as they were and Saved
    // unset.
    if (m_moves.split(BillNo, rooms) != BillMoves::Outcome::Done)
        return;
    Saved = true;
    accept();
}

} // namespace kv::frontdesk
