/*
 * The system options dialog. It edits five groups of data: the server's company row (B_AccountInf
 * through the socket connection), the workstation's own company row and bill numbering rules (both
 * in the workstation database through LocalRows), the workstation options in the INI section
 * VIPSet, and a test of the card reader and customer display. The constructor builds the pages.
 * FormShow fills the display kinds, loads the companies and rules, then the options. save writes
 * options, rules, the local company and then the server company, and closes only when the server
 * accepts. Each option control is found in m_options by its object name, which doubles as its INI
 * key.
 */
#include "framework/options/USysOption.h"

#include "devices/CardReader.h"
#include "devices/CustomerDisplay.h"
#include "framework/grids/EditorBounds.h"
#include "framework/widgets/Captions.h"
#include "framework/widgets/CheckBoxTableModel.h"
#include "framework/session/DefaultFiles.h"
#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/widgets/RadioGroup.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/options/WorkstationOptions.h"
#include "schema/TypeKinds.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace kv {

namespace {

// The INI section that holds every workstation option written by this dialog.
const QString OptionsSection = QStringLiteral("VIPSet");
// The captions-file section holding the type tab captions, one of which names the branch list.
const QString TypeTabSection = QStringLiteral("FrmBTypebsSkinTabControl1");
// Put first in the display kind list when the list is built here. Index 0 then means no display.
const QString NoDevice = QStringLiteral("无设备");
// Column names of B_AccountInf, shared by the server and local pages and used as keys of their
// edit hashes.
const QStringList CompanyFields = {QStringLiteral("CompanyName"), QStringLiteral("CompanyTel"),
                                   QStringLiteral("CompanyFax"), QStringLiteral("CompanyAddr")};

QLineEdit* lineEdit(const QString& name, int maxLength, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    boundText(*edit, maxLength);
    return edit;
}

QComboBox* choiceCombo(const char* name, const QStringList& items, QWidget* parent)
{
    auto* combo = named(new QComboBox(parent), name);
    combo->addItems(items);
    return combo;
}

QLabel* label(const char* name, const QString& text, QWidget* parent)
{
    return named(new QLabel(text, parent), name);
}

// A page whose fields stand in one form at its top.
QWidget* formPage(const char* name, QFormLayout*& form)
{
    auto* page = named(new QWidget, name);
    // The form is handed back through the reference. The stretch below it keeps the fields at the
    // top of the page.
    form = new QFormLayout;
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addStretch();
    return page;
}

// The company fields of a page: a line edit per column named by the prefix and the column, and
// its label named by labelPrefix and the row number.
QHash<QString, QLineEdit*> companyEdits(const char* prefix, const char* labelPrefix, QFormLayout& form,
                                        QWidget* page)
{
    // In the same order as CompanyFields. For prefix "edt" and labelPrefix "Label" the first row
    // is edit "edtCompanyName" with label "Label1".
    static const QStringList captions = {QStringLiteral("公司名称"), QStringLiteral("联系电话"),
                                         QStringLiteral("传真号码"), QStringLiteral("公司地址")};
    QHash<QString, QLineEdit*> edits;
    for (int i = 0; i < CompanyFields.size(); ++i) {
        QLineEdit* edit = lineEdit(QString::fromLatin1(prefix) + CompanyFields.at(i), 50, page);
        auto* caption = new QLabel(captions.at(i), page);
        caption->setObjectName(QString::fromLatin1(labelPrefix) + QString::number(i + 1));
        form.addRow(caption, edit);
        edits.insert(CompanyFields.at(i), edit);
    }
    return edits;
}

// Writes text into the field of the dataset's current row when it differs, so that an untouched
// field does not count as a change.
void setIfChanged(ClientDataset& rows, const QString& field, const QString& text)
{
    if (rows.field(field).asString() == text)
        return;
    // Editing starts only from Browse, so a row just appended stays in Insert.
    if (rows.state() == ClientDataset::State::Browse)
        rows.edit();
    rows.field(field).setAsString(text);
}

// Does nothing for an empty dataset when every edit is blank, so no empty row is stored. Otherwise
// it appends one row if needed, then copies each edit that differs.
void copyEdits(ClientDataset& rows, const QHash<QString, QLineEdit*>& edits)
{
    bool typed = false;
    for (QLineEdit* edit : edits)
        typed = typed || !edit->text().isEmpty();
    if (rows.isEmpty() && !typed)
        return;
    if (rows.isEmpty())
        rows.append();
    for (auto it = edits.cbegin(); it != edits.cend(); ++it)
        setIfChanged(rows, it.key(), it.value()->text());
}

// A program path with blanks is quoted, since the drawer program's text is split like a command
// line.
QString asCommandLine(const QString& program)
{
    // For example, C:\Program Files\box.exe becomes "C:\Program Files\box.exe", while a path
    // without blanks stays as it is.
    return program.contains(u' ') ? u'"' + program + u'"' : program;
}

} // namespace

