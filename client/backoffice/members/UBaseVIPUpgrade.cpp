/*
 * Two-page settings window. Page 0 edits P_VIPUpgrade rows in an editable grid on CDUpgrade; every
 * field change records the row's Aut_ID in m_editedRows, and saveUpgrades checks those rows and
 * every row without an Aut_ID before applying. Page 1 shows the single P_VIPRule row through
 * showRules and writes it back in saveRules, which then has the session reload the rule. ok()
 * saves only the page on show, and the grid buttons are visible only on page 0. FormShow opens
 * both datasets and fills the pick lists, so it must run before ok.
 */
#include "members/UBaseVIPUpgrade.h"

#include "framework/widgets/Captions.h"
#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/widgets/RadioGroup.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/grids/ColumnEditorMenu.h"
#include "framework/grids/DataGrid.h"
#include "framework/grids/ExcelExchange.h"
#include "framework/grids/GridMenus.h"
#include "framework/grids/GridPreview.h"
#include "framework/grids/PatternParts.h"
#include "members/MemberCaptions.h"
#include "members/MemberWindowParts.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kv::members {

namespace {

const QString AutId = QStringLiteral("Aut_ID");

// Accepts up to nine digits and nothing else, so values are never negative and always fit
// toLongLong; an empty box reads as 0.
QLineEdit* wholeNumberBox(QWidget* parent, const char* name)
{
    auto* box = named(new QLineEdit(parent), name);
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), box));
    box->setAlignment(Qt::AlignRight);
    box->setMaximumWidth(70);
    return box;
}

// The first column's text of each row, in query order; an empty result gives an empty list.
QStringList firstColumn(remote::Connection& server, const QString& sql, const QVariantList& params = {})
{
    ClientDataset rows;
    rows.setConnection(&server);
    rows.open(sql, params);
    QStringList values;
    for (rows.first(); !rows.eof(); rows.next())
        values << rows.field(0).asString();
    return values;
}

// The upgrade row's first missing value, or a discount that is no factor from 0 to 1: its message
// code, empty when the row may be saved. (8 typed for 8折 would never apply; a negative discount,
// given to every card reaching the points, would make its sales pay money onto the card.)
QString refusalOfUpgrade(const RowView& row)
{
    const struct {
        const char* field;
        const char* code;
    } required[] = {{"RecordTotal", "2047"}, {"VIPType", "2048"}, {"VIPClass", "2049"}, {"Discount", "2050"}};
    // The first of the four fields that is null or blank decides the code, in this order: missing
    // both VIPType and Discount gives 2048.
    for (const auto& [field, code] : required) {
        const FieldReader value = row.field(QLatin1String(field));
        if (value.isNull() || value.asString().trimmed().isEmpty())
            return QLatin1String(code);
    }
    const Money discount = row.field(QStringLiteral("Discount")).asMoney();
    // Once present, the discount must lie from 0 to 1: 0.85 and 1 pass, 8 gives 2050.
    if (discount.sign() < 0 || discount > Money::fromWhole(1))
        return QStringLiteral("2050");
    return {};
}

} // namespace

