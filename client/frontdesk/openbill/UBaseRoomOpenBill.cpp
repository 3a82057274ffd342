/*
 * A dialog that drives a BillOpening: a header box shows the bill's values and takes the person
 * count, prices, deposit and remark, and a room box moves rooms between the free list and the
 * bill's list. The caller sets EditMode, BillNo and RoomID, then calls prepare(), which starts an
 * edit or a new bill; FormShow fills the widgets. Each editor change is passed to the BillOpening,
 * and then showHeader reads the header back, with m_showing making the widgets' own change signals
 * do nothing while it does so. save turns each Outcome into a message code, and only Saved closes
 * the dialog.
 */
#include "frontdesk/openbill/UBaseRoomOpenBill.h"

#include "framework/grids/EditorBounds.h"
#include "framework/widgets/DataLabel.h"
#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "frontdesk/LabelledGrid.h"
#include "framework/session/UCanYinPublic.h"
#include "frontdesk/CommandBar.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kv {

namespace {

// Each money editor is a box bounded for its kind of number and named after the header field it
// edits.
QDoubleSpinBox* moneyEditor(const char* name, NumberKind kind, QWidget* parent)
{
    return named(boundedMoneyBox(kind, parent), name);
}

// The editor's double value is converted to Money here, so that rounding happens in Money's
// conversion.
Money moneyOf(const QDoubleSpinBox& editor)
{
    return Money::fromDouble(editor.value());
}

QString shown(const ClientDataset& header, const char* field)
{
    return header.field(QString::fromLatin1(field)).asString();
}

// Amounts are shown with two decimals, so a Total of 240 reads "240.00".
QString amountText(Money amount)
{
    return amount.format(u"0.00");
}

} // namespace

