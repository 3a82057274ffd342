/*
 * The reservation editor window: line edits, a combo, a date edit and a check box bound to
 * D_XFOrder fields through FieldBindings, with ReservationEditing doing the reading, checks and
 * saving. The first FormShow fills the room types, opens the reservation and shows it. Every
 * command first copies the controls into the row with storeControls, then calls
 * ReservationEditing, and report shows the outcome's message, focuses the field at fault and
 * re-shows a saved row. The arrival time is not bound, so showOrder and storeControls copy OOTime
 * by hand. Picking rooms runs TFrmBaseRoomSelect modally and writes the chosen codes through
 * setRooms.
 */
#include "frontdesk/reservations/UBaseRoomOrderEdit.h"

#include "dataset/DatasetErrors.h"
#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/grids/DateEdit.h"
#include "frontdesk/reservations/UBaseRoomSelect.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace kv {

namespace {

// The field stretches and the button keeps its own width, with no margins so the row lines up with
// the other form rows.
QWidget* withButton(QWidget* field, QPushButton* button, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field, 1);
    layout->addWidget(button);
    return row;
}

} // namespace

TFrmBaseRoomOrderEdit::TFrmBaseRoomOrderEdit(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_dm(dm)
    , m_editing(session, dm)
{
    setObjectName(QStringLiteral("FrmBaseRoomOrderEdit"));
    setWindowTitle(QStringLiteral("消费预订单"));
    auto* box = named(new QGroupBox(QStringLiteral("预订信息"), this), "GroupBox1");
    m_number = named(new QLineEdit(box), "ONO");
    // The number is only ever shown, never typed; rooms likewise change only through the picker.
    m_number->setReadOnly(true);
    m_name = named(new QLineEdit(box), "OName");
    m_telephone = named(new QLineEdit(box), "OTel");
    m_persons = named(new QLineEdit(box), "OMNum");
    m_roomType = named(new QComboBox(box), "ORType");
    m_day = named(new DateEdit(box), "ODTime");
    m_time = named(new QTimeEdit(box), "OOTime");
    m_time->setDisplayFormat(QStringLiteral("HH:mm"));
    m_rooms = named(new QLineEdit(box), "ORooms");
    m_rooms->setReadOnly(true);
    m_advance = named(new QLineEdit(box), "OPay");
    m_remark = named(new QLineEdit(box), "ORemark");
    auto* automatic = named(new QCheckBox(QStringLiteral("自动安排"), box), "isAuto");

    QPushButton* nameButton = namedButton("btnName", QStringLiteral("..."), box);
    nameButton->setFixedWidth(32);
    connect(nameButton, &QPushButton::clicked, this, &TFrmBaseRoomOrderEdit::pickGuestName);
    m_roomsButton = namedButton("btnRooms", QStringLiteral("选择"), box);
    connect(m_roomsButton, &QPushButton::clicked, this, &TFrmBaseRoomOrderEdit::pickRooms);

    auto* form = new QFormLayout(box);
    form->addRow(named(new QLabel(QStringLiteral("预订单号:"), box), "Label1"), m_number);
    form->addRow(named(new QLabel(QStringLiteral("宾客姓名:"), box), "Label2"), withButton(m_name, nameButton, box));
    form->addRow(named(new QLabel(QStringLiteral("联系电话:"), box), "Label3"), m_telephone);
    form->addRow(named(new QLabel(QStringLiteral("人数:"), box), "Label4"), m_persons);
    form->addRow(named(new QLabel(QStringLiteral("消费类型:"), box), "Label5"), m_roomType);
    form->addRow(named(new QLabel(QStringLiteral("到达日期:"), box), "Label6"), m_day);
    form->addRow(named(new QLabel(QStringLiteral("到达时间:"), box), "Label7"), m_time);
    form->addRow(named(new QLabel(QStringLiteral("手牌(房号):"), box), "Label8"), withButton(m_rooms, m_roomsButton, box));
    form->addRow(named(new QLabel(QStringLiteral("预付金额:"), box), "Label9"), m_advance);
    form->addRow(named(new QLabel(QStringLiteral("备注:"), box), "Label10"), m_remark);
    // The check box takes a form row with no label.
    form->addRow(QString(), automatic);

    m_bindings.bind(m_number, QStringLiteral("ONO"));
    m_bindings.bind(m_name, QStringLiteral("OName"));
    m_bindings.bind(m_telephone, QStringLiteral("OTel"));
    m_bindings.bind(m_persons, QStringLiteral("OMNum"));
    m_bindings.bind(m_roomType, QStringLiteral("ORType"));
    m_bindings.bind(m_day, QStringLiteral("ODTime"));
    m_bindings.bind(m_rooms, QStringLiteral("ORooms"));
    m_bindings.bind(m_advance, QStringLiteral("OPay"));
    m_bindings.bind(m_remark, QStringLiteral("ORemark"));
    m_bindings.bind(automatic, QStringLiteral("isAuto"));

    m_void = namedButton("btnVoid", QStringLiteral("作废"), this);
    m_finish = namedButton("btnFinish", QStringLiteral("完成"), this);
    DialogButtons buttons(*this, [this] { ok(); });
    // The OK button is kept so showOrder can enable or disable it.
    m_ok = buttons.ok();
    connect(m_void, &QPushButton::clicked, this, &TFrmBaseRoomOrderEdit::voidOrder);
    connect(m_finish, &QPushButton::clicked, this, &TFrmBaseRoomOrderEdit::finish);
    // Ctrl+Enter goes through ok(), which ignores a disabled OK, so the shortcut cannot save a
    // reservation that is not editable.
    connect(ctrlEnter(), &QAction::triggered, this, &TFrmBaseRoomOrderEdit::ok);
    buttons.addLeft(m_void);
    buttons.addLeft(m_finish);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(buttons.row());
    resize(420, 440);
}

void TFrmBaseRoomOrderEdit::FormShow()
{
    TFrmBase::FormShow();
    // Only the first show loads the reservation, so later shows keep unsaved edits.
    if (m_opened)
        return;
    m_opened = true;
    m_roomType->clear();
    // The room types are loaded before the row is shown, so the combo has its items when the
    // bindings set ORType.
    m_roomType->addItems(m_editing.roomTypes());
    m_editing.open(m_autId);
    showOrder();
}

void TFrmBaseRoomOrderEdit::showOrder()
{
    ClientDataset& order = m_editing.order();
    m_bindings.show(order);
    const QDateTime time = order.field(QStringLiteral("OOTime")).asDateTime();
    // A missing or invalid OOTime shows as 00:00.
    m_time->setTime(time.isValid() ? time.time() : QTime(0, 0));
    const bool editable = m_editing.isEditable();
    m_roomsButton->setEnabled(editable);
    m_ok->setEnabled(editable);
    // Void and finish are offered only for a saved reservation, whatever its state.
    m_void->setVisible(m_editing.isSaved());
    m_finish->setVisible(m_editing.isSaved());
}

bool TFrmBaseRoomOrderEdit::storeControls()
{
    ClientDataset& order = m_editing.order();
    try {
        m_bindings.store(order);
    } catch (const FieldConversionError&) {
        // Any field conversion error shows 1030, and the command stops before touching
        // ReservationEditing.
        m_session.ShowMessageCode(QStringLiteral("1030"));
        return false;
    }
    // Seconds are dropped; the row is written only when its time differs, so an unchanged time
    // never puts the row into edit.
    const QTime shown(m_time->time().hour(), m_time->time().minute(), 0);
    const QDateTime stored = order.field(QStringLiteral("OOTime")).asDateTime();
    if (!stored.isValid() || stored.time() != shown) {
        // edit() is called only from Browse, so a row already being inserted or edited keeps its
        // state.
        if (order.state() == ClientDataset::State::Browse)
            order.edit();
        order.field(QStringLiteral("OOTime")).setValue(shown);
    }
    return true;
}

void TFrmBaseRoomOrderEdit::report(ReservationEditing::Outcome outcome)
{
    using Outcome = ReservationEditing::Outcome;
    const QString code = ReservationEditing::messageCode(outcome);
    // Unchanged has an empty code, so nothing is shown for it.
    if (!code.isEmpty())
        m_session.ShowMessageCode(code);
    if (outcome == Outcome::NoName)
        m_name->setFocus();
    else if (outcome == Outcome::NoTelephone)
        m_telephone->setFocus();
    // After a save the reread row is shown again, refreshing the number and which buttons are
    // offered.
    if (outcome == Outcome::Saved) {
        Saved = true;
        showOrder();
    }
}

void TFrmBaseRoomOrderEdit::ok()
{
    // A disabled OK means the reservation is not editable, so the request is dropped before
    // anything is stored.
    if (!m_ok->isEnabled() || !storeControls())
        return;
    report(m_editing.save());
}

void TFrmBaseRoomOrderEdit::voidOrder()
{
    // Void and finish do not look at OK, so they also run for reservations that are no longer
    // editable.
    if (storeControls())
        report(m_editing.voidOrder());
}

void TFrmBaseRoomOrderEdit::finish()
{
    if (storeControls())
        report(m_editing.finish());
}

void TFrmBaseRoomOrderEdit::pickGuestName()
{
    // An empty result leaves the current name untouched.
    const QString name = m_session.PickSurnameTitle();
    if (!name.isEmpty())
        m_name->setText(name);
}

void TFrmBaseRoomOrderEdit::pickRooms()
{
    // Storing first lets arrivalDay and orderNo read what the controls hold now, not what was last
    // saved.
    if (!storeControls())
        return;
    TFrmBaseRoomSelect picker(m_session, m_dm, m_editing.arrivalDay(), m_editing.orderNo(), this);
    // A cancelled dialog or an empty selection leaves the rooms as they were.
    if (m_session.runModal(picker) != QDialog::Accepted || picker.selectedRooms().isEmpty())
        return;
    m_editing.setRooms(picker.selectedRooms());
    showOrder();
    ApplyCaptions();
}

} // namespace kv
