/*
 * The checkout window around a CheckoutBill. It builds the header labels, the bill's line, log and
 * room grids, the payment panel and the command buttons, and after each command it redraws
 * everything from the bill in showBill. Commands go to the bill first and the window only reflects
 * the result; a settled bill disables every control gathered in m_openOnly and shows the payment
 * panel instead. FormShow must pass RoomID and BillNo to the bill before it is shown. Grid column
 * settings are applied after loading and saved once when the window closes.
 */
#include "frontdesk/checkout/UBaseRoomGath.h"

#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/grids/DataGrid.h"
#include "framework/grids/EditorBounds.h"
#include "framework/grids/GridMenus.h"
#include "frontdesk/BillLineColors.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kv::frontdesk {

namespace {

// Builds a grid bound to one of the bill's datasets. The object name becomes part of the key its
// column settings are stored under.
DataGrid* grid(QWidget* parent, const char* name, ClientDataset& rows, const QList<DataGridColumn>& columns)
{
    auto* view = new DataGrid(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setColumns(columns);
    view->setDataset(&rows);
    return view;
}

QAction* menuAction(QMenu& menu, const char* name, const QString& caption)
{
    QAction* action = menu.addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

QPushButton* button(QWidget* parent, const QString& caption, const char* name)
{
    auto* pushButton = new QPushButton(caption, parent);
    pushButton->setObjectName(QString::fromLatin1(name));
    pushButton->setMinimumHeight(36);
    // No button takes the focus, so a click does not fire editingFinished on the amount box before
    // the command runs.
    pushButton->setFocusPolicy(Qt::NoFocus);
    return pushButton;
}

} // namespace

TFrmBaseRoomGath::TFrmBaseRoomGath(TCanYinPublic& session, TDM& dm, CheckoutDialogs dialogs, QWidget* parent)
    : TFrmBase(parent), m_session(session), m_bill(session, dm.SocketCon(), std::move(dialogs))
{
    setObjectName(QStringLiteral("FrmBaseRoomGath"));
    setWindowTitle(QStringLiteral("结账"));
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    QFont titleFont = m_title->font();
    // One and a half times the default size in integer arithmetic, so 9 points become 13.
    titleFont.setPointSize(titleFont.pointSize() * 3 / 2);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);
    roomTiles = new QWidget(this);
    roomTiles->setObjectName(QStringLiteral("RoomTiles"));
    auto* tiles = new QGridLayout(roomTiles);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setAlignment(Qt::AlignLeft);
    layout->addWidget(roomTiles);
    auto* header = new QWidget(this);
    buildHeader(header);
    layout->addWidget(header);

    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("bsSkinPageControl1"));
    auto* linePage = new QWidget(pages);
    linePage->setObjectName(QStringLiteral("bsSkinTabSheet1"));
    auto* linePageLayout = new QVBoxLayout(linePage);
    lines = grid(linePage, "DBGridLines", m_bill.TCDDetail,
                 {{QStringLiteral("G_Name"), QStringLiteral("项目名称"), 160},
                  {QStringLiteral("YPrice"), QStringLiteral("单价"), 80},
                  {QStringLiteral("Amount"), QStringLiteral("数量"), 70},
                  {QStringLiteral("Discount"), QStringLiteral("折扣"), 60},
                  {QStringLiteral("Total"), QStringLiteral("金额"), 90},
                  {QStringLiteral("EName"), QStringLiteral("技师"), 90},
                  {QStringLiteral("R_ID"), QStringLiteral("房间"), 70},
                  {QStringLiteral("DMemo"), QStringLiteral("备注"), 200}});
    lines->setRowColors(billLineColors);
    linePageLayout->addWidget(lines);
    // The payment panel sits under the lines and is visible only for a settled bill.
    paymentPanel = new QWidget(linePage);
    paymentPanel->setObjectName(QStringLiteral("paymentPanel"));
    auto* payment = new QGridLayout(paymentPanel);
    m_kindText = new QLabel(paymentPanel);
    payment->addWidget(new QLabel(QStringLiteral("结账方式:"), paymentPanel), 0, 0);
    payment->addWidget(m_kindText, 0, 1);
    const QList<QPair<const char*, QString>> paid = {
        {"QEID", QStringLiteral("签单工号:")},       {"QEName", QStringLiteral("签单经理:")},
        {"GathRemark", QStringLiteral("备注:")},     {"HotelID", QStringLiteral("酒店账号:")},
        {"CashTotal", QStringLiteral("现金:")},      {"TicketTotal", QStringLiteral("代金券:")},
        {"BankCardTotal", QStringLiteral("银行卡:")}, {"CriedCardTotal", QStringLiteral("储值卡:")}};
    // Eight settlement columns as caption and value pairs, four pairs a row. i / 4 gives rows 1
    // and 2 and (i % 4) * 2 the caption's column, so the fifth pair, CashTotal, starts row 2 at
    // column 0. Row 0 holds the kind and row 3 the change.
    for (int i = 0; i < paid.size(); ++i) {
        auto* value = new QLabel(paymentPanel);
        // m_values maps a TCDMaster column name to its label. showBill fills every entry, these
        // panel values together with the header's.
        m_values.insert(QString::fromLatin1(paid[i].first), value);
        payment->addWidget(new QLabel(paid[i].second, paymentPanel), 1 + i / 4, (i % 4) * 2);
        payment->addWidget(value, 1 + i / 4, (i % 4) * 2 + 1);
    }
    m_change = new QLabel(paymentPanel);
    m_change->setObjectName(QStringLiteral("lblChange"));
    payment->addWidget(new QLabel(QStringLiteral("找零:"), paymentPanel), 3, 0);
    payment->addWidget(m_change, 3, 1);
    linePageLayout->addWidget(paymentPanel);
    pages->addTab(linePage, QStringLiteral("消费明细"));
    logGrid = grid(pages, "DBGridLog", m_bill.TCDLog,
                   {{QStringLiteral("HappenTime"), QStringLiteral("时间"), 140}, {QStringLiteral("R_ID"), QStringLiteral("房间")},
                    {QStringLiteral("Operator"), QStringLiteral("操作员")}, {QStringLiteral("HLOG"), QStringLiteral("内容"), 400}});
    pages->addTab(logGrid, QStringLiteral("操作日志"));
    // The bill's rooms and its settled rooms keep column settings like the other grids; the
    // whole-bill checkout does not show their page.
    auto* roomPage = new QWidget(pages);
    roomPage->setObjectName(QStringLiteral("bsSkinTabSheet3"));
    const QList<DataGridColumn> roomColumns = {
        {QStringLiteral("R_ID"), QStringLiteral("房间")},         {QStringLiteral("XFMnum"), QStringLiteral("人数")},
        {QStringLiteral("Discount"), QStringLiteral("折扣")},     {QStringLiteral("XFTotal"), QStringLiteral("消费金额")},
        {QStringLiteral("Total"), QStringLiteral("应付金额")},    {QStringLiteral("GTotal"), QStringLiteral("应收金额")},
        {QStringLiteral("isFinish"), QStringLiteral("已结账")}};
    roomGrid = grid(roomPage, "DBGridRooms", m_bill.TCDMasterRoom, roomColumns);
    settledRoomGrid = grid(roomPage, "DBGridRooms1", m_bill.TCDMasterRoom1, roomColumns);
    auto* roomPageLayout = new QVBoxLayout(roomPage);
    roomPageLayout->addWidget(roomGrid);
    roomPageLayout->addWidget(settledRoomGrid);
    pages->setTabVisible(pages->addTab(roomPage, QStringLiteral("房间")), false);
    buildGridMenus();
    layout->addWidget(pages, 1);