// Both LocalRows use the workstation database: the company row keyed by Aut_ID and the numbering
// rules keyed by TableName.
TFrmSysOption::TFrmSysOption(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_dm(dm)
    , m_localCompanyRows(dm.DBDitCon(), QStringLiteral("B_AccountInf"), QStringLiteral("Aut_ID"))
    , m_numberRuleRows(dm.DBDitCon(), QStringLiteral("Dit_BillID"), QStringLiteral("TableName"))
{
    setObjectName(QStringLiteral("FrmSysOption"));
    setWindowTitle(QStringLiteral("系统参数"));
    m_serverCompany.setObjectName(QStringLiteral("CDS_Company"));
    // The server company dataset goes through the socket connection, not the workstation database.
    m_serverCompany.setConnection(&dm.SocketCon());
    m_localCompany.setObjectName(QStringLiteral("CDS_LocalCompany"));
    m_numberRules.setObjectName(QStringLiteral("CDS_BillID"));

    m_pages = named(new QTabWidget(this), "bsSkinPageControl1");
    m_pages->addTab(buildServerCompanyPage(), QStringLiteral("Company Inf"));
    m_pages->addTab(buildLocalCompanyPage(), QStringLiteral("本店资料"));
    m_pages->addTab(buildNumberRulePage(), QStringLiteral("单据编号"));
    // A program without bill numbers of its own (KVTech) neither shows nor saves the rules.
    m_pages->setTabVisible(m_pages->indexOf(m_ruleGrid->parentWidget()), session.files().numberingRules);
    m_pages->addTab(buildOptionPage(), QStringLiteral("系统选项"));
    // Kept in a member so showCardReaderPage can find its tab by index.
    m_cardReaderPage = buildCardReaderPage();
    m_pages->addTab(m_cardReaderPage, QStringLiteral("读卡器"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    buildButtons();

    // Ctrl+F2 fires while focus is anywhere in the dialog and shows or hides the rule keys.
    auto* toggle = new QAction(this);
    toggle->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2));
    toggle->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(toggle);
    connect(toggle, &QAction::triggered, this, &TFrmSysOption::toggleRuleKeys);
    // Ctrl+Enter saves, like the dialog's save button.
    connect(ctrlEnter(), &QAction::triggered, this, &TFrmSysOption::save);
    resize(760, 560);
}

TFrmSysOption::~TFrmSysOption()
{
    // Releases a reader left open by the test buttons.
    closeTestReader();
}

// ---- building -------------------------------------------------------------------------------------

QWidget* TFrmSysOption::buildServerCompanyPage()
{
    QFormLayout* form = nullptr;
    QWidget* page = formPage("bsSkinTabSheet1", form);
    // Gives edits named "edtCompanyName" and so on, with labels Label1 to Label4.
    m_serverFields = companyEdits("edt", "Label", *form, page);
    m_remark = named(new QPlainTextEdit(page), "memRemark");
    m_remark->setMaximumHeight(90);
    form->addRow(label("Label5", QStringLiteral("备注"), page), m_remark);
    return page;
}

QWidget* TFrmSysOption::buildLocalCompanyPage()
{
    QFormLayout* form = nullptr;
    QWidget* page = formPage("bsSkinTabSheet2", form);
    // The same four fields as the server page, named with "edtLocal" and "LocalLabel".
    m_localFields = companyEdits("edtLocal", "LocalLabel", *form, page);
    m_branch = named(new QComboBox(page), "comF_ID");
    // The branch list is the type dictionary's branch kind, named by the caption of its tab.
    markCombo(*m_branch, TypeComboTag,
              m_session.ReadIniText(m_session.files().captions, TypeTabSection,
                                    schema::typeKindCaptionKey(schema::TypeKind::Branch)));
    form->addRow(label("Label6", QStringLiteral("本店编号"), page), m_branch);
    return page;
}

QWidget* TFrmSysOption::buildNumberRulePage()
{
    auto* page = named(new QWidget, "bsSkinTabSheet3");
    // The model reads m_numberRules directly, so moving the grid also moves that dataset.
    m_ruleModel = new CheckBoxTableModel(&m_numberRules, this);
    setRuleColumns();
    m_ruleGrid = named(new QTableView(page), "BillIDGrid");
    m_ruleGrid->setModel(m_ruleModel);
    m_ruleGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ruleGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_ruleGrid->verticalHeader()->setDefaultSectionSize(24);
    m_ruleGrid->horizontalHeader()->setStretchLastSection(true);
    // Column 1 is TableName, hidden until Ctrl+F2.
    m_ruleGrid->setColumnHidden(1, true);
    connect(m_ruleGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // Keeps the dataset's current row on the grid's current row.
                if (current.isValid())
                    m_numberRules.moveTo(current.row());
            });
    (new QVBoxLayout(page))->addWidget(m_ruleGrid);
    return page;
}

