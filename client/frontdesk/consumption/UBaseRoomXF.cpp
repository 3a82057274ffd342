/*
 * Builds the consumption window around a ConsumptionBill: a header of bill labels, a line grid
 * bound to the bill's lines, a right-click menu and a command bar whose keys call the bill's
 * operations. prepare opens the bill before the window is used. FormShow fills the header and
 * applies the grid settings stored under the form's object name, and done stores them back. Save
 * goes through saveAndReport and closes only on Saved, and Esc with pending changes asks first. A
 * move runs the move dialog, then lets the bill move and save.
 */
#include "frontdesk/consumption/UBaseRoomXF.h"

#include "framework/widgets/DataLabel.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/grids/DataGrid.h"
#include "framework/grids/GridMenus.h"
#include "frontdesk/BillLineColors.h"
#include "frontdesk/CommandBar.h"
#include "frontdesk/consumption/UBaseRoomXFZD.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace kv {

namespace {

// Only the amount of a line not saved yet is typed into the grid; saved lines are corrected by
// returns.
QList<DataGridColumn> lineColumns()
{
    QList<DataGridColumn> columns = {{QStringLiteral("G_ID"), QStringLiteral("编号"), 60},
                                     {QStringLiteral("G_Name"), QStringLiteral("消费项目"), 150},
                                     {QStringLiteral("G_Unit"), QStringLiteral("单位"), 45},
                                     {QStringLiteral("YPrice"), QStringLiteral("单价"), 65},
                                     {QStringLiteral("Amount"), QStringLiteral("数量"), 55},
                                     {QStringLiteral("Discount"), QStringLiteral("折扣"), 50},
                                     {QStringLiteral("Total"), QStringLiteral("金额"), 70},
                                     {QStringLiteral("EName"), QStringLiteral("技师"), 70},
                                     {QStringLiteral("UseTime"), QStringLiteral("时长(分)"), 60},
                                     {QStringLiteral("BeginDate"), QStringLiteral("上钟时间"), 85},
                                     {QStringLiteral("EndDate"), QStringLiteral("下钟时间"), 85},
                                     {QStringLiteral("TotalTime"), QStringLiteral("已用(分)"), 60},
                                     {QStringLiteral("OpenUser"), QStringLiteral("操作员"), 70},
                                     {QStringLiteral("DMemo"), QStringLiteral("备注"), 120}};
    // Every column but Amount is read-only; together with setRowEditable this means only the
    // amount of an unsaved row can be typed into.
    for (DataGridColumn& column : columns) {
        column.readOnly = column.field != QLatin1String("Amount");
        // BeginDate and EndDate end in Date and show as month-day hour:minute.
        if (column.field.endsWith(QLatin1String("Date")))
            column.dateFormat = QStringLiteral("MM-dd HH:mm");
    }
    return columns;
}

} // namespace

TFrmBaseRoomXF::TFrmBaseRoomXF(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_bill(session, dm)
{
    // The object name is the key under which FormShow, done and editColumns apply and store the
    // grid's column settings, so a different name would no longer find the settings stored under
    // this one.
    setObjectName(QStringLiteral("FrmBaseRoomXF"));
    setWindowTitle(QStringLiteral("消费"));
    m_billNo = named(new DataLabel(this), "BNo");
    m_room = named(new DataLabel(this), "R_ID");
    m_beginDate = named(new DataLabel(this), "XFBeginDate");
    m_persons = named(new DataLabel(this), "XFMnum");
    QFont big = m_room->font();
    big.setPointSize(12);
    big.setBold(true);
    m_room->setFont(big);
    auto* header = new QHBoxLayout;
    const std::pair<const char*, QString> captions[] = {{"Label1", QStringLiteral("手牌(房号):")},
                                                        {"Label2", QStringLiteral("单号:")},
                                                        {"Label3", QStringLiteral("开单时间:")},
                                                        {"Label4", QStringLiteral("人数:")}};
    // values is paired with captions by index, so both arrays must keep the same order and the
    // loop's count of 4.
    DataLabel* const values[] = {m_room, m_billNo, m_beginDate, m_persons};
    for (int i = 0; i < 4; ++i) {
        header->addWidget(named(new QLabel(captions[i].second, this), captions[i].first));
        header->addWidget(values[i]);
        header->addSpacing(24);
    }
    header->addStretch();

    m_grid = named(new DataGrid(this), "Grid");
    m_grid->setColumns(lineColumns());
    m_grid->setCellEditing(true);
    // A row with a null Aut_ID is a line not stored yet; only such rows open for editing, so
    // stored lines change through returns and moves instead.
    m_grid->setRowEditable([](const RowView& line) { return line.field(QStringLiteral("Aut_ID")).isNull(); });
    m_grid->setRowColors(billLineColors);
    // Each typed cell goes through the bill before it is accepted, which refuses an empty text or
    // a line total that no Money can hold.
    m_grid->setCellCheck([this](int row, const QString& field, const QString& text) {
        return m_bill.acceptsLineValue(row, field, text);
    });
    // The grid shows and edits the bill's own lines dataset, the one whose current line the bill's
    // operations act on.
    m_grid->setDataset(&m_bill.lines());
    m_lineMenu = named(new QMenu(this), "PM");
    QAction* amount = m_lineMenu->addAction(QStringLiteral("输入数量"));
    amount->setObjectName(QStringLiteral("PMAmount"));
    QAction* stop = m_lineMenu->addAction(QStringLiteral("下钟"));
    stop->setObjectName(QStringLiteral("PMStop"));
    connect(amount, &QAction::triggered, this, [this] { m_bill.enterAmount(); });
    connect(stop, &QAction::triggered, this, [this] { m_bill.stopService(); });
    popUpOnRightClick(*m_grid, *m_lineMenu);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildToolbar());
    layout->addLayout(header);
    layout->addWidget(m_grid, 1);
    resize(1060, 600);
}

