/*
 * Shows a room's consumption lines and moves either the current line or all of them to another
 * room's bill. prepare opens the bill for BillNo and must succeed before the buttons are used.
 * Both buttons run the target dialog modally and pass its choice to ConsumptionBill. The memo
 * label follows the current line, and closing the dialog saves the grid's column settings.
 */
#include "frontdesk/billmoves/UBaseRoomBillChange.h"

#include "framework/widgets/DataLabel.h"
#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "frontdesk/billmoves/SettingsGrid.h"
#include "frontdesk/consumption/UBaseRoomXFZD.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kv::frontdesk {

namespace {

// The money flags and footer are set by position; index 3 is YPrice and index 6 is Total, so
// reordering the list requires changing these indexes too.
QList<DataGridColumn> lineColumns()
{
    QList<DataGridColumn> columns{{QStringLiteral("G_ID"), QStringLiteral("编号"), 70},
                                  {QStringLiteral("G_Name"), QStringLiteral("消费项目"), 150},
                                  {QStringLiteral("G_Unit"), QStringLiteral("单位"), 50},
                                  {QStringLiteral("YPrice"), QStringLiteral("单价"), 70},
                                  {QStringLiteral("Amount"), QStringLiteral("数量"), 60},
                                  {QStringLiteral("Discount"), QStringLiteral("折扣"), 50},
                                  {QStringLiteral("Total"), QStringLiteral("金额"), 80},
                                  {QStringLiteral("EName"), QStringLiteral("技师"), 70},
                                  {QStringLiteral("OpenUser"), QStringLiteral("操作员"), 70}};
    columns[3].money = true;
    columns[6].money = true;
    columns[6].footer = FooterKind::Sum;
    return columns;
}

} // namespace

TFrmBaseRoomBillChange::TFrmBaseRoomBillChange(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_bill(session, dm)
{
    setObjectName(QStringLiteral("FrmBaseRoomBillChange"));
    setWindowTitle(QStringLiteral("转单"));
    m_grid = new SettingsGrid(session, "DBGridEh1", objectName(), this);
    m_grid->setColumns(lineColumns());
    m_grid->setDataset(&m_bill.lines());
    m_memo = named(new DataLabel(this), "lblDMemo");
    // Every scroll of the lines updates the memo, so it always shows the current line's note.
    connect(&m_bill.lines(), &ClientDataset::afterScroll, this, &TFrmBaseRoomBillChange::showMemo);

    DialogButtons buttons(*this, [this] { moveCurrentLine(); }, okText(QStringLiteral("单项转单")));
    QPushButton* whole = namedButton("sbtGath", QStringLiteral("整单转单"), this);
    connect(whole, &QPushButton::clicked, this, &TFrmBaseRoomBillChange::moveWholeRoom);
    buttons.addBeforeClose(whole);
    buttons.addLeft(named(new QLabel(QStringLiteral("备注:"), this), "Label1"));
    buttons.addLeft(m_memo, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons.row());
    resize(760, 420);
}

// Shows 9171 and returns false when the bill cannot be opened. Grid settings are applied only
// after the dataset is open.
bool TFrmBaseRoomBillChange::prepare()
{
    if (!m_bill.open(BillNo)) {
        m_session.ShowMessageCode(QStringLiteral("9171"));
        return false;
    }
    m_grid->applySettings();
    showMemo();
    return true;
}

void TFrmBaseRoomBillChange::showMemo()
{
    const ClientDataset& lines = m_bill.lines();
    m_memo->setText(lines.isOpen() && !lines.isEmpty() ? lines.field(QStringLiteral("DMemo")).asString() : QString());
}

void TFrmBaseRoomBillChange::moveCurrentLine()
{
    // Lines the bill does not allow to be moved open no dialog.
    if (!m_bill.canMove())
        return;
    TFrmBaseRoomXFZD dialog(m_session, m_bill, this);
    dialog.RoomID = m_bill.roomId();
    dialog.BillNo = BillNo;
    m_session.runModal(dialog);
    // Only a saved dialog moves the line, with the target and amount chosen in it.
    if (dialog.Saved)
        m_bill.moveLine(dialog.Target, dialog.MoveAmount);
}

void TFrmBaseRoomBillChange::moveWholeRoom()
{
    // With no lines the dialog is not opened.
    if (m_bill.lines().isEmpty())
        return;
    TFrmBaseRoomXFZD dialog(m_session, m_bill, this);
    dialog.WholeRoom = true;
    dialog.RoomID = m_bill.roomId();
    dialog.BillNo = BillNo;
    m_session.runModal(dialog);
    if (dialog.Saved)
        m_bill.moveAllLines(dialog.Target);
}

// Saves the columns before the base closes the dialog.
void TFrmBaseRoomBillChange::done(int result)
{
    m_grid->saveSettings();
    TFrmBase::done(result);
}

} // namespace kv::frontdesk