    auto* buttons = new QWidget(this);
    buildButtons(buttons);
    layout->addWidget(buttons);
    resize(1000, 680);
}

TFrmBaseRoomGath::~TFrmBaseRoomGath()
{
    // The amount box loses the focus while the children are destroyed, after this window's part
    // is gone: its signal must not reach the window then.
    GTotalEdit->disconnect(this);
}

void TFrmBaseRoomGath::buildHeader(QWidget* area)
{
    auto* header = new QGridLayout(area);
    const QList<QPair<const char*, QString>> fields = {
        {"BNo", QStringLiteral("账单号:")},   {"R_ID", QStringLiteral("房间:")},      {"YJTotal", QStringLiteral("押金:")},
        {"XFTotal", QStringLiteral("消费金额:")}, {"Total", QStringLiteral("应付金额:")}, {"YHTotal", QStringLiteral("优惠金额:")},
        {"Discount", QStringLiteral("折扣:")}, {"P_VIP", QStringLiteral("会员卡号:")}, {"CName", QStringLiteral("会员姓名:")},
        {"CTel", QStringLiteral("电话:")},     {"VIPType", QStringLiteral("卡类型:")}};
    // Eleven fields at four a row fill rows 0 to 2. Row 3 is left for the card entry in columns 0
    // to 3 and the amount due in columns 4 to 7.
    for (int i = 0; i < fields.size(); ++i) {
        auto* value = new QLabel(area);
        value->setMinimumWidth(90);
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        m_values.insert(QString::fromLatin1(fields[i].first), value);
        header->addWidget(new QLabel(fields[i].second, area), i / 4, (i % 4) * 2);
        header->addWidget(value, i / 4, (i % 4) * 2 + 1);
    }
    auto* dueCaption = new QLabel(QStringLiteral("应收金额:"), area);
    GTotalEdit = new QLineEdit(area);
    GTotalEdit->setObjectName(QStringLiteral("GTotal"));
    GTotalEdit->setValidator(moneyValidator(GTotalEdit));
    QFont large = GTotalEdit->font();
    large.setPointSize(large.pointSize() * 2);
    large.setBold(true);
    GTotalEdit->setFont(large);
    dueCaption->setFont(large);
    GTotalEdit->setStyleSheet(QStringLiteral("color: #c00000;"));
    // Leaving the box or finishing the edit submits an overtyped amount through overtypeDue.
    connect(GTotalEdit, &QLineEdit::editingFinished, this, &TFrmBaseRoomGath::overtypeDue);
    header->addWidget(dueCaption, 3, 4);
    header->addWidget(GTotalEdit, 3, 5, 1, 3);
    m_settledMark = new QLabel(QStringLiteral("已结账"), area);
    m_settledMark->setObjectName(QStringLiteral("imgReadonly"));
    m_settledMark->setStyleSheet(QStringLiteral("color: #c00000; border: 3px solid #c00000; padding: 4px;"));
    m_settledMark->setFont(large);
    // The settled mark spans rows 0 and 1 in column 8, to the right of the header pairs, and only
    // setReadOnly shows it.
    header->addWidget(m_settledMark, 0, 8, 2, 1);

    edtNo = new QLineEdit(area);
    edtNo->setObjectName(QStringLiteral("edtNo"));
    edtNo->setPlaceholderText(QStringLiteral("会员卡号或手机号"));
    auto* lookup = button(area, QStringLiteral("会员"), "bsSkinSpeedButton1");
    auto* newMember = button(area, QStringLiteral("新会员"), "bsSkinSpeedButton2");
    auto* detach = button(area, QStringLiteral("取消会员"), "deleteVIP");
    connect(lookup, &QPushButton::clicked, this, [this] {
        m_bill.lookupOrShowMember();
        showBill();
    });
    // A new member is registered only; the cashier attaches the card afterwards.
    connect(newMember, &QPushButton::clicked, this, [this] { m_session.EditMember(-1, false); });
    connect(detach, &QPushButton::clicked, this, [this] {
        m_bill.detachCard();
        showBill();
    });
    auto* cardRow = new QHBoxLayout;
    cardRow->addWidget(new QLabel(QStringLiteral("刷卡/输入卡号:"), area));
    cardRow->addWidget(edtNo);
    cardRow->addWidget(lookup);
    cardRow->addWidget(newMember);
    cardRow->addWidget(detach);
    header->addLayout(cardRow, 3, 0, 1, 4);
    // These controls are disabled on a settled bill. The new member button stays enabled, since it
    // only registers a member and does not change the bill.
    m_openOnly << edtNo << lookup << detach << GTotalEdit;
}