void TFrmSysOption::setRuleColumns()
{
    // Rebuilt by toggleRuleKeys, so the TableTitle column's flag follows m_ruleKeysShown.
    m_ruleModel->setColumns({
        {QStringLiteral("TableTitle"), QStringLiteral("单据名称"), m_ruleKeysShown},
        {QStringLiteral("TableName"), QStringLiteral("编号类别"), false},
        {QStringLiteral("Prex"), QStringLiteral("前缀"), true},
        {QStringLiteral("LastID"), QStringLiteral("当前序号"), true},
        {QStringLiteral("is_Client"), QStringLiteral("客户端"), true},
        {QStringLiteral("is_Prex"), QStringLiteral("使用前缀"), true},
        {QStringLiteral("is_Year"), QStringLiteral("年"), true},
        {QStringLiteral("is_Month"), QStringLiteral("月"), true},
        {QStringLiteral("is_Date"), QStringLiteral("月日"), true},
        {QStringLiteral("iLen"), QStringLiteral("序号位数"), true},
    });
}

QWidget* TFrmSysOption::optionControl(QWidget* control)
{
    // The control's object name must match an option key, since loading and writing find controls
    // only by that name.
    m_options.insert(control->objectName(), control);
    return control;
}

QWidget* TFrmSysOption::buildOptionPage()
{
    auto* page = named(new QWidget, "bsSkinTabSheet4");

    auto* member = named(new QGroupBox(QStringLiteral("会员卡"), page), "GroupBox1");
    auto* memberForm = new QFormLayout(member);
    memberForm->addRow(label("Label7", QStringLiteral("会员查找"), member),
                       optionControl(choiceCombo("comSKType", cardInputModeNames(), member)));
    auto* readerKind = choiceCombo("comCarType", cardReaderKindNames(), member);
    memberForm->addRow(label("Label8", QStringLiteral("读卡器"), member), optionControl(readerKind));
    // Index 1 of the reader kinds shows the card reader page, and any other index hides it.
    connect(readerKind, &QComboBox::currentIndexChanged, this, [this](int index) { showCardReaderPage(index == 1); });
    // Registered so its stored value is loaded and read back like the others, though it is never
    // shown.
    optionControl(lineEdit(QStringLiteral("edtVIP"), 50, member))->hide();

    auto* cashier = named(new QGroupBox(QStringLiteral("收银"), page), "GroupBox2");
    auto* cashierLayout = new QVBoxLayout(cashier);
    const struct {
        const char* key;
        const char16_t* text;
        bool hidden;
    } flags[] = {
        {"bGathReturn", u"收银时显示找零窗口", true}, {"bGathEmp", u"收银时选择营业员", true},
        {"bCloseCalc", u"退出系统时进行会员结算", false}, {"bPOS", u"使用银行卡终端", true},
        {"bPOSPrint", u"结账后打印小票", false},
    };
    // Hidden flags are still registered, so their stored values keep passing through load and
    // write.
    for (const auto& flag : flags) {
        QWidget* box = optionControl(named(new QCheckBox(QString::fromUtf16(flag.text), cashier), flag.key));
        box->setVisible(!flag.hidden);
        cashierLayout->addWidget(box);
    }
    cashierLayout->addStretch();

    auto* drawer = named(new QGroupBox(QStringLiteral("钱箱"), page), "GroupBox3");
    auto* drawerForm = new QFormLayout(drawer);
    drawerForm->addRow(label("Label9", QStringLiteral("钱箱接口"), drawer),
                       optionControl(choiceCombo("comBOXType", drawerKindNames(), drawer)));
    auto* programRow = new QHBoxLayout;
    programRow->addWidget(optionControl(lineEdit(QStringLiteral("edtFile"), 255, drawer)));
    QPushButton* browse = namedButton("btnFile", QStringLiteral("..."), drawer);
    browse->setFixedWidth(32);
    connect(browse, &QPushButton::clicked, this, &TFrmSysOption::chooseDrawerProgram);
    programRow->addWidget(browse);
    drawerForm->addRow(label("Label10", QStringLiteral("开钱箱程序"), drawer), programRow);

    auto* display = named(new QGroupBox(QStringLiteral("客户显示屏"), page), "GroupBox4");
    auto* displayForm = new QFormLayout(display);
    displayForm->addRow(label("Label11", QStringLiteral("显示屏型号"), display),
                        optionControl(named(new QComboBox(display), "comCustBoxType")));
    auto* port = choiceCombo("comPort", displayPortNames(), display);
    // A device path (a USB serial adapter) can be typed instead of a COM name.
    port->setEditable(true);
    displayForm->addRow(label("Label12", QStringLiteral("串口"), display), optionControl(port));
    QPushButton* test = namedButton("btnTestCust", QStringLiteral("测试客显"), display);
    connect(test, &QPushButton::clicked, this, &TFrmSysOption::testCustomerDisplay);
    displayForm->addRow(QString(), test);

    auto* charging = named(new QGroupBox(QStringLiteral("折扣与计费"), page), "GroupBox5");
    auto* chargingForm = new QFormLayout(charging);
    chargingForm->addRow(optionControl(named(new QCheckBox(QStringLiteral("开单使用全单折扣"), charging), "bAllDiscount")));
    auto* rate = named(new QDoubleSpinBox(charging), "ADiscount");
    // A rate below 0 would make every bill opened with it negative.
    rate->setRange(0, 1);
    // Four decimals, so a rate such as 0.8750 survives the round trip.
    rate->setDecimals(4);
    rate->setSingleStep(0.05);
    chargingForm->addRow(label("Label13", QStringLiteral("全单折扣率"), charging), optionControl(rate));
    const struct {
        const char* key;
        const char* labelName;
        const char16_t* text;
    } minuteFields[] = {
        {"JSTime", "Label14", u"计时单位(分钟)"},
        {"XFOrder", "Label15", u"预订提前安排(分钟)"},
        {"XFOrderOut", "Label16", u"预订过时作废(分钟)"},
    };
    for (const auto& field : minuteFields) {
        auto* minutes = named(new QSpinBox(charging), field.key);
        // Each minute field takes 0 to 60. showOption puts 30 here when the stored text is not a
        // number.
        minutes->setRange(0, 60);
        chargingForm->addRow(label(field.labelName, QString::fromUtf16(field.text), charging), optionControl(minutes));
        // The two rounding choices go right after the unit of charge they refine.
        if (QString::fromLatin1(field.key) == u"JSTime") {
            chargingForm->addRow(label("Label17", QStringLiteral("不足一个单位"), charging),
                                 optionControl(choiceCombo("JSType", chargeUnitRoundingNames(), charging)));
            chargingForm->addRow(label("Label18", QStringLiteral("合计抹零"), charging),
                                 optionControl(choiceCombo("HJMolin", totalRoundingNames(), charging)));
        }
    }

    // The left column holds members, cashier and drawer. The right column holds the display, with
    // charging spanning rows 1 and 2. Row 3 takes the spare height.
    auto* grid = new QGridLayout(page);
    grid->addWidget(member, 0, 0);
    grid->addWidget(cashier, 1, 0);
    grid->addWidget(drawer, 2, 0);
    grid->addWidget(display, 0, 1);
    grid->addWidget(charging, 1, 1, 2, 1);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget* TFrmSysOption::buildCardReaderPage()
{
    auto* page = named(new QWidget, "bsSkinTabSheet5");
    auto* form = new QFormLayout;
    form->addRow(label("Label19", QStringLiteral("读卡器端口"), page),
                 optionControl(choiceCombo("ComCardPort", cardReaderPortNames(), page)));
    // The chosen item index is stored as option RGCarType.
    auto* chips = named(new RadioGroup(page), "RGCarType");
    chips->setTitle(QStringLiteral("IC卡类型"));
    chips->setTitleFromCaptions(true);
    chips->setItems(devices::cardChipNames());
    optionControl(chips);
    QPushButton* open = namedButton("btnOpenCard", QStringLiteral("打开读卡器"), page);
    QPushButton* readType = namedButton("btnCardType", QStringLiteral("读取卡类型"), page);
    connect(open, &QPushButton::clicked, this, &TFrmSysOption::openCardReader);
    connect(readType, &QPushButton::clicked, this, &TFrmSysOption::readCardType);
    auto* buttons = new QVBoxLayout;
    buttons->addLayout(form);
    buttons->addWidget(open);
    buttons->addWidget(readType);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(page);
    layout->addLayout(buttons);
    layout->addWidget(chips, 1);
    return page;
}

void TFrmSysOption::buildButtons()
{
    // layout() is the QVBoxLayout made in the constructor, so this call must come after that
    // layout exists.
    const DialogButtons buttons(*this, [this] { save(); });
    static_cast<QVBoxLayout*>(layout())->addLayout(buttons.row());
}

// ---- showing --------------------------------------------------------------------------------------

void TFrmSysOption::FormShow()
{
    TFrmBase::FormShow();
    // The kinds must be listed before loadOptions, or a stored comCustBoxType index past the item
    // count selects nothing.
    fillDisplayKinds();
    loadCompanies();
    loadOptions();
    m_pages->setCurrentIndex(0);
    // Needed because loading the stored reader kind emits no change signal when the index is
    // already current.
    showCardReaderPage(static_cast<QComboBox*>(m_options.value(QStringLiteral("comCarType")))->currentIndex() == 1);
}

void TFrmSysOption::fillDisplayKinds()
{
    auto* kinds = static_cast<QComboBox*>(m_options.value(QStringLiteral("comCustBoxType")));
    kinds->clear();
    // Kinds listed in the session files are used as given, without the NoDevice entry.
    if (!m_session.files().displayKinds.isEmpty()) {
        kinds->addItems(m_session.files().displayKinds);
        return;
    }
    // A workstation starts with the kinds this program has drivers for.
    installDefaultFile(m_session.displayKindFile(), defaultDisplayKindText());
    kinds->addItem(NoDevice);
    kinds->addItems(devices::readDisplayKinds(m_session.displayKindFile()));
}

void TFrmSysOption::loadCompanies()
{
    // Each server edit shows its column from the first row. The remark goes in the memo.
    m_serverCompany.open(QStringLiteral("select * from B_AccountInf"));
    for (auto it = m_serverFields.cbegin(); it != m_serverFields.cend(); ++it)
        it.value()->setText(m_serverCompany.field(it.key()).asString());
    m_remark->setPlainText(m_serverCompany.field(QStringLiteral("Remark")).asString());

    // Rules are loaded only when the program numbers its own bills, as at save.
    if (m_session.files().numberingRules) {
        m_numberRuleRows.load(m_numberRules);
        m_ruleGrid->resizeColumnsToContents();
    }
    m_localCompanyRows.load(m_localCompany);
    for (auto it = m_localFields.cbegin(); it != m_localFields.cend(); ++it)
        it.value()->setText(m_localCompany.field(it.key()).asString());
    // findText gives -1 for a branch missing from the list, which leaves nothing selected.
    m_branch->setCurrentIndex(m_branch->findText(m_localCompany.field(QStringLiteral("F_ID")).asString()));
}

void TFrmSysOption::showCardReaderPage(bool shown)
{
    m_pages->setTabVisible(m_pages->indexOf(m_cardReaderPage), shown);
}

bool TFrmSysOption::isCardReaderPageShown() const
{
    return m_pages->isTabVisible(m_pages->indexOf(m_cardReaderPage));
}

// ---- options --------------------------------------------------------------------------------------

void TFrmSysOption::loadOptions()
{
    // The stored text is kept raw. shownOptionValue turns it into what the control shows.
    m_storedOptions.clear();
    for (const OptionField& field : workstationOptionFields()) {
        const QString stored = m_session.ReadIniText(m_session.files().options, OptionsSection, field.key);
        m_storedOptions.insert(field.key, stored);
        showOption(field.key, shownOptionValue(field, stored));
    }
}

void TFrmSysOption::showOption(const QString& key, const QString& value)
{
    QWidget* control = m_options.value(key);
    // An index that is not a number, or is not below the item count, clears the choice. For
    // example, "7" with three items gives -1.
    if (auto* group = qobject_cast<RadioGroup*>(control)) {
        bool ok = false;
        const int index = value.toInt(&ok);
        group->setItemIndex(ok && index < group->count() ? index : -1);
    } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
        // Only the exact text "true" checks the box.
        box->setChecked(value == u"true");
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        if (combo->isEditable()) {
            // An editable combo, the display port, shows the stored text, so a typed device path
            // comes back as it was.
            combo->setCurrentText(value);
        } else {
            bool ok = false;
            const int index = value.toInt(&ok);
            combo->setCurrentIndex(ok && index < combo->count() ? index : -1);
        }
    } else if (auto* rate = qobject_cast<QDoubleSpinBox*>(control)) {
        // Text that is not money shows as 1.
        rate->setValue(Money::parse(value).value_or(Money::fromWhole(1)).toDouble());
    } else if (auto* minutes = qobject_cast<QSpinBox*>(control)) {
        bool ok = false;
        const int number = value.toInt(&ok);
        minutes->setValue(ok ? number : 30);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(value);
    }
}

