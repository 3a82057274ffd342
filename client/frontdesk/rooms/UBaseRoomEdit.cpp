/*
 * Edits one B_XFRoom row through MasterEditDialog. roomConfig gives the base the table, the code
 * field and the carried classification fields. The constructor binds each line edit and combo to
 * its field and lays them out two to a row. The charging kind box decides which price edits are
 * enabled: its first item charges per visit, any other charges by the hour. New records take each
 * classification combo's first item. The code's uniqueness is checked only within the branch
 * chosen in cbEFD.
 */
#include "frontdesk/rooms/UBaseRoomEdit.h"

#include "framework/widgets/Captions.h"
#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "frontdesk/LabelledGrid.h"
#include "schema/TypeKinds.h"
#include "text/SqlText.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kv {

namespace {

const QString RoomTable = QStringLiteral("B_XFRoom");
const QString ChargingKindKey = QStringLiteral("JFType");

MasterEditDialog::Config roomConfig()
{
    MasterEditDialog::Config config;
    config.table = RoomTable;
    // The code is all a room needs: an empty one is the "name missing" case, and a code taken
    // in the branch is refused as a code.
    config.codeField = QStringLiteral("R_ID");
    config.nameField = QStringLiteral("R_ID");
    config.nameMissingCode = QStringLiteral("2067");
    config.carriedFields = {QStringLiteral("RType"), QStringLiteral("JFType"), QStringLiteral("RFloor"),
                            QStringLiteral("EFD")};
    return config;
}

// The combo is only tagged with TypeComboTag and the caption of its type kind; it is left empty
// here.
QComboBox* typeCombo(QWidget* parent, const char* name, schema::TypeKind kind)
{
    auto* combo = named(new QComboBox(parent), name);
    markCombo(*combo, TypeComboTag, schema::typeKindCaption(kind));
    return combo;
}

} // namespace

TFrmBaseRoomEdit::TFrmBaseRoomEdit(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : MasterEditDialog(session, dm, roomConfig(), parent)
{
    setObjectName(QStringLiteral("FrmBaseRoomEdit"));
    setWindowTitle(QStringLiteral("手牌(房号)资料"));
    m_roomType = typeCombo(this, "cbRType", schema::TypeKind::RoomType);
    m_floor = typeCombo(this, "cbRFloor", schema::TypeKind::Floor);
    m_branch = typeCombo(this, "cbEFD", schema::TypeKind::Branch);
    m_chargingKind = named(new QComboBox(this), "cbJFType");
    // Unlike the other three combos, this one is tagged as a dictionary combo with key JFType.
    markCombo(*m_chargingKind, DictionaryComboTag, ChargingKindKey);
    // activated is emitted only for a choice the user makes, not for index changes made in code.
    // Loading a record therefore never zeroes its prices.
    connect(m_chargingKind, &QComboBox::activated, this, &TFrmBaseRoomEdit::chargingKindChanged);

    auto* code = named(new QLineEdit(this), "edtR_ID");
    auto* name = named(new QLineEdit(this), "edtR_Name");
    auto* persons = named(new QLineEdit(this), "edtMNum");
    // Persons accepts zero to six digits, so an empty field passes the validator.
    persons->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")), persons));
    auto* remark = named(new QLineEdit(this), "edtRMemo");
    bindField(code, QStringLiteral("R_ID"));
    bindField(name, QStringLiteral("R_Name"));
    bindField(m_roomType, QStringLiteral("RType"));
    bindField(m_floor, QStringLiteral("RFloor"));
    bindField(m_chargingKind, QStringLiteral("JFType"));
    bindField(m_branch, QStringLiteral("EFD"));
    bindField(persons, QStringLiteral("MNum"));
    bindField(remark, QStringLiteral("RMemo"));
    m_hourPrice = priceEdit("edtTPrice", QStringLiteral("TPrice"));
    m_personPrice = priceEdit("edtMPrice", QStringLiteral("MPrice"));
    // The time value uses the price validator too, so it accepts decimals.
    m_timeValue = priceEdit("edtRTime", QStringLiteral("RTime"));
    QLineEdit* minimum = priceEdit("edtMinTotal", QStringLiteral("MinTotal"));
    QLineEdit* entryCharge = priceEdit("edtInITotal", QStringLiteral("InITotal"));

    auto* grid = new QGridLayout;
    addLabelledField(*grid, 0, 0, "Label1", QStringLiteral("类型:"), m_roomType);
    addLabelledField(*grid, 0, 1, "Label2", QStringLiteral("楼层:"), m_floor);
    addLabelledField(*grid, 1, 0, "Label3", QStringLiteral("手牌(房号):"), code);
    addLabelledField(*grid, 1, 1, "Label4", QStringLiteral("名称:"), name);
    addLabelledField(*grid, 2, 0, "Label5", QStringLiteral("计费方式:"), m_chargingKind);
    addLabelledField(*grid, 2, 1, "Label6", QStringLiteral("人数:"), persons);
    addLabelledField(*grid, 3, 0, "Label7", QStringLiteral("开房费:"), entryCharge);
    addLabelledField(*grid, 3, 1, "Label8", QStringLiteral("最低消费:"), minimum);
    addLabelledField(*grid, 4, 0, "Label9", QStringLiteral("每人价格:"), m_personPrice);
    addLabelledField(*grid, 4, 1, "Label10", QStringLiteral("计时(分钟):"), m_timeValue);
    addLabelledField(*grid, 5, 0, "Label11", QStringLiteral("每小时价格:"), m_hourPrice);
    addLabelledField(*grid, 5, 1, "Label12", QStringLiteral("分店:"), m_branch);
    addLabelledField(*grid, 6, 0, "Label13", QStringLiteral("备注:"), remark);

    // OK runs the base's ok(). The button is kept so FormShow can hide it in view-only mode.
    const DialogButtons buttons(*this, [this] { ok(); }, okText(QStringLiteral("确定(Ctrl+Enter)")));
    m_ok = buttons.ok();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons.row());
}