void TFrmBaseRoomGath::buildButtons(QWidget* area)
{
    auto* row = new QHBoxLayout(area);
    // Each command is a button that never takes the focus. A key adds a window action that clicks
    // the button, so a shortcut takes exactly the click's path. openOnly puts the button on the
    // list that a settled bill disables.
    auto command = [&](const QString& caption, const char* name, QKeySequence key, auto slot, bool openOnly) {
        auto* pushButton = button(area, caption, name);
        // A click leaves the focus where it is: an amount due typed just before is checked once,
        // by the command itself, not first by the edit losing the focus.
        pushButton->setFocusPolicy(Qt::NoFocus);
        connect(pushButton, &QPushButton::clicked, this, slot);
        if (!key.isEmpty()) {
            auto* action = new QAction(this);
            action->setShortcut(key);
            connect(action, &QAction::triggered, pushButton, &QPushButton::click);
            addAction(action);
        }
        row->addWidget(pushButton);
        if (openOnly)
            m_openOnly << pushButton;
    };
    command(QStringLiteral("打折"), "sbtDiscount", {}, [this] { m_bill.changeBillDiscount(); showBill(); }, true);
    command(QStringLiteral("现金收款 F4"), "sptOK", QKeySequence(Qt::Key_F4), [this] { settle(SettlementKind::Cash); }, true);
    command(QStringLiteral("签单 F5"), "sbtQD", QKeySequence(Qt::Key_F5), [this] { settle(SettlementKind::SignOff); }, true);
    command(QStringLiteral("挂账 F6"), "sbtGZ", QKeySequence(Qt::Key_F6), [this] { settle(SettlementKind::MemberCredit); }, true);
    command(QStringLiteral("免单 F7"), "sbtMD", QKeySequence(Qt::Key_F7), [this] { settle(SettlementKind::Free); }, true);
    command(QStringLiteral("联合结账 F8"), "sbtLHJZ", QKeySequence(Qt::Key_F8), [this] { settle(SettlementKind::Joint); }, true);
    // Printing and closing stay enabled on a settled bill.
    command(QStringLiteral("打印"), "sptEdit", {}, [this] { m_bill.printReceipt(false, this); }, false);
    command(QStringLiteral("关闭"), "sptClose", {}, [this] { reject(); }, false);
    auto* voidAction = new QAction(this);
    voidAction->setObjectName(QStringLiteral("ctrlT"));
    voidAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    // Ctrl+T is not on the open-only list, so a bank payment can be voided on a settled bill too.
    connect(voidAction, &QAction::triggered, this, [this] {
        m_bill.voidBankPayment();
        showBill();
    });
    addAction(voidAction);
}