TFrmBaseRoomOpenBill::TFrmBaseRoomOpenBill(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_opening(session, dm)
{
    setObjectName(QStringLiteral("FrmBaseRoomOpenBill"));
    setWindowTitle(QStringLiteral("开单"));
    // The OK button and the F4 key both call save(); the close button is given only its name and
    // text here.
    const DialogButtons buttons(*this, [this] { save(); }, {"sptOK", QStringLiteral("确定(F4)")},
                                {"sptClose", QStringLiteral("关闭(Esc)")});
    bindKey(*this, Qt::Key_F4, [this] { save(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildHeader());
    layout->addWidget(buildRooms(), 1);
    layout->addLayout(buttons.row());
    // Runs after both boxes are built, because it connects to the editors they create.
    connectEditors();
    resize(640, 560);
}

QWidget* TFrmBaseRoomOpenBill::buildHeader()
{
    auto* box = named(new QGroupBox(QStringLiteral("开单信息"), this), "GroupBox1");
    m_billNo = named(new DataLabel(box), "BNo");
    m_room = named(new DataLabel(box), "R_ID");
    m_roomType = named(new DataLabel(box), "RType");
    m_chargeKind = named(new DataLabel(box), "JFType");
    m_beginDate = named(new DataLabel(box), "XFBeginDate");
    m_openingCharge = named(new DataLabel(box), "InITotal");
    m_minimum = named(new DataLabel(box), "MinTotal");
    m_total = named(new DataLabel(box), "Total");
    m_persons = named(new QSpinBox(box), "XFMnum");
    // Zero persons can be typed, but save() refuses such a bill with message 2068.
    m_persons->setRange(0, 999);
    m_personPrice = moneyEditor("MPrice", NumberKind::Price, box);
    m_hourPrice = moneyEditor("TPrice", NumberKind::Price, box);
    m_deposit = moneyEditor("YJTotal", NumberKind::Amount, box);
    m_remark = named(new QLineEdit(box), "RMemo");
    // The remark is limited to 100 characters; the text appears to label the field in the box's
    // limit message.
    boundText(*m_remark, 100, QStringLiteral("备注"));

    auto* grid = new QGridLayout(box);
    addLabelledField(*grid, 0, 0, "Label1", QStringLiteral("单号:"), m_billNo);
    addLabelledField(*grid, 0, 1, "Label2", QStringLiteral("手牌(房号):"), m_room);
    addLabelledField(*grid, 1, 0, "Label3", QStringLiteral("类型:"), m_roomType);
    addLabelledField(*grid, 1, 1, "Label4", QStringLiteral("计费方式:"), m_chargeKind);
    addLabelledField(*grid, 2, 0, "Label5", QStringLiteral("开单时间:"), m_beginDate);
    addLabelledField(*grid, 2, 1, "Label6", QStringLiteral("开房费:"), m_openingCharge);
    addLabelledField(*grid, 3, 0, "Label7", QStringLiteral("人数:"), m_persons);
    addLabelledField(*grid, 3, 1, "Label8", QStringLiteral("最低消费:"), m_minimum);
    addLabelledField(*grid, 4, 0, "Label9", QStringLiteral("每人价格:"), m_personPrice);
    addLabelledField(*grid, 4, 1, "Label10", QStringLiteral("每小时价格:"), m_hourPrice);
    addLabelledField(*grid, 5, 0, "Label11", QStringLiteral("押金:"), m_deposit);
    addLabelledField(*grid, 5, 1, "Label12", QStringLiteral("金额:"), m_total);
    grid->addWidget(named(new QLabel(QStringLiteral("备注:"), box), "Label13"), 6, 0);
    grid->addWidget(m_remark, 6, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return box;
}

QWidget* TFrmBaseRoomOpenBill::buildRooms()
{
    auto* box = named(new QGroupBox(QStringLiteral("手牌(房号)"), this), "GroupBox2");
    m_freeRooms = named(new QListWidget(box), "ListView1");
    m_billRooms = named(new QListWidget(box), "ListView2");
    // Both lists show room codes as fixed tiles in a grid that reflows when the dialog is resized.
    for (QListWidget* list : {m_freeRooms, m_billRooms}) {
        list->setViewMode(QListView::IconMode);
        list->setResizeMode(QListView::Adjust);
        list->setGridSize(QSize(72, 28));
        list->setMovement(QListView::Static);
    }
    // Double-clicking a free room adds it, and double-clicking a listed room removes it; the
    // buttons act on the current item of the same lists.
    connect(m_freeRooms, &QListWidget::itemDoubleClicked, this, &TFrmBaseRoomOpenBill::addSelectedRoom);
    connect(m_billRooms, &QListWidget::itemDoubleClicked, this, &TFrmBaseRoomOpenBill::removeSelectedRoom);
    QPushButton* add = namedButton("btnAdd", QStringLiteral("添加 >>"), box);
    QPushButton* remove = namedButton("btnDelete", QStringLiteral("<< 移除"), box);
    connect(add, &QPushButton::clicked, this, &TFrmBaseRoomOpenBill::addSelectedRoom);
    connect(remove, &QPushButton::clicked, this, &TFrmBaseRoomOpenBill::removeSelectedRoom);
    m_roomCode = named(new QLineEdit(box), "edtRID");
    QPushButton* addByCode = namedButton("btnAddRID", QStringLiteral("按号添加"), box);
    connect(addByCode, &QPushButton::clicked, this, &TFrmBaseRoomOpenBill::addRoomByCode);

    auto* middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(add);
    middle->addWidget(remove);
    middle->addStretch();
    auto* free = new QVBoxLayout;
    free->addWidget(named(new QLabel(QStringLiteral("可加入的空闲手牌(房号)"), box), "Label14"));
    free->addWidget(m_freeRooms, 1);
    auto* listed = new QVBoxLayout;
    listed->addWidget(named(new QLabel(QStringLiteral("本单手牌(房号)"), box), "Label15"));
    listed->addWidget(m_billRooms, 1);
    auto* lists = new QHBoxLayout;
    lists->addLayout(free, 1);
    lists->addLayout(middle);
    lists->addLayout(listed, 1);
    auto* byCode = new QHBoxLayout;
    byCode->addWidget(named(new QLabel(QStringLiteral("手牌(房号):"), box), "Label16"));
    byCode->addWidget(m_roomCode, 1);
    byCode->addWidget(addByCode);
    auto* layout = new QVBoxLayout(box);
    layout->addLayout(lists, 1);
    layout->addLayout(byCode);
    return box;
}

void TFrmBaseRoomOpenBill::connectEditors()
{
    // While showHeader sets the spin box, m_showing is true, so its signal is not written back
    // into the header.
    connect(m_persons, &QSpinBox::valueChanged, this, [this](int persons) {
        if (!m_showing) {
            m_opening.setPersons(persons);
            showHeader();
        }
    });
    // One helper connects each money box to its BillOpening setter through a member-function
    // pointer. Each write is followed by showHeader, so the recomputed Total is shown at once.
    const auto moneyChanged = [this](QDoubleSpinBox* editor, void (BillOpening::*setter)(Money)) {
        connect(editor, &QDoubleSpinBox::valueChanged, this, [this, editor, setter] {
            if (!m_showing) {
                (m_opening.*setter)(moneyOf(*editor));
                showHeader();
            }
        });
    };
    moneyChanged(m_personPrice, &BillOpening::setPersonPrice);
    moneyChanged(m_hourPrice, &BillOpening::setHourPrice);
    moneyChanged(m_deposit, &BillOpening::setDeposit);
    // textEdited fires only on typing, not on setText, so no m_showing check is needed. The remark
    // has no effect on Total, so the header is not redrawn.
    connect(m_remark, &QLineEdit::textEdited, this, [this](const QString& remark) { m_opening.setRemark(remark); });
}

// EditMode 0 edits bill BillNo. Any other mode opens a new bill on RoomID, with BillNo taken as
// the reservation number, which is empty for a plain opening. On failure a message is shown and
// false is returned.
bool TFrmBaseRoomOpenBill::prepare()
{
    if (EditMode == 0) {
        if (m_opening.startEdit(BillNo))
            return true;
        m_session.ShowMessageCode(QStringLiteral("9171"));
        return false;
    }
    if (m_opening.startNew(RoomID, BillNo))
        return true;
    m_session.ShowMessageCode(QStringLiteral("9170"));
    return false;
}

void TFrmBaseRoomOpenBill::FormShow()
{
    TFrmBase::FormShow();
    showHeader();
    showRooms();
}

void TFrmBaseRoomOpenBill::showHeader()
{
    const ClientDataset& header = m_opening.header();
    // Before prepare() succeeds the header is not open, and the widgets are left as they are.
    if (!header.isOpen())
        return;
    m_showing = true;
    m_billNo->setText(shown(header, "BNo"));
    m_room->setText(shown(header, "R_ID"));
    m_roomType->setText(shown(header, "RType"));
    m_chargeKind->setText(shown(header, "JFType"));
    m_beginDate->setText(header.field(QStringLiteral("XFBeginDate")).asDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    m_openingCharge->setText(amountText(header.field(QStringLiteral("InITotal")).asMoney()));
    m_minimum->setText(amountText(header.field(QStringLiteral("MinTotal")).asMoney()));
    m_total->setText(amountText(header.field(QStringLiteral("Total")).asMoney()));
    m_persons->setValue(int(header.field(QStringLiteral("XFMnum")).asInteger()));
    m_personPrice->setValue(header.field(QStringLiteral("MPrice")).asDouble());
    m_hourPrice->setValue(header.field(QStringLiteral("TPrice")).asDouble());
    m_deposit->setValue(header.field(QStringLiteral("YJTotal")).asDouble());
    // The remark is set only when it differs, so this refresh never resets the text being typed.
    if (m_remark->text() != shown(header, "RMemo"))
        m_remark->setText(shown(header, "RMemo"));
    m_showing = false;
}

// Both lists are rebuilt from the BillOpening. The header is then redrawn, since a room change
// also changes the person count and Total.
void TFrmBaseRoomOpenBill::showRooms()
{
    m_freeRooms->clear();
    m_freeRooms->addItems(m_opening.freeRooms());
    m_billRooms->clear();
    m_billRooms->addItems(m_opening.billRooms());
    showHeader();
}

void TFrmBaseRoomOpenBill::addSelectedRoom()
{
    // Nothing happens when no item is current.
    if (QListWidgetItem* item = m_freeRooms->currentItem()) {
        m_opening.addRoom(item->text());
        showRooms();
    }
}

void TFrmBaseRoomOpenBill::removeSelectedRoom()
{
    if (QListWidgetItem* item = m_billRooms->currentItem()) {
        m_opening.removeRoom(item->text());
        showRooms();
    }
}

void TFrmBaseRoomOpenBill::addRoomByCode()
{
    if (m_opening.addRoomByCode(m_roomCode->text()))
        showRooms();
    // The code box is cleared whether or not the room was added.
    m_roomCode->clear();
}

bool TFrmBaseRoomOpenBill::enterPressed(QWidget* focus)
{
    // Enter in the code box adds the room and keeps the focus there for the next code.
    if (focus == m_roomCode) {
        addRoomByCode();
        return true;
    }
    return TFrmBase::enterPressed(focus);
}

void TFrmBaseRoomOpenBill::save()
{
    switch (m_opening.save()) {
    case BillOpening::Outcome::Saved:
        m_session.ShowMessageCode(QStringLiteral("1029"));
        Saved = true;
        accept();
        return;
    case BillOpening::Outcome::NoPersons: m_session.ShowMessageCode(QStringLiteral("2068")); break;
    case BillOpening::Outcome::RoomTaken: m_session.ShowMessageCode(QStringLiteral("9170")); break;
    case BillOpening::Outcome::BillClosed: m_session.ShowMessageCode(QStringLiteral("9171")); break;
    case BillOpening::Outcome::Failed:
        // An edited bill's rows are refused when another desk merged, split or moved the bill
        // since it was read: it is shown as it is now, and what the operator changed is typed
        // again on it.
        m_session.ShowMessageCode(QStringLiteral("1030"));
        // Only an edited bill is read again, and the room lists are redrawn only when that read
        // succeeds.
        if (EditMode == 0 && m_opening.startEdit(BillNo))
            showRooms();
        break;
    }
    // Every outcome other than Saved ends here, so the box shows the header as the failed save
    // left it.
    showHeader();
}

} // namespace kv