QString TFrmSysOption::optionValue(const QString& key) const
{
    QWidget* control = m_options.value(key);
    // Reads each control back into the same text forms that showOption accepts.
    if (auto* group = qobject_cast<RadioGroup*>(control))
        return QString::number(group->itemIndex());
    if (auto* box = qobject_cast<QCheckBox*>(control))
        return box->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->isEditable() ? combo->currentText().trimmed() : QString::number(combo->currentIndex());
    if (auto* rate = qobject_cast<QDoubleSpinBox*>(control))
        return Money::fromDouble(rate->value()).toString();
    // Whole minutes as plain integers: the session reads them as integers.
    if (auto* minutes = qobject_cast<QSpinBox*>(control))
        return QString::number(minutes->value());
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    // A key without a registered control gives empty text.
    return {};
}

void TFrmSysOption::writeOptions()
{
    for (const OptionField& field : workstationOptionFields()) {
        // Options this window does not show keep whatever is stored.
        if (field.hidden)
            continue;
        m_session.WriteIniText(m_session.files().options, OptionsSection, field.key, optionValue(field.key));
    }
}

// ---- saving ---------------------------------------------------------------------------------------

void TFrmSysOption::save()
{
    // Options, rules and the local company are written before the server. A server failure shows
    // 1030 and keeps the dialog open, with those writes already done.
    writeOptions();
    if (m_session.files().numberingRules)
        m_numberRuleRows.saveChanges(m_numberRules);
    copyLocalCompanyEdits();
    m_localCompanyRows.saveChanges(m_localCompany);
    if (!saveServerCompany()) {
        m_session.ShowMessageCode(QStringLiteral("1030"));
        return;
    }
    m_session.ShowMessageCode(QStringLiteral("1029"));
    accept();
}