void TFrmBaseRoomGath::FormShow()
{
    TFrmBase::FormShow();
    // The bill must get the room and bill number before show, which recomputes and loads the bill
    // from them.
    m_bill.RoomID = RoomID;
    m_bill.BillNo = BillNo;
    m_bill.show();
    showBill();
    applyGridSettings();
}

QString TFrmBaseRoomGath::gridKey(const DataGrid& grid) const
{
    // The settled room grid uses the room grid's key, so both show the same columns and one
    // setting covers them.
    const DataGrid& owner = &grid == settledRoomGrid ? *roomGrid : grid;
    return objectName() + owner.objectName();
}

void TFrmBaseRoomGath::applyGridSettings()
{
    // After the bill is loaded, so that the first settings of a workstation record the fields' kinds.
    for (DataGrid* each : {lines, roomGrid, settledRoomGrid, logGrid})
        m_session.ApplyGridSettings(*each, gridKey(*each));
    m_gridSettingsApplied = true;
}

void TFrmBaseRoomGath::editColumns(DataGrid& grid)
{
    if (!m_session.EditGridColumns(gridKey(grid)))
        return;
    m_session.ApplyGridSettings(grid, gridKey(grid));
    // Edited columns of the room grid go to its settled twin as well, so the two grids under the
    // shared key stay alike.
    if (&grid == roomGrid)
        m_session.ApplyGridSettings(*settledRoomGrid, gridKey(grid));
}

void TFrmBaseRoomGath::buildGridMenus()
{
    auto* lineMenu = new QMenu(this);
    lineMenu->setObjectName(QStringLiteral("PMLines"));
    m_lineDiscount = menuAction(*lineMenu, "PMDiscount", QStringLiteral("单项打折"));
    connect(m_lineDiscount, &QAction::triggered, this, &TFrmBaseRoomGath::discountLine);
    const struct {
        DataGrid* grid;
        QMenu* menu;
        const char* action;
    } menus[] = {{lines, lineMenu, "PMField"}, {roomGrid, new QMenu(this), "PMField1"}, {logGrid, new QMenu(this), "PMField2"}};
    for (const auto& each : menus) {
        DataGrid* target = each.grid;
        connect(menuAction(*each.menu, each.action, QStringLiteral("列设置")), &QAction::triggered, this,
                [this, target] { editColumns(*target); });
        popUpOnRightClick(*target, *each.menu);
    }
}

void TFrmBaseRoomGath::showBill()
{
    m_title->setText(QStringLiteral("结账  房间：%1").arg(RoomID));
    showRoomTiles();
    const bool loaded = m_bill.isLoaded();
    // Money columns show two decimals and other columns show as text. An unloaded bill blanks
    // every label.
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        QString text;
        if (loaded) {
            const FieldReader field = m_bill.TCDMaster.field(it.key());
            text = field.def().type == remote::FieldType::Money ? field.asMoney().format(u"0.00") : field.asString();
        }
        it.value()->setText(text);
    }
    GTotalEdit->setText(m_bill.amountDue().format(u"0.00"));
    m_kindText->setText(loaded ? settlementKindText(int(m_bill.TCDMaster.field(QStringLiteral("GType")).asInteger())) : QString());
    m_change->setText(loaded ? m_bill.changeGiven().format(u"0.00") : QString());
    // The read-only state is recomputed on each redraw, so a successful settlement locks the
    // window at once.
    setReadOnly(m_bill.isSettled());
}