QWidget* TFrmBaseRoomXF::buildToolbar()
{
    return makeCommandBar(*this, {
        {"sptOK", QStringLiteral("保存(F4)"), [this] { save(); }, Qt::Key_F4},
        {"sptNew", QStringLiteral("点单(F5)"), [this] { m_bill.addGoods(); }, Qt::Key_F5},
        {"sptDelete", QStringLiteral("删除(F6)"), [this] { m_bill.deleteUnsavedLine(); }, Qt::Key_F6},
        {"sbtEmp", QStringLiteral("技师(F7)"), [this] { m_bill.assignTechnician(); }, Qt::Key_F7},
        {"sbtCS", QStringLiteral("上钟(F8)"), [this] { m_bill.startService(); }, Qt::Key_F8},
        {"sbtZD", QStringLiteral("转单(F9)"), [this] { moveLine(); }, Qt::Key_F9},
        {"sbtZS", QStringLiteral("赠送(F10)"), [this] { m_bill.giveAway(); }, Qt::Key_F10},
        {"sbtTui", QStringLiteral("退单(F11)"), [this] { m_bill.returnLine(); }, Qt::Key_F11},
        {"sptEdit", QStringLiteral("打印"), [this] { print(); }},
        {"sbtField", QStringLiteral("列设置"), [this] { editColumns(); }},
        {"sptClose", QStringLiteral("关闭(Esc)"), [this] { reject(); }},
    });
}

bool TFrmBaseRoomXF::prepare()
{
    // BillNo is the bill the window was opened for; if it is settled or unknown by now, 9171 is
    // shown and prepare returns false.
    if (m_bill.open(BillNo))
        return true;
    m_session.ShowMessageCode(QStringLiteral("9171"));
    return false;
}

void TFrmBaseRoomXF::FormShow()
{
    TFrmBase::FormShow();
    // The header is filled after the base FormShow, from the header dataset that open read in
    // prepare.
    showHeader();
    m_session.ApplyGridSettings(*m_grid, objectName());
}

void TFrmBaseRoomXF::done(int result)
{
    // Settings are stored before the base done, so column changes are kept for any result passed
    // to done.
    m_session.SaveGridSettings(*m_grid, objectName());
    TFrmBase::done(result);
}

void TFrmBaseRoomXF::reject()
{
    // A busy cashier's orders are not lost to a stray Esc.
    if (m_bill.hasChanges() && !m_session.ShowMessageCode(QStringLiteral("9422"), true))
        return;
    TFrmBase::reject();
}

void TFrmBaseRoomXF::editColumns()
{
    // The grid is reapplied only when the editor reports the settings as saved, so a cancelled
    // edit leaves the grid as it was.
    if (m_session.EditGridColumns(objectName()))
        m_session.ApplyGridSettings(*m_grid, objectName());
}

void TFrmBaseRoomXF::showHeader()
{
    ClientDataset& header = m_bill.header();
    // Without a header row the labels keep their current text.
    if (header.isEmpty())
        return;
    m_billNo->setText(header.field(QStringLiteral("BNo")).asString());
    // A RoomID set by the caller wins; otherwise the label shows the bill's main room.
    m_room->setText(RoomID.isEmpty() ? m_bill.roomId() : RoomID);
    m_beginDate->setText(header.field(QStringLiteral("XFBeginDate")).asDateTime().toString(QStringLiteral("MM-dd HH:mm")));
    m_persons->setText(header.field(QStringLiteral("XFMnum")).asString());
}

void TFrmBaseRoomXF::save()
{
    // saveAndReport has already told the operator why a save failed. NothingToSave also ends here,
    // so F4 with no changes shows no 1029 and the window stays open.
    if (m_bill.saveAndReport() != ConsumptionBill::SaveOutcome::Saved)
        return;
    m_session.ShowMessageCode(QStringLiteral("1029"));
    accept();
}

void TFrmBaseRoomXF::moveLine()
{
    // canMove refuses lines whose amount or total is not above 0, such as returns and gifts, so no
    // dialog opens for them.
    if (!m_bill.canMove())
        return;
    TFrmBaseRoomXFZD dialog(m_session, m_bill, this);
    // The dialog gets the current line's own room, which can differ from the bill's main room;
    // WholeRoom stays false, so it asks for an amount of this line.
    dialog.RoomID = m_bill.lines().field(QStringLiteral("R_ID")).asString();
    dialog.BillNo = m_bill.billNo();
    m_session.runModal(dialog);
    // Target and MoveAmount are read only when the dialog's confirm passed all its checks and set
    // Saved.
    if (dialog.Saved)
        m_bill.moveLine(dialog.Target, dialog.MoveAmount);
}

void TFrmBaseRoomXF::print()
{
    m_bill.print(this);
}

} // namespace kv