void TFrmSysOption::copyLocalCompanyEdits()
{
    // A branch chosen on an empty local page creates the row even when every company edit is
    // blank.
    if (m_localCompany.isEmpty() && !m_branch->currentText().isEmpty())
        m_localCompany.append();
    copyEdits(m_localCompany, m_localFields);
    if (!m_localCompany.isEmpty())
        setIfChanged(m_localCompany, QStringLiteral("F_ID"), m_branch->currentText());
    // Posts the pending insert or edit so saveChanges sees the final values.
    if (m_localCompany.state() != ClientDataset::State::Browse)
        m_localCompany.post();
}

bool TFrmSysOption::saveServerCompany()
{
    copyEdits(m_serverCompany, m_serverFields);
    if (!m_serverCompany.isEmpty())
        setIfChanged(m_serverCompany, QStringLiteral("Remark"), m_remark->toPlainText());
    // Nothing changed means nothing is sent to the server, and the save counts as done.
    if (!m_serverCompany.hasChanges())
        return true;
    // Counts as saved only when applyUpdates returns 0.
    return m_serverCompany.applyUpdates(0) == 0;
}

// ---- rules grid -----------------------------------------------------------------------------------

void TFrmSysOption::toggleRuleKeys()
{
    // Without numbering rules, the rules page is hidden and the key does nothing.
    if (!m_session.files().numberingRules)
        return;
    m_ruleKeysShown = !m_ruleKeysShown;
    setRuleColumns();
    m_ruleGrid->setColumnHidden(1, !m_ruleKeysShown);
}