void TFrmBaseRoomGath::showRoomTiles()
{
    constexpr int TilesPerRow = 6;
    auto* tiles = static_cast<QGridLayout*>(roomTiles->layout());
    // Takes out and deletes every old tile before drawing the current room codes, six to a row, so
    // the seventh code starts row 1.
    while (QLayoutItem* item = tiles->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QStringList codes = m_bill.roomCodes();
    for (int i = 0; i < codes.size(); ++i) {
        auto* tile = new QLabel(codes.at(i), roomTiles);
        tile->setAlignment(Qt::AlignCenter);
        tile->setMinimumWidth(56);
        tile->setStyleSheet(QStringLiteral("border: 1px solid #5a7fb0; background: #e8f0fb; padding: 2px 6px;"));
        tiles->addWidget(tile, i / TilesPerRow, i % TilesPerRow);
        // A widget added to a parent that is already shown stays hidden until it is shown
        // explicitly.
        tile->show();
    }
}

void TFrmBaseRoomGath::setReadOnly(bool settled)
{
    for (QWidget* widget : m_openOnly)
        widget->setEnabled(!settled);
    m_lineDiscount->setEnabled(!settled);
    m_settledMark->setVisible(settled);
    paymentPanel->setVisible(settled);
}

// Returns false only when the amount was refused or a check is already running. Returns true when
// there is nothing to check or the amount was taken.
bool TFrmBaseRoomGath::overtypeDue()
{
    // The message about a refused amount is on screen and took the focus from the edit.
    if (m_checkingDue)
        return false;
    if (!m_bill.isLoaded() || m_bill.isSettled())
        return true;
    // An unchanged amount is not sent to the bill, so losing the focus without an edit neither
    // logs anything nor asks anything.
    if (GTotalEdit->text() == m_bill.amountDue().format(u"0.00"))
        return true;
    // Held for the duration of the bill's check and reset on return by the rollback.
    const QScopedValueRollback checking(m_checkingDue, true);
    const bool accepted = m_bill.overtypeAmountDue(GTotalEdit->text());
    // Rewritten either way. An accepted amount shows as the bill formats it, and a refused one is
    // replaced by the amount due still in force.
    GTotalEdit->setText(m_bill.amountDue().format(u"0.00"));
    return accepted;
}

void TFrmBaseRoomGath::settle(SettlementKind kind)
{
    // A refused amount stops the settlement: the cashier sees the amount due again first.
    if (!overtypeDue())
        return;
    // Redrawn whatever the outcome, since a successful settlement turns the window read-only.
    m_bill.settle(kind);
    showBill();
}

void TFrmBaseRoomGath::discountLine()
{
    // The menu action is already disabled on a settled bill. This guard also covers an empty line
    // list, where there is no current row.
    if (m_bill.isSettled() || m_bill.TCDDetail.isEmpty())
        return;
    m_bill.changeLineDiscount(m_bill.TCDDetail.currentRow());
    showBill();
}

bool TFrmBaseRoomGath::enterPressed(QWidget* focus)
{
    if (focus == edtNo) {
        const QString text = edtNo->text();
        // Cleared before the lookup, so the next swipe or typed number starts from an empty box
        // whether or not the card attached.
        edtNo->clear();
        m_bill.attachCardByNumber(text);
        showBill();
        return true;
    }
    if (focus == GTotalEdit) {
        // Enter on the amount box checks it at once and is consumed, so it does not reach the base
        // window's handling.
        overtypeDue();
        return true;
    }
    return TFrmBase::enterPressed(focus);
}

void TFrmBaseRoomGath::done(int result)
{
    // Saved once, and only after FormShow applied the settings, so a window closed before then
    // overwrites nothing. The settled room grid is left out because it shares the room grid's key.
    if (m_gridSettingsApplied) {
        m_gridSettingsApplied = false;
        for (DataGrid* each : {lines, roomGrid, logGrid})
            m_session.SaveGridSettings(*each, gridKey(*each));
    }
    // Closes the customer display if this checkout opened it, before the base class finishes
    // closing.
    m_bill.close();
    TFrmBase::done(result);
}

} // namespace kv::frontdesk