QLineEdit* TFrmBaseRoomEdit::priceEdit(const char* name, const QString& field)
{
    auto* edit = named(new QLineEdit(this), name);
    // Accepts up to ten integer digits and an optional point with up to four decimals, with no
    // sign. For example, "12.5" and "12." pass, while "1.23456" and "-3" are refused.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,10}(\\.\\d{0,4})?")), edit));
    bindField(edit, field);
    return edit;
}

void TFrmBaseRoomEdit::FormShow()
{
    MasterEditDialog::FormShow();
    // View-only hides OK and also disables the Ctrl+Enter shortcut, so neither path can save.
    m_ok->setVisible(!ViewOnly);
    ctrlEnter()->setEnabled(!ViewOnly);
    // Only the enabling is set here, with no zeroing, so a record's stored prices show unchanged.
    const bool visit = perVisit();
    m_hourPrice->setEnabled(!visit);
    m_personPrice->setEnabled(visit);
    m_timeValue->setEnabled(visit);
}

bool TFrmBaseRoomEdit::perVisit() const
{
    // An empty box, or one with no selection (index -1), counts as hourly.
    return m_chargingKind->count() > 0 && m_chargingKind->currentIndex() == 0;
}

void TFrmBaseRoomEdit::chargingKindChanged()
{
    const bool visit = perVisit();
    // The prices of the kind not in use are set to "0". A per-visit choice zeroes the hour price;
    // an hourly choice zeroes the person price and the time value.
    for (QLineEdit* cleared : visit ? QList<QLineEdit*>{m_hourPrice} : QList<QLineEdit*>{m_personPrice, m_timeValue})
        cleared->setText(QStringLiteral("0"));
    m_hourPrice->setEnabled(!visit);
    m_personPrice->setEnabled(visit);
    m_timeValue->setEnabled(visit);
}

void TFrmBaseRoomEdit::fillNewRecord()
{
    // Each classification combo is paired with its field. A combo with no items leaves its field
    // untouched.
    const std::pair<QComboBox*, const char*> firstEntries[] = {
        {m_roomType, "RType"}, {m_floor, "RFloor"}, {m_chargingKind, "JFType"}, {m_branch, "EFD"}};
    for (const auto& [combo, field] : firstEntries) {
        if (combo->count() > 0)
            dataset().field(QLatin1String(field)).setAsString(combo->itemText(0));
    }
}

QString TFrmBaseRoomEdit::uniquenessCondition() const
{
    // Limits the code check to the branch currently chosen. For example, R_ID "A01" may exist once
    // in each branch. The branch text goes through sql::quote before it is joined into the
    // condition.
    return QStringLiteral("EFD=") + sql::quote(m_branch->currentText());
}

QWidget* TFrmBaseRoomEdit::firstClassificationControl() const
{
    return m_roomType;
}

} // namespace kv