// ---- devices --------------------------------------------------------------------------------------

void TFrmSysOption::chooseDrawerProgram()
{
    // Opens in the program folder, and the path is quoted when it has blanks.
    const QString program = m_session.fileDialogs().openFileName(this, QStringLiteral("开钱箱程序"), m_session.AppDir,
                                                                QStringLiteral("开钱箱程序 (*)"));
    if (!program.isEmpty())
        static_cast<QLineEdit*>(m_options.value(QStringLiteral("edtFile")))->setText(asCommandLine(program));
}

void TFrmSysOption::openCardReader()
{
    // An index below 0, meaning no port chosen, shows message 0012.
    const int port = static_cast<QComboBox*>(m_options.value(QStringLiteral("ComCardPort")))->currentIndex();
    if (port < 0) {
        m_session.ShowMessageCode(QStringLiteral("0012"));
        return;
    }
    // Any earlier test reader is closed first, so a second click does not leave two handles open.
    closeTestReader();
    const int handle = m_session.cardReader().InitCardDev(port, 0);
    // A handle of 0 or less means the reader did not open, and message 0013 is shown.
    if (handle <= 0) {
        m_session.ShowMessageCode(QStringLiteral("0013"));
        return;
    }
    m_testHandle = handle;
}

void TFrmSysOption::readCardType()
{
    // Does nothing until openCardReader has produced a handle.
    if (m_testHandle > 0)
        static_cast<RadioGroup*>(m_options.value(QStringLiteral("RGCarType")))
            ->setItemIndex(m_session.cardReader().testCardType(m_testHandle));
}