TFrmBaseVIPUpgrade::TFrmBaseVIPUpgrade(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("FrmBaseVIPUpgrade"));
    setWindowTitle(QStringLiteral("积分规则设置"));
    prepareDataset(CDUpgrade, QStringLiteral("CDUpgrade"), QStringLiteral("DPSQL1"), dm);
    prepareDataset(CDRule, QStringLiteral("CDRule"), QStringLiteral("DPSQL2"), dm);
    // Every field change on CDUpgrade, typed or from code, goes through markEdited.
    connect(&CDUpgrade, &ClientDataset::fieldChanged, this, &TFrmBaseVIPUpgrade::markEdited);

    m_pages = named(new QTabWidget(this), "bsSkinPageControl1");
    m_grid = named(new DataGrid(m_pages), "Grid");
    // Field names match the P_VIPUpgrade columns refusalOfUpgrade checks; the VIPType and VIPClass
    // pick lists are added in FormShow.
    QList<DataGridColumn> columns = {{QStringLiteral("RecordTotal"), QStringLiteral("升级积分"), 90},
                                     {QStringLiteral("VIPType"), QStringLiteral("卡类型"), 90},
                                     {QStringLiteral("VIPClass"), QStringLiteral("会员等级"), 90},
                                     {QStringLiteral("Discount"), QStringLiteral("折扣"), 70},
                                     {QStringLiteral("Remark"), QStringLiteral("备注"), 200}};
    m_grid->setColumns(columns);
    m_grid->setCellEditing(true);
    m_grid->setTitleSorting(true);
    m_gridSettings = std::make_unique<KeptGridSettings>(session, *m_grid, objectName());
    m_grid->setDataset(&CDUpgrade);
    popUpOnRightClick(*m_grid, *addColumnEditorMenu(*m_grid, session, objectName()));
    auto* upgradePage = named(new QWidget(m_pages), "bsSkinTabSheet1");
    auto* upgradeLayout = new QVBoxLayout(upgradePage);
    upgradeLayout->addWidget(m_grid);
    m_pages->addTab(upgradePage, QStringLiteral("升级规则"));
    m_pages->addTab(buildRulesPage(), QStringLiteral("积分规则"));
    connect(m_pages, &QTabWidget::currentChanged, this, &TFrmBaseVIPUpgrade::pageChanged);

    const struct {
        const char* name;
        QString text;
        void (TFrmBaseVIPUpgrade::*command)();
    } gridTools[] = {{"btnNew", QStringLiteral("新增"), &TFrmBaseVIPUpgrade::newRow},
                     {"btnDelete", QStringLiteral("删除"), &TFrmBaseVIPUpgrade::deleteRow},
                     {"btnRefresh", QStringLiteral("刷新"), &TFrmBaseVIPUpgrade::refresh},
                     {"btnPrint", QStringLiteral("打印"), &TFrmBaseVIPUpgrade::print},
                     {"btnExcel", QStringLiteral("Excel"), &TFrmBaseVIPUpgrade::exportExcel}};
    for (const auto& tool : gridTools) {
        QPushButton* button = namedButton(tool.name, tool.text, this);
        connect(button, &QPushButton::clicked, this, tool.command);
        m_gridButtons << button;
    }
    // The five grid buttons sit to the left of the dialog's own buttons.
    DialogButtons buttons(*this, [this] { ok(); });
    for (QPushButton* button : std::as_const(m_gridButtons))
        buttons.addLeft(button);
    // Ctrl+Enter saves the page on show, like OK.
    connect(ctrlEnter(), &QAction::triggered, this, &TFrmBaseVIPUpgrade::ok);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons.row());
    resize(720, 460);
}

// Each rule box is named "edt" plus its P_VIPRule field, the form ruleBox looks up.
QWidget* TFrmBaseVIPUpgrade::buildRulesPage()
{
    auto* page = named(new QWidget(m_pages), "bsSkinTabSheet2");
    auto* money = new QHBoxLayout;
    edtRecordMoney = wholeNumberBox(page, "edtRecordMoney");
    money->addWidget(named(new QLabel(QStringLiteral("消费或储值金额每"), page), "Label1"));
    money->addWidget(edtRecordMoney);
    money->addWidget(named(new QLabel(QStringLiteral("元积1分"), page), "Label2"));
    money->addStretch();

    rgRecordType = named(new RadioGroup(page), "rgRecordType");
    rgRecordType->setTitle(QStringLiteral("积分方式"));
    // Item 0 or 1 is stored as RecordType 0 or 1; CHRecordType follows the same pattern.
    rgRecordType->setItems({QStringLiteral("金额积分"), QStringLiteral("消费积分")});
    rgCHRecordType = named(new RadioGroup(page), "rgCHRecordType");
    rgCHRecordType->setTitle(QStringLiteral("储值卡积分规则"));
    rgCHRecordType->setItems({QStringLiteral("消费时积分"), QStringLiteral("储值时积分")});

    // The referral rule's two choices read as sentences around their boxes.
    auto* referral = named(new QGroupBox(QStringLiteral("介绍会员积分规则"), page), "rgResumeVIPType");
    rbResume0 = named(new QRadioButton(QStringLiteral("每推荐一位会员积"), referral), "rbResume0");
    rbResume1 = named(new QRadioButton(QStringLiteral("会员积"), referral), "rbResume1");
    // The group makes the two referral choices exclusive; ResumeVIPType 1 checks rbResume1, 0
    // checks rbResume0.
    auto* choices = new QButtonGroup(referral);
    choices->addButton(rbResume0, 0);
    choices->addButton(rbResume1, 1);
    edtResumeVIPRecord = wholeNumberBox(referral, "edtResumeVIPRecord");
    edtVIPRecord = wholeNumberBox(referral, "edtVIPRecord");
    edtVIPAddRecord = wholeNumberBox(referral, "edtVIPAddRecord");
    auto* referralGrid = new QGridLayout(referral);
    referralGrid->addWidget(rbResume0, 0, 0);
    referralGrid->addWidget(edtResumeVIPRecord, 0, 1);
    referralGrid->addWidget(named(new QLabel(QStringLiteral("分"), referral), "Label3"), 0, 2);
    referralGrid->addWidget(rbResume1, 1, 0);
    referralGrid->addWidget(edtVIPRecord, 1, 1);
    referralGrid->addWidget(named(new QLabel(QStringLiteral("分 介绍会员积"), referral), "Label4"), 1, 2);
    referralGrid->addWidget(edtVIPAddRecord, 1, 3);
    referralGrid->addWidget(named(new QLabel(QStringLiteral("分"), referral), "Label5"), 1, 4);
    referralGrid->setColumnStretch(5, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(money);
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(rgRecordType);
    kinds->addWidget(rgCHRecordType);
    layout->addLayout(kinds);
    layout->addWidget(referral);
    layout->addStretch();
    return page;
}

QLineEdit* TFrmBaseVIPUpgrade::ruleBox(const char* field) const
{
    // "RecordMoney" finds edtRecordMoney; a field without such a box gives nullptr.
    return findChild<QLineEdit*>(QStringLiteral("edt") + QLatin1String(field));
}

TFrmBaseVIPUpgrade::~TFrmBaseVIPUpgrade() = default;

void TFrmBaseVIPUpgrade::FormShow()
{
    ensureBuiltInCaptions(m_session, *this);
    TFrmBase::FormShow();
    m_pages->setCurrentIndex(0);
    // Called directly because setCurrentIndex emits currentChanged only when the index changes,
    // and it may already be 0.
    pageChanged();
    refresh();
    const QString memberClass = typeKindName(m_session, schema::TypeKind::MemberClass);
    QList<DataGridColumn> columns = m_grid->columns();
    // The pick lists are set on a copy of the columns and put back with setColumns: VIPType
    // choices are the S_Dit titles, VIPClass choices the base types of the member-class kind.
    columns[m_grid->columnOfField(QStringLiteral("VIPType"))].pickList =
        firstColumn(m_dm.SocketCon(), QStringLiteral("Select distinct FieldTitle from S_Dit where FieldName='VIPtype'"));
    columns[m_grid->columnOfField(QStringLiteral("VIPClass"))].pickList =
        firstColumn(m_dm.SocketCon(), QStringLiteral("Select distinct TName from B_BaseType where BType=?"), {memberClass});
    m_grid->setColumns(columns);
    // Saved grid settings are applied after the columns are final.
    m_gridSettings->applyOnce();
    CDRule.open(QStringLiteral("select * from P_VIPRule"));
    // A database without the seeded row gets it with the first save.
    if (CDRule.isEmpty()) {
        CDRule.append();
        CDRule.field(AutId).setValue(1);
        // All seven rule fields start at 0, so the boxes show 0 and the first choice of each group
        // is selected.
        for (const char* field : {"RecordMoney", "RecordType", "CHRecordType", "ResumeVIPType", "ResumeVIPRecord",
                                  "VIPRecord", "VIPAddRecord"})
            CDRule.field(QLatin1String(field)).setValue(0);
        CDRule.post();
    }
    showRules();
}

void TFrmBaseVIPUpgrade::done(int result)
{
    m_gridSettings->save();
    TFrmBase::done(result);
}

void TFrmBaseVIPUpgrade::pageChanged()
{
    // The grid buttons act on CDUpgrade, so they are hidden on the rules page.
    const bool upgrades = m_pages->currentIndex() == 0;
    for (QPushButton* button : std::as_const(m_gridButtons))
        button->setVisible(upgrades);
}

void TFrmBaseVIPUpgrade::markEdited()
{
    // Rows without an Aut_ID are not tracked; saveUpgrades checks them anyway because their Aut_ID
    // is null.
    if (!CDUpgrade.isEmpty() && !CDUpgrade.field(AutId).isNull())
        m_editedRows.insert(CDUpgrade.field(AutId).asInteger());
}

void TFrmBaseVIPUpgrade::refresh()
{
    // Reloaded rows are as stored, so the edit marks are dropped; the sort is cleared before the
    // rows are reopened.
    m_editedRows.clear();
    CDUpgrade.clearSort();
    CDUpgrade.open(QStringLiteral("select * from P_VIPUpgrade"));
}

void TFrmBaseVIPUpgrade::newRow()
{
    CDUpgrade.append();
    // A new row starts at factor 1, the top of the accepted range.
    CDUpgrade.field(QStringLiteral("Discount")).setValue(1);
}

void TFrmBaseVIPUpgrade::deleteRow()
{
    // Only a confirmed 1034 question deletes anything.
    if (CDUpgrade.isEmpty() || !m_session.ShowMessageCode(QStringLiteral("1034"), true))
        return;
    CDUpgrade.deleteRecord();
    // The deletion is sent at once; a result above zero counts failed updates, and then the
    // pending changes are cancelled and 1031 shown.
    if (CDUpgrade.applyUpdates(0) > 0) {
        CDUpgrade.cancelUpdates();
        m_session.ShowMessageCode(QStringLiteral("1031"));
        return;
    }
    // After a successful apply nothing is pending, so the marks are dropped.
    m_editedRows.clear();
}

void TFrmBaseVIPUpgrade::print()
{
    previewGrid(m_session, *m_grid, windowTitle(), this);
}

void TFrmBaseVIPUpgrade::exportExcel()
{
    // The last flag is true here, while the batch top-up list passes false.
    openExcelExchange(m_session, {this, m_grid, QStringLiteral("P_VIPUpgrade"), QString(), true});
}

bool TFrmBaseVIPUpgrade::saveUpgrades()
{
    // A row still being edited is posted first, so the values in the cell being typed are checked
    // and saved.
    if (CDUpgrade.state() != ClientDataset::State::Browse)
        CDUpgrade.post();
    // Every new or changed row is checked, not only the one the cursor is on.
    for (int row = 0; row < CDUpgrade.recordCount(); ++row) {
        const RowView shown = CDUpgrade.row(row);
        // Stored rows nobody changed are skipped; a new row with a null Aut_ID is always checked.
        if (!shown.field(AutId).isNull() && !m_editedRows.contains(shown.field(AutId).asInteger()))
            continue;
        if (const QString missing = refusalOfUpgrade(shown); !missing.isEmpty()) {
            // The cursor moves to the offending row before its message, and nothing is applied.
            CDUpgrade.moveTo(row);
            m_session.ShowMessageCode(missing);
            return false;
        }
    }
    // With nothing changed the save succeeds quietly, without a message.
    if (!CDUpgrade.hasChanges())
        return true;
    // On failure the marks are kept, so the next save checks the same rows again.
    if (CDUpgrade.applyUpdates(0) > 0) {
        m_session.ShowMessageCode(QStringLiteral("1030"));
        return false;
    }
    m_editedRows.clear();
    m_session.ShowMessageCode(QStringLiteral("1029"));
    return true;
}

void TFrmBaseVIPUpgrade::showRules()
{
    // A null field shows an empty box; otherwise the amount's units are divided by
    // Money::UnitsPerWhole for the whole-number boxes.
    const auto whole = [this](const char* field) {
        const FieldReader value = CDRule.field(QLatin1String(field));
        return value.isNull() ? QString() : QString::number(value.asMoney().units() / Money::UnitsPerWhole);
    };
    edtRecordMoney->setText(whole("RecordMoney"));
    edtResumeVIPRecord->setText(whole("ResumeVIPRecord"));
    edtVIPRecord->setText(whole("VIPRecord"));
    edtVIPAddRecord->setText(whole("VIPAddRecord"));
    // Any nonzero stored value selects the second choice.
    rgRecordType->setItemIndex(CDRule.field(QStringLiteral("RecordType")).asInteger() != 0 ? 1 : 0);
    rgCHRecordType->setItemIndex(CDRule.field(QStringLiteral("CHRecordType")).asInteger() != 0 ? 1 : 0);
    (CDRule.field(QStringLiteral("ResumeVIPType")).asInteger() != 0 ? rbResume1 : rbResume0)->setChecked(true);
}

bool TFrmBaseVIPUpgrade::saveRules()
{
    // Only a differing value is written, and edit() is called on the first one, so an untouched
    // page leaves CDRule in Browse with no changes.
    const auto store = [this](const char* field, const QVariant& value) {
        Field target = CDRule.field(QLatin1String(field));
        if (target.value() == value)
            return;
        if (CDRule.state() == ClientDataset::State::Browse)
            CDRule.edit();
        target.setValue(value);
    };
    // An empty box gives 0 and at most nine digits can reach toLongLong.
    const auto number = [](const QLineEdit* box) { return QVariant::fromValue(Money::fromWhole(box->text().toLongLong())); };
    store("RecordMoney", number(edtRecordMoney));
    store("ResumeVIPRecord", number(edtResumeVIPRecord));
    store("VIPRecord", number(edtVIPRecord));
    store("VIPAddRecord", number(edtVIPAddRecord));
    // No selected item (index -1) is stored as 0.
    store("RecordType", qint64(std::max(rgRecordType->itemIndex(), 0)));
    store("CHRecordType", qint64(std::max(rgCHRecordType->itemIndex(), 0)));
    store("ResumeVIPType", qint64(rbResume1->isChecked() ? 1 : 0));
    if (CDRule.state() != ClientDataset::State::Browse)
        CDRule.post();
    // With nothing changed the save returns true without contacting the server or reloading the
    // rule.
    if (!CDRule.hasChanges())
        return true;
    if (CDRule.applyUpdates(0) > 0) {
        m_session.ShowMessageCode(QStringLiteral("1030"));
        return false;
    }
    m_session.ShowMessageCode(QStringLiteral("1029"));
    // After a successful save the session reloads the rule, so the new values take effect.
    m_session.LoadVIPRule();
    return true;
}

void TFrmBaseVIPUpgrade::ok()
{
    // Only the page on show is saved; edits on the other page stay pending until that page is
    // saved.
    if (m_pages->currentIndex() == 0)
        saveUpgrades();
    else
        saveRules();
}

} // namespace kv::members