void TFrmSysOption::closeTestReader()
{
    if (m_testHandle > 0)
        m_session.cardReader().closeCardDev(m_testHandle, 0);
    // Reset even when nothing was open, so later calls see no reader.
    m_testHandle = 0;
}

void TFrmSysOption::testCustomerDisplay()
{
    // The display and the card reader may share a port.
    if (m_session.CardReaderHandle > 0) {
        m_session.cardReader().closeCardDev(m_session.CardReaderHandle, 0);
        m_session.CardReaderHandle = 0;
    }
    const auto* kinds = static_cast<QComboBox*>(m_options.value(QStringLiteral("comCustBoxType")));
    if (kinds->currentIndex() >= 0) {
        // One less than the index, matching the NoDevice entry at the top. For example, the third
        // item (index 2) gives kind 1.
        const int kind = kinds->currentIndex() - 1;
        // Read through optionValue, so a typed port is trimmed the same way it is stored.
        const QString port = optionValue(QStringLiteral("comPort"));
        devices::CustomerDisplay& display = m_session.customerDisplay();
        // Closed before opening, so a port left open by an earlier test is released.
        display.CloseCom(kind);
        if (display.OpenCom(kind, port)) {
            // Fixed sample amounts and a greeting, just to show the display responds.
            display.SendCom(port, kind, QStringLiteral("合计"), QStringLiteral("800.08"), QStringLiteral("100.01"),
                            QStringLiteral("欢迎光临"));
            display.CloseCom(kind);
        } else {
            m_session.prompter().inform(QStringLiteral("提示"), QStringLiteral("无法打开串口"));
        }
    }
    // Swipes would fail for the rest of the run with the reader left closed.
    if (m_session.CardReaderType == 1)
        m_session.CardReaderHandle = m_session.cardReader().InitCardDev(m_session.CardReaderPort, 0);
}

void TFrmSysOption::done(int result)
{
    // Closes the test reader on accept and on reject alike, before the dialog finishes.
    closeTestReader();
    TFrmBase::done(result);
}

} // namespace kv
