/*
 * Builds the member sale window: a list of saved member sales and an entry page on which the
 * operator picks a member, enters goods lines and checks out. The lines, the member and the
 * catalogues all live in the window's MemberSale. Its sale dataset feeds the grid, and each scroll
 * of that dataset refills the editors. saveLine turns the editors into a line, and checkout saves
 * the current editors before MemberSale runs its transaction. m_loadingLine stops the goods
 * combo's change signal and the scroll signal from reacting while code itself fills the editors.
 * In cashier mode the entry page is hidden and New opens the full-screen cashier.
 */
#include "sales/UBaseSale.h"

#include "catalogues/CatalogueWindows.h"
#include "framework/grids/EditorBounds.h"
#include "framework/widgets/Captions.h"
#include "framework/shell/CommandDispatcher.h"
#include "framework/widgets/DataLabel.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/grids/AmountEdit.h"
#include "framework/grids/DataGrid.h"
#include "framework/rules/DiscountRate.h"
#include "framework/lookup/LookupComboBox.h"
#include "frontdesk/CommandBar.h"
#include "members/MemberPhotos.h"
#include "members/UBaseVIPImage.h"
#include "sales/UBaseSalePos.h"
#include "sales/MemberFieldsView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kv::sales {

namespace {

// Client setting that keeps the 金额积分 box between sessions, stored as the text "true" or "false".
const QString SaleRecordSetting = QStringLiteral("VIPSaleRecord");

// The indices below are positions in the columns list, so they must change whenever that list is
// reordered.
ListWindow::Config saleListConfig(TCanYinPublic& session)
{
    ListWindow::Config config;
    config.table = QStringLiteral("D_YW");
    config.provider = QStringLiteral("DPSQL");
    config.dateField = QStringLiteral("YDate");
    config.idField = QStringLiteral("YID");
    config.columns = {{QStringLiteral("YID"), QStringLiteral("单号"), 130},
                      {QStringLiteral("YDate"), QStringLiteral("日期"), 90},
                      {QStringLiteral("P_VIP"), QStringLiteral("会员卡号"), 90},
                      {QStringLiteral("VIPName"), QStringLiteral("姓名"), 70},
                      {QStringLiteral("VIPType"), QStringLiteral("卡类型"), 70},
                      {QStringLiteral("G_ID"), QStringLiteral("编号"), 70},
                      {QStringLiteral("G_Name"), QStringLiteral("项目名称"), 140},
                      {QStringLiteral("Amount"), QStringLiteral("数量"), 60},
                      {QStringLiteral("YPrice"), QStringLiteral("单价"), 70},
                      {QStringLiteral("DisCount"), QStringLiteral("折扣"), 50},
                      {QStringLiteral("Total"), QStringLiteral("金额"), 80},
                      {QStringLiteral("JRecord"), QStringLiteral("积分"), 60},
                      {QStringLiteral("EName"), QStringLiteral("销售员"), 70},
                      {QStringLiteral("Operator"), QStringLiteral("操作员"), 70},
                      {QStringLiteral("EFD"), QStringLiteral("分店"), 70}};
    // Columns 8 (YPrice) and 10 (Total) show as money. Amount (7), Total (10) and JRecord (11) are
    // summed in the footer, and the number column counts rows.
    for (int column : {8, 10})
        config.columns[column].money = true;
    for (int column : {7, 10, 11})
        config.columns[column].footer = FooterKind::Sum;
    config.columns[0].footer = FooterKind::Count;
    config.groupings = {
        ListWindow::dictionaryGrouping("CBVIPType", QStringLiteral("卡类型"), QStringLiteral("VIPtype"),
                                       QStringLiteral("VIPType")),
        ListWindow::typeListGrouping("CBEFD", QStringLiteral("分店"), typeKindName(session, schema::TypeKind::Branch),
                                     QStringLiteral("EFD")),
        ListWindow::typeListGrouping("CBVIPClass", QStringLiteral("会员等级"),
                                     typeKindName(session, schema::TypeKind::MemberClass), QStringLiteral("VIPClass"))};
    config.excelTable = QStringLiteral("D_Sale");
    // Exporting writes the D_Sale table; importing is switched off for this list.
    config.excelImport = false;
    return config;
}

QPushButton* entryButton(QWidget* parent, const char* name, const QString& text)
{
    // Buttons take no focus, so a click or a function key leaves the cursor in the editor the
    // operator was typing in.
    QPushButton* button = namedButton(name, text, parent);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// A line's numbers take no sign: a sale neither pays a card back nor takes points from it.
QLineEdit* amountEdit(QWidget* parent, const char* name)
{
    // The box's name is its column's, after "edt".
    auto* edit = named(new AmountEdit(parent, numberKindOfColumn(QString::fromLatin1(name).mid(3))), name);
    edit->setMaximumWidth(110);
    return edit;
}

Money typedMoney(const QLineEdit* edit)
{
    // Empty or unreadable text counts as 0, so computing points never stops on a half-typed
    // number. saveLine parses strictly instead and refuses such text.
    return Money::parse(edit->text().trimmed()).value_or(Money());
}

QString moneyText(Money value)
{
    // Quantities and prices show two decimals; discount, points per unit and points use Money's
    // own text instead.
    return value.format(u"#0.00");
}

// Presses a command button when the operator could: shown and enabled.
void pressIfAvailable(QPushButton* button)
{
    // A hidden or disabled button ignores its key, so F5, F9 and F10 cannot act on a page that is
    // read-only.
    if (button->isVisible() && button->isEnabled())
        button->click();
}

} // namespace

TFrmBaseSale::TFrmBaseSale(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : ListWindow(session, dm, saleListConfig(session), parent)
    , m_sale(session, dm.SocketCon(), MemberSale::Kind::SaleWindow)
{
    setObjectName(QStringLiteral("FrmBaseSale"));
    setWindowTitle(QStringLiteral("会员消费"));
    // The list offers no deletion of saved member sales.
    if (QWidget* deleteButton = findChild<QWidget*>(QStringLiteral("sptDelete")))
        deleteButton->hide();
    // The list page comes first and the entry page is the second tab.
    m_pages = pagesWithList("TSList", QStringLiteral("消费记录"));
    m_entryPage = buildEntryPage();
    m_pages->addTab(m_entryPage, QStringLiteral("消费录入"));
    // Read only when a line needs a branch and the session has none; an empty combo yields an
    // empty branch.
    m_sale.fallbackBranch = [this] { return cbBranch->count() > 0 ? cbBranch->itemText(0) : QString(); };
    bindKeys();
    // Every move of the current line, the grid's included, puts the new line's values into the
    // editors.
    connect(&m_sale.TCDSale, &ClientDataset::afterScroll, this, &TFrmBaseSale::loadLineIntoEditors);
}

TFrmBaseSale::~TFrmBaseSale()
{
    // Editors lose the focus while the children go; nothing may reach the window then.
    m_sale.TCDSale.disconnect(this);
}

QString TFrmBaseSale::fixedCondition() const
{
    // The list shows only member sales: the D_YW rows whose BID is MemberSaleKind.
    return QStringLiteral("BID=%1").arg(MemberSaleKind);
}

// ---- building ---------------------------------------------------------------------------------------

QWidget* TFrmBaseSale::buildEntryPage()
{
    auto* page = named(new QWidget, "TSEdit");
    // Set before the panels are built, because each panel parents its group box to the page.
    m_entryPage = page;
    auto* top = new QHBoxLayout;
    top->addWidget(buildMemberPanel(), 3);
    auto* right = new QVBoxLayout;
    right->addWidget(buildHeader());
    right->addWidget(buildGoodsPanel());
    top->addLayout(right, 4);

    GridSale = named(new DataGrid(page), "GridSale");
    QList<DataGridColumn> columns = {{QStringLiteral("G_ID"), QStringLiteral("编号"), 70},
                                     {QStringLiteral("G_Name"), QStringLiteral("项目名称"), 150},
                                     {QStringLiteral("G_Unit"), QStringLiteral("单位"), 50},
                                     {QStringLiteral("Amount"), QStringLiteral("数量"), 60},
                                     {QStringLiteral("YPrice"), QStringLiteral("单价"), 70},
                                     {QStringLiteral("DisCount"), QStringLiteral("折扣"), 50},
                                     {QStringLiteral("Total"), QStringLiteral("金额"), 80},
                                     {QStringLiteral("JRecord"), QStringLiteral("积分"), 60},
                                     {QStringLiteral("EName"), QStringLiteral("销售员"), 80},
                                     {QStringLiteral("YID"), QStringLiteral("单号"), 130}};
    // YPrice (4) and Total (6) show as money; Amount (3), Total (6) and JRecord (7) are summed in
    // the footer.
    for (int column : {4, 6})
        columns[column].money = true;
    for (int column : {3, 6, 7})
        columns[column].footer = FooterKind::Sum;
    GridSale->setColumns(columns);
    // The grid shows MemberSale's own dataset, so selecting a row changes the current line that
    // SaveLine writes into.
    GridSale->setDataset(&m_sale.TCDSale);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addWidget(GridSale, 1);
    layout->addWidget(buildButtons());
    return page;
}

QWidget* TFrmBaseSale::buildMemberPanel()
{
    auto* box = named(new QGroupBox(QStringLiteral("会员信息"), m_entryPage), "GBMember");
    auto* grid = new QGridLayout(box);
    edtVIP = named(new QLineEdit(box), "edtVIP");
    edtVIP->setPlaceholderText(QStringLiteral("会员卡号或手机号(F4)"));
    boundText(*edtVIP, 50, QStringLiteral("会员卡号或手机号"));
    // The filter clears the box on Escape; Enter reaches memberEntered through enterPressed.
    edtVIP->installEventFilter(this);
    m_swipe = entryButton(box, "sbtSwipe", QStringLiteral("刷卡(F5)"));
    connect(m_swipe, &QPushButton::clicked, this, &TFrmBaseSale::swipeCard);
    QPushButton* newMemberButton = entryButton(box, "sbtNewVIP", QStringLiteral("新会员"));
    connect(newMemberButton, &QPushButton::clicked, this, &TFrmBaseSale::newMember);
    QPushButton* showMemberButton = entryButton(box, "sbtShowVIP", QStringLiteral("会员资料"));
    connect(showMemberButton, &QPushButton::clicked, this, &TFrmBaseSale::showMember);
    QPushButton* topUpButton = entryButton(box, "sbtTopUp", QStringLiteral("充值"));
    connect(topUpButton, &QPushButton::clicked, this, &TFrmBaseSale::topUp);
    auto* find = new QHBoxLayout;
    find->addWidget(edtVIP, 1);
    find->addWidget(m_swipe);
    find->addWidget(newMemberButton);
    find->addWidget(showMemberButton);
    find->addWidget(topUpButton);
    grid->addLayout(find, 0, 0, 1, 5);

    const QList<MemberField> dates = {{"JoinDate", QStringLiteral("入会日期:")}, {"EndDate", QStringLiteral("到期日期:")},
                                      {"EFD", QStringLiteral("分店:")},         {"VIPBirthDate", QStringLiteral("生日:")},
                                      {"VIPNBirthDate", QStringLiteral("农历生日:")}};
    m_memberView.addFields(*grid, box, memberCardFields() + dates, 1, 2);
    m_photo = m_memberView.addPhoto(box, 110, 132);
    // The filter opens the full-size photo on a double-click.
    m_photo->installEventFilter(this);
    // The photo sits in column 4 beside the member fields and spans six rows.
    grid->addWidget(m_photo, 1, 4, 6, 1, Qt::AlignTop);
    return box;
}

QWidget* TFrmBaseSale::buildHeader()
{
    auto* box = named(new QGroupBox(QStringLiteral("单据信息"), m_entryPage), "GBBill");
    auto* row = new QHBoxLayout(box);
    m_saleNumber = saleValueLabel(box);
    m_saleNumber->setMinimumWidth(130);
    m_saleDate = saleValueLabel(box);
    cbBranch = named(new QComboBox(box), "cbEFD");
    markCombo(*cbBranch, TypeComboTag, typeKindName(m_session, schema::TypeKind::Branch));
    cbBranch->setToolTip(m_session.ReadIniText(m_session.files().captions, QString::fromLatin1(TypeKindCaptionSection),
                                               schema::typeKindCaptionKey(schema::TypeKind::Branch)));
    chkKeepNumber = named(new QCheckBox(QStringLiteral("保留单号，客商"), box), "chkKeepNo");
    // Checked at the start, like MemberSale's keepNumber default; each toggle writes straight into
    // the sale.
    chkKeepNumber->setChecked(true);
    connect(chkKeepNumber, &QCheckBox::toggled, this, [this](bool keep) { m_sale.keepNumber = keep; });
    row->addWidget(new QLabel(QStringLiteral("单号:"), box));
    row->addWidget(m_saleNumber);
    row->addWidget(new QLabel(QStringLiteral("日期:"), box));
    row->addWidget(m_saleDate);
    row->addWidget(new QLabel(QStringLiteral("分店:"), box));
    row->addWidget(cbBranch);
    row->addWidget(chkKeepNumber);
    row->addStretch();
    // Shown exactly while the page is read-only (see setReadOnly).
    m_readOnlyMark = named(new QLabel(QStringLiteral("只读"), box), "imgReadonly");
    m_readOnlyMark->setStyleSheet(QStringLiteral("color: #c00000; border: 2px solid #c00000; padding: 2px 6px;"));
    row->addWidget(m_readOnlyMark);
    // m_entryControls collects what setReadOnly turns on and off together.
    m_entryControls << cbBranch << chkKeepNumber;
    return box;
}

QWidget* TFrmBaseSale::buildGoodsPanel()
{
    auto* box = named(new QGroupBox(QStringLiteral("消费项目"), m_entryPage), "GBGoods");
    auto* grid = new QGridLayout(box);
    edtNo = named(new QLineEdit(box), "edtNo");
    edtNo->setPlaceholderText(QStringLiteral("编码、条码、拼音码(F8)"));
    boundText(*edtNo, 50, QStringLiteral("商品编码"));
    edtNo->installEventFilter(this);
    goodsCombo = named(new LookupComboBox(box), "cbGoods");
    goodsCombo->setListSource(&m_sale.CDGoods);
    goodsCombo->setKeyField(QStringLiteral("G_ID"));
    goodsCombo->setListField(QStringLiteral("G_Name"));
    connect(goodsCombo, &LookupComboBox::changed, this, [this] {
        // Only a choice made by the operator loads the goods. Changes that code makes under
        // m_loadingLine are ignored, and chooseGoods calls goodsChosen itself, so that it runs
        // once.
        if (!m_loadingLine)
            goodsChosen();
    });
    QPushButton* findGoodsButton = entryButton(box, "sbtFindGoods", QStringLiteral("查找"));
    connect(findGoodsButton, &QPushButton::clicked, this, &TFrmBaseSale::findGoods);
    QPushButton* newGoodsButton = entryButton(box, "sbtNewGoods", QStringLiteral("新商品"));
    connect(newGoodsButton, &QPushButton::clicked, this, &TFrmBaseSale::newGoods);
    m_goodsCode = saleValueLabel(box);
    m_goodsName = saleValueLabel(box);

    edtAmount = amountEdit(box, "edtAmount");
    edtPrice = amountEdit(box, "edtPrice");
    edtFLMoney = amountEdit(box, "edtFLMoney");
    edtDiscount = amountEdit(box, "edtDiscount");
    // The discount follows from the goods and the member and is never typed.
    edtDiscount->setReadOnly(true);
    edtRecord = amountEdit(box, "edtRecord");
    // Points by amount are quantity x price x discount over RecordMoney: the price counts as much.
    for (QLineEdit* edit : {edtAmount, edtPrice, edtFLMoney})
        connect(edit, &QLineEdit::textEdited, this, &TFrmBaseSale::recomputePoints);
    chkByAmount = named(new QCheckBox(QStringLiteral("金额积分"), box), "chkRecord");
    // The choice is stored for this client at once, and the editors' points are computed again
    // under the new rule.
    connect(chkByAmount, &QCheckBox::clicked, this, [this](bool checked) {
        m_session.WriteClientSetting(SaleRecordSetting, checked ? QStringLiteral("true") : QStringLiteral("false"));
        recomputePoints();
    });
    m_noDiscount = named(new QCheckBox(QStringLiteral("不打折"), box), "chkisCH");
    // isCH belongs to the goods: it is shown here but cannot be changed.
    m_noDiscount->setEnabled(false);
    employeeCombo = named(new LookupComboBox(box), "cbEmp");
    employeeCombo->setListSource(&m_sale.CDEmp);
    employeeCombo->setKeyField(QStringLiteral("EID"));
    employeeCombo->setListField(QStringLiteral("EName"));
    QPushButton* findEmployeeButton = entryButton(box, "sbtFindEmp", QStringLiteral("查找"));
    connect(findEmployeeButton, &QPushButton::clicked, this, &TFrmBaseSale::findEmployee);
    m_saveButton = entryButton(box, "sbtSave", QStringLiteral("添加保存(F9)"));
    connect(m_saveButton, &QPushButton::clicked, this, &TFrmBaseSale::saveLine);
    m_saveAddButton = entryButton(box, "sbtSaveAdd", QStringLiteral("添加保存并新增(F10)"));
    connect(m_saveAddButton, &QPushButton::clicked, this, &TFrmBaseSale::saveLineAndAdd);

    m_amountLabel = named(new QLabel(QStringLiteral("数量:"), box), "LabelAmount");
    grid->addWidget(new QLabel(QStringLiteral("商品编码:"), box), 0, 0);
    grid->addWidget(edtNo, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("商品:"), box), 0, 2);
    grid->addWidget(goodsCombo, 0, 3);
    grid->addWidget(findGoodsButton, 0, 4);
    grid->addWidget(newGoodsButton, 0, 5);
    grid->addWidget(new QLabel(QStringLiteral("编号:"), box), 1, 0);
    grid->addWidget(m_goodsCode, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("名称:"), box), 1, 2);
    grid->addWidget(m_goodsName, 1, 3, 1, 3);
    const QList<QPair<QWidget*, QWidget*>> values = {
        {m_amountLabel, edtAmount},
        {new QLabel(QStringLiteral("单价:"), box), edtPrice},
        {new QLabel(QStringLiteral("单位积分:"), box), edtFLMoney},
        {new QLabel(QStringLiteral("折扣:"), box), edtDiscount},
        {new QLabel(QStringLiteral("积分:"), box), edtRecord},
        {chkByAmount, m_noDiscount}};
    // Three label-and-editor pairs per row from row 2. For example, i = 4 (积分) lands in row 3,
    // columns 2 and 3.
    for (int i = 0; i < values.size(); ++i) {
        grid->addWidget(values[i].first, 2 + i / 3, (i % 3) * 2);
        grid->addWidget(values[i].second, 2 + i / 3, (i % 3) * 2 + 1);
    }
    grid->addWidget(new QLabel(QStringLiteral("销售员:"), box), 4, 0);
    grid->addWidget(employeeCombo, 4, 1);
    grid->addWidget(findEmployeeButton, 4, 2);
    grid->addWidget(m_saveButton, 4, 3);
    grid->addWidget(m_saveAddButton, 4, 4, 1, 2);
    // m_noDiscount and edtFLMoney are not in this list, so setReadOnly leaves their state as it
    // is.
    m_entryControls << m_swipe << edtVIP << edtNo << goodsCombo << findGoodsButton << edtAmount << edtPrice
                    << chkByAmount << edtRecord << m_saveButton << m_saveAddButton << employeeCombo
                    << findEmployeeButton;
    return box;
}

QWidget* TFrmBaseSale::buildButtons()
{
    auto* bar = new QWidget(m_entryPage);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    // Each bar button is added in order and returned, so the caller can keep the ones whose state
    // changes later.
    const auto add = [&](const char* name, const QString& text, void (TFrmBaseSale::*command)()) {
        QPushButton* button = entryButton(bar, name, text);
        button->setMinimumHeight(32);
        connect(button, &QPushButton::clicked, this, command);
        row->addWidget(button);
        return button;
    };
    m_newButton = add("sbtNew", QStringLiteral("新单(Ctrl+N)"), &TFrmBaseSale::newRecord);
    m_okButton = add("sbtOK", QStringLiteral("结账(Ctrl+Enter)"), &TFrmBaseSale::checkout);
    add("sbtPrint", QStringLiteral("打印(Ctrl+P)"), &TFrmBaseSale::printSale);
    // Of the bar, only line removal and checkout follow the read-only state; New is set by
    // setReadOnly to the opposite.
    m_entryControls << add("sbtDeleteLine", QStringLiteral("删除行"), &TFrmBaseSale::removeLine);
    add("sbtCancel", QStringLiteral("取消"), &TFrmBaseSale::cancelSale);
    add("sbtGridField", QStringLiteral("显示列"), &TFrmBaseSale::editSaleColumns);
    add("sbtHelp", QStringLiteral("帮助"), &TFrmBaseSale::HelpExecute);
    QPushButton* closeButton = entryButton(bar, "sbtClose", QStringLiteral("关闭"));
    closeButton->setMinimumHeight(32);
    connect(closeButton, &QPushButton::clicked, this, &TFrmBaseSale::reject);
    row->addWidget(closeButton);
    m_entryControls << m_okButton;
    return bar;
}

void TFrmBaseSale::bindKeys()
{
    connect(ctrlEnter(), &QAction::triggered, this, [this] {
        // Ctrl+Enter checks out only when the 结账 button could be pressed, so not on a read-only
        // page.
        if (m_okButton->isEnabled())
            checkout();
    });
    connect(ctrlP(), &QAction::triggered, this, &TFrmBaseSale::printSale);
    const auto focusWhenEnabled = [](QWidget* box) {
        if (box->isEnabled())
            box->setFocus();
    };
    // F4 and F8 jump to the member and goods boxes only when these are enabled. F6 reads the
    // session's house card. Home opens the cash drawer without any check.
    bindKey(*this, Qt::Key_F4, [this, focusWhenEnabled] { focusWhenEnabled(edtVIP); });
    bindKey(*this, Qt::Key_F5, [this] { pressIfAvailable(m_swipe); });
    bindKey(*this, Qt::Key_F6, [this] { takeHouseCard(); });
    bindKey(*this, Qt::Key_F8, [this, focusWhenEnabled] { focusWhenEnabled(edtNo); });
    bindKey(*this, Qt::Key_F9, [this] { pressIfAvailable(m_saveButton); });
    bindKey(*this, Qt::Key_F10, [this] { pressIfAvailable(m_saveAddButton); });
    bindKey(*this, Qt::Key_Home, [this] { m_session.OpenCashDrawer(); });
}

// ---- showing and closing ----------------------------------------------------------------------------

void TFrmBaseSale::FormShow()
{
    ListWindow::FormShow();
    // Read at each showing, so lines of a later sale number after the largest KID stored in the
    // meantime.
    m_sale.NextKID = m_session.GetMaxYWKID();
    // The entry page is prepared on the first showing only; later showings keep the sale that is
    // open.
    if (!m_prepared) {
        m_prepared = true;
        prepareEntryPage();
    }
    // The captions were read again: in cashier mode New opens the cashier under its own caption.
    if (m_session.PosMode) {
        if (auto* newButton = findChild<QAbstractButton*>(QStringLiteral("sptNew")))
            newButton->setText(QStringLiteral("消费收银"));
    }
}

void TFrmBaseSale::prepareEntryPage()
{
    // Runs once: opens an empty sale, applies the saved grid layout, loads the catalogues and
    // restores the 金额积分 box. In cashier mode the entry page and the list's OK command are hidden.
    // The page then stays read-only until a sale starts.
    m_sale.openEmpty();
    m_session.ApplyGridSettings(*GridSale, gridSaleKey());
    m_sale.loadCatalogues();
    chkByAmount->setChecked(m_session.ReadClientSetting(SaleRecordSetting) == QStringLiteral("true"));
    if (m_session.PosMode) {
        m_pages->setTabVisible(m_pages->indexOf(m_entryPage), false);
        if (QWidget* edit = findChild<QWidget*>(QStringLiteral("sptOK")))
            edit->hide();
    }
    setReadOnly(true);
}

void TFrmBaseSale::saveSaleGridSettings()
{
    // Saves the grid layout once, whichever of closeEvent and done runs first, and never before
    // the page was prepared and its layout applied.
    if (m_prepared && !m_gridSettingsSaved) {
        m_gridSettingsSaved = true;
        m_session.SaveGridSettings(*GridSale, gridSaleKey());
    }
}

void TFrmBaseSale::closeEvent(QCloseEvent* event)
{
    saveSaleGridSettings();
    ListWindow::closeEvent(event);
}

void TFrmBaseSale::done(int result)
{
    saveSaleGridSettings();
    ListWindow::done(result);
}

void TFrmBaseSale::editSaleColumns()
{
    if (m_session.EditGridColumns(gridSaleKey()))
        m_session.ApplyGridSettings(*GridSale, gridSaleKey());
}

// ---- page state -------------------------------------------------------------------------------------

void TFrmBaseSale::setReadOnly(bool readOnly)
{
    // All entry controls turn on or off together, and New takes the opposite state. When the
    // current line has no sale number, the member box and the swipe button stay usable even on a
    // read-only page, because a member found there starts a sale (see copyMemberToScreen). Focus
    // moves to the box only while the entry page is showing.
    m_readOnly = readOnly;
    for (QWidget* control : m_entryControls)
        control->setEnabled(!readOnly);
    m_newButton->setEnabled(readOnly);
    m_readOnlyMark->setVisible(readOnly);
    if (!m_sale.hasNumber()) {
        edtVIP->setEnabled(true);
        m_swipe->setEnabled(true);
        if (m_pages->currentWidget() == m_entryPage)
            edtVIP->setFocus();
    }
    showHeader();
}

void TFrmBaseSale::enableLineEntry()
{
    // Turns on the controls that start a line, disables New and hides the read-only mark.
    for (QWidget* control : std::initializer_list<QWidget*>{goodsCombo, m_swipe, edtAmount, edtPrice, employeeCombo,
                                                            chkByAmount, edtNo})
        control->setEnabled(true);
    m_newButton->setEnabled(false);
    m_readOnlyMark->hide();
}

void TFrmBaseSale::showHeader()
{
    // Number and date come from the current line, and an empty sale shows blanks. A line without a
    // branch leaves the combo's choice as it was.
    const bool lines = m_sale.hasLines();
    m_saleNumber->setText(lines ? m_sale.TCDSale.field(QStringLiteral("YID")).asString() : QString());
    m_saleDate->setText(lines ? m_sale.TCDSale.field(QStringLiteral("YDate")).asDateTime().toString(QStringLiteral("yyyy-MM-dd"))
                              : QString());
    const QString branch = lines ? m_sale.TCDSale.field(QStringLiteral("EFD")).asString() : QString();
    if (!branch.isEmpty())
        cbBranch->setCurrentText(branch);
}

void TFrmBaseSale::showMemberPanel()
{
    m_memberView.show(&m_sale.CDVIP, m_session.AppDir);
    const bool useCard = m_sale.isUseCard();
    // For a use card the quantity reads as 次数 and the save-and-add button is hidden, so the
    // editors cannot append further lines.
    m_amountLabel->setText(useCard ? QStringLiteral("次数:") : QStringLiteral("数量:"));
    m_saveAddButton->setVisible(!useCard);
}

// ---- starting a sale and its member ------------------------------------------------------------------

void TFrmBaseSale::newRecord()
{
    // In cashier mode New runs the full-screen cashier modally under this window's command tag,
    // then refreshes the list to show what it saved.
    if (m_session.PosMode) {
        TFrmBaseSalePos cashier(m_session, m_dm, this);
        cashier.setProperty(CommandTagProperty, tag());
        m_session.runModal(cashier);
        refresh();
        return;
    }
    startNewSale();
    // The session's member search is offered at once; an Aut_ID above 0 is read by Aut_ID, and a
    // member that passes the checks is copied into the new line.
    const qint64 member = m_session.FindMember();
    if (member > 0 && m_sale.LoadMember(QString(), false, member))
        copyMemberToScreen();
}

void TFrmBaseSale::startNewSale()
{
    // MemberSale starts first, so that setReadOnly and showHeader already see the new line and its
    // number.
    m_sale.StartNewSale();
    setReadOnly(false);
    clearEditors();
    m_pages->setCurrentWidget(m_entryPage);
    enableLineEntry();
    showMemberPanel();
    showHeader();
    edtVIP->setFocus();
}

void TFrmBaseSale::copyMemberToScreen()
{
    // A member found while no sale is open starts one first. The member is then copied into the
    // current line, and focus moves on to the goods code.
    if (!m_sale.hasNumber())
        startNewSale();
    m_sale.CopyMemberToLine();
    showMemberPanel();
    showHeader();
    edtNo->setFocus();
}

void TFrmBaseSale::memberEntered()
{
    const QString text = edtVIP->text();
    // The box is emptied before the search. A text that finds no member, or a refused member,
    // leaves the panel showing the sale's earlier member, or none.
    edtVIP->clear();
    if (!text.trimmed().isEmpty() && m_sale.LoadMember(text, false, -1))
        copyMemberToScreen();
    else
        showMemberPanel();
}

void TFrmBaseSale::swipeCard()
{
    const std::optional<QString> card = m_session.SwipeCard();
    // A cancelled swipe gives no value and does nothing; a read card is looked up by its card
    // text.
    if (card && m_sale.LoadMember(*card, true, -1))
        copyMemberToScreen();
}

void TFrmBaseSale::takeHouseCard()
{
    // Only while member entry is open and the session has a house card number; the number is
    // looked up like typed text.
    if (edtVIP->isEnabled() && !m_session.HouseCardNo.isEmpty() && m_sale.LoadMember(m_session.HouseCardNo, false, -1))
        copyMemberToScreen();
}

void TFrmBaseSale::newMember()
{
    m_session.EditMember(-1, false);
}

void TFrmBaseSale::showMember()
{
    m_sale.showMember(m_memberView.text(QStringLiteral("P_VIP")));
}

void TFrmBaseSale::topUp()
{
    // The sale's member, 0 when there is none, goes to the top-up window. The panel is redrawn
    // because MemberSale reads the member again into its lines afterwards.
    m_sale.topUp(m_sale.memberAutId());
    showMemberPanel();
}

// ---- goods ------------------------------------------------------------------------------------------

bool TFrmBaseSale::requireMember()
{
    // Goods can be entered only once the line carries a member; otherwise message 2033 is shown
    // and the goods are refused.
    if (m_sale.hasMember())
        return true;
    m_session.ShowMessageCode(QStringLiteral("2033"));
    return false;
}

void TFrmBaseSale::goodsCodeEntered()
{
    // The box is emptied first. Empty text does nothing, and a code that matches no goods or
    // several also does nothing, because FindGoodsByCode then returns empty.
    const QString text = edtNo->text();
    edtNo->clear();
    if (text.trimmed().isEmpty())
        return;
    if (!requireMember())
        return;
    const QString code = m_sale.FindGoodsByCode(text);
    if (!code.isEmpty())
        chooseGoods(code);
}

void TFrmBaseSale::findGoods()
{
    if (!requireMember())
        return;
    const QString code = m_session.FindGoods(QString(), false);
    if (!code.isEmpty())
        chooseGoods(code);
}

void TFrmBaseSale::newGoods()
{
    // Refreshing CDGoods puts goods created here into the combo's list, so they can be chosen at
    // once.
    if (openNewGoods(m_session, m_dm, this))
        m_sale.CDGoods.refresh();
}

void TFrmBaseSale::findEmployee()
{
    const QString code = m_session.FindEmployee(QString());
    // An empty result means the search was cancelled; the combo keeps its salesperson.
    if (!code.isEmpty())
        employeeCombo->setKeyValue(code);
}

void TFrmBaseSale::chooseGoods(const QString& code)
{
    {
        // The guard keeps the combo's change signal from loading the goods; goodsChosen below then
        // loads them exactly once.
        QScopedValueRollback<bool> loading(m_loadingLine, true);
        goodsCombo->setKeyValue(code);
    }
    goodsChosen();
}

// The editors take the chosen goods from the catalogue, or are emptied when none is chosen.
void TFrmBaseSale::goodsChosen()
{
    const QString code = goodsCombo->keyValue().toString();
    // Goods chosen with no member are undone with message 2033. The reset runs under the guard, so
    // it does not come back into this method.
    if (!code.isEmpty() && !m_sale.hasMember()) {
        m_session.ShowMessageCode(QStringLiteral("2033"));
        QScopedValueRollback<bool> loading(m_loadingLine, true);
        goodsCombo->setKeyValue(QVariant());
        return;
    }
    // No code, or a code that the catalogue does not hold, empties the editors and sets the
    // quantity to 0.
    if (code.isEmpty() || !m_sale.CDGoods.locate(QStringLiteral("G_ID"), code)) {
        m_goodsCode->clear();
        m_goodsName->clear();
        for (QLineEdit* edit : {edtPrice, edtRecord, edtFLMoney})
            edit->clear();
        m_noDiscount->setChecked(false);
        edtAmount->setText(moneyText(Money()));
        return;
    }
    const ClientDataset& goods = m_sale.CDGoods;
    m_goodsCode->setText(goods.field(QStringLiteral("G_ID")).asString());
    m_goodsName->setText(goods.field(QStringLiteral("G_Name")).asString());
    edtPrice->setText(moneyText(goods.field(QStringLiteral("S_Price")).asMoney()));
    edtFLMoney->setText(goods.field(QStringLiteral("FLMoney")).asMoney().toString());
    const bool noDiscount = goods.field(QStringLiteral("isCH")).asBoolean();
    m_noDiscount->setChecked(noDiscount);
    // The member's factor comes from the current line's VIPDiscount, which the line copied from
    // the member; isCH goods get 1.
    edtDiscount->setText(
        lineDiscount(noDiscount, discountRate(m_sale.TCDSale.field(QStringLiteral("VIPDiscount")))).toString());
    // New goods start at quantity 1. Typing a quantity, price or points per unit computes the
    // points again.
    edtAmount->setText(moneyText(Money::fromWhole(1)));
    recomputePoints();
    edtAmount->setFocus();
    edtAmount->selectAll();
}

void TFrmBaseSale::recomputePoints()
{
    const QString type = m_sale.cardType();
    const PointsRules rules = m_sale.pointsRules();
    // Works from whatever the editors hold, with unreadable text counted as 0.
    try {
        edtRecord->setText(saleWindowPoints(chkByAmount->isChecked(), typedMoney(edtAmount), typedMoney(edtPrice),
                                            typedMoney(edtDiscount), typedMoney(edtFLMoney), type, rules)
                               .toString());
    } catch (const MoneyOverflow&) {
        edtRecord->clear();   // "添加保存" refuses such a line with its message
    }
    // The points box is editable only on an editable page and only for cards that earn sale
    // points.
    edtRecord->setEnabled(!m_readOnly && !earnsNoSalePoints(type, rules));
}

void TFrmBaseSale::clearEditors()
{
    // Resets under the guard, so the cleared goods combo does not run goodsChosen; quantity and
    // discount start again at 1.
    QScopedValueRollback<bool> loading(m_loadingLine, true);
    goodsCombo->setKeyValue(QVariant());
    employeeCombo->setKeyValue(QVariant());
    m_goodsCode->clear();
    m_goodsName->clear();
    for (QLineEdit* edit : {edtPrice, edtRecord, edtFLMoney})
        edit->clear();
    m_noDiscount->setChecked(false);
    edtAmount->setText(moneyText(Money::fromWhole(1)));
    edtDiscount->setText(moneyText(Money::fromWhole(1)));
}

// A line chosen in the grid comes back into the editors, so that "添加保存" saves it again.
void TFrmBaseSale::loadLineIntoEditors()
{
    // Skips while code fills the editors, on an empty sale, and while the line is being edited or
    // inserted, so that a line in progress is not read back over the editors.
    if (m_loadingLine || !m_sale.hasLines() || m_sale.TCDSale.state() != ClientDataset::State::Browse)
        return;
    QScopedValueRollback<bool> loading(m_loadingLine, true);
    const ClientDataset& line = m_sale.TCDSale;
    const QString goods = line.field(QStringLiteral("G_ID")).asString();
    goodsCombo->setKeyValue(goods.isEmpty() ? QVariant() : QVariant(goods));
    const QString employee = line.field(QStringLiteral("EID")).asString();
    employeeCombo->setKeyValue(employee.isEmpty() ? QVariant() : QVariant(employee));
    m_goodsCode->setText(goods);
    m_goodsName->setText(line.field(QStringLiteral("G_Name")).asString());
    // A line without goods leaves quantity, price and points in the editors as they were.
    if (goods.isEmpty())
        return;
    edtAmount->setText(moneyText(line.field(QStringLiteral("Amount")).asMoney()));
    edtPrice->setText(moneyText(line.field(QStringLiteral("YPrice")).asMoney()));
    edtDiscount->setText(line.field(QStringLiteral("DisCount")).asMoney().toString());
    edtFLMoney->setText(line.field(QStringLiteral("FLMoney")).asMoney().toString());
    edtRecord->setText(line.field(QStringLiteral("JRecord")).asMoney().toString());
    m_noDiscount->setChecked(line.field(QStringLiteral("isCH")).asBoolean());
    showHeader();
}

// ---- lines ------------------------------------------------------------------------------------------

bool TFrmBaseSale::saveLine()
{
    // Checks run in order: goods chosen (2010), a salesperson when the session asks for one
    // (2059), a readable and acceptable quantity and price (9280), and a total within Money's
    // range (9352). Each failure focuses the editor at fault and returns false without touching
    // the sale.
    if (m_readOnly || !m_sale.hasLines())
        return false;
    const QString goods = goodsCombo->keyValue().toString();
    if (goods.isEmpty()) {
        m_session.ShowMessageCode(QStringLiteral("2010"));
        goodsCombo->setFocus();
        return false;
    }
    const QString employee = employeeCombo->keyValue().toString();
    if (employee.isEmpty() && m_session.AskSalesperson) {
        m_session.ShowMessageCode(QStringLiteral("2059"));
        employeeCombo->setFocus();
        return false;
    }
    const std::optional<Money> amount = Money::parse(edtAmount->text().trimmed());
    const std::optional<Money> price = Money::parse(edtPrice->text().trimmed());
    // Quantity 0, or a price of -1, gives 9280, because a sale never credits a card.
    if (!amount || !price || !acceptableLine(*amount, *price)) {
        m_session.ShowMessageCode(QStringLiteral("9280"));
        edtAmount->setFocus();
        return false;
    }
    if (!lineFits(*amount, *price, typedMoney(edtDiscount))) {
        m_session.ShowMessageCode(QStringLiteral("9352"));
        edtAmount->setFocus();
        return false;
    }
    // Once a line is saved the member is fixed: member box and swipe stay off for the rest of the
    // sale.
    edtVIP->setEnabled(false);
    m_swipe->setEnabled(false);
    // Writing the line moves the dataset, and the guard keeps loadLineIntoEditors from refilling
    // the editors meanwhile.
    QScopedValueRollback<bool> loading(m_loadingLine, true);
    // The salesperson's name is the combo's shown text and is stored with the line.
    return m_sale.SaveLine({goods, *amount, *price, typedMoney(edtDiscount), typedMoney(edtRecord), employee,
                            employeeCombo->text()});
}

bool TFrmBaseSale::saveLineAndAdd()
{
    // Nothing is appended when the save fails. Otherwise a further line of the same sale, carrying
    // the member, becomes current and the editors are emptied for it.
    if (!saveLine())
        return false;
    {
        QScopedValueRollback<bool> loading(m_loadingLine, true);
        m_sale.appendLineOfSale();
    }
    clearEditors();
    showHeader();
    edtNo->setFocus();
    return true;
}

void TFrmBaseSale::removeLine()
{
    if (m_readOnly)
        return;
    m_sale.removeLine();
    // After the removal the editors show whatever line is current now.
    loadLineIntoEditors();
}

// ---- checkout, cancel, print ------------------------------------------------------------------------

void TFrmBaseSale::checkout()
{
    // The editors are saved into the current line first, and a refused save stops the checkout.
    if (m_readOnly || !saveLine())
        return;
    const MemberSale::CheckoutResult result = m_sale.checkout();
    showMemberPanel();
    // Stopped keeps the page editable. Saved shows message 1029. Saved and NothingToSave both make
    // the page read-only and refresh the list, so a new sale appears there.
    if (result == MemberSale::CheckoutResult::Stopped)
        return;
    if (result == MemberSale::CheckoutResult::Saved)
        m_session.ShowMessageCode(QStringLiteral("1029"));
    setReadOnly(true);
    refresh();
}

void TFrmBaseSale::cancelSale()
{
    // Discards the unsaved lines by reopening the sale empty, without asking.
    m_sale.openEmpty();
    clearEditors();
    showMemberPanel();
    setReadOnly(true);
}

void TFrmBaseSale::openCurrent()
{
    // Only while the entry page is visible, so never in cashier mode, and only when the list has a
    // row. The selected sale then opens read-only by its YID and BillType.
    if (m_pages->isTabVisible(m_pages->indexOf(m_entryPage)) && TCD().isOpen() && !TCD().isEmpty()) {
        m_sale.openSaved(TCD().field(QStringLiteral("YID")).asString(), TCD().field(QStringLiteral("BillType")).asString());
        m_pages->setCurrentWidget(m_entryPage);
        showMemberPanel();
        setReadOnly(true);
    }
}

void TFrmBaseSale::printSale()
{
    // The window's command tag selects the template. MemberSale uses 3002 when there is none and
    // prints nothing without lines.
    m_sale.print(this, tag());
}

// ---- keys -------------------------------------------------------------------------------------------

bool TFrmBaseSale::enterPressed(QWidget* focus)
{
    // Enter in the member box looks the member up, and in the code box looks the goods up. In
    // quantity, price and points it moves to the next editor and ends at the salesperson. Any
    // other widget gets the list window's handling.
    if (focus == edtVIP) {
        memberEntered();
        return true;
    }
    if (focus == edtNo) {
        goodsCodeEntered();
        return true;
    }
    const QList<QPair<QWidget*, QWidget*>> next = {{edtAmount, edtPrice}, {edtPrice, edtRecord}, {edtRecord, employeeCombo}};
    for (const auto& [from, to] : next) {
        if (focus == from) {
            to->setFocus();
            return true;
        }
    }
    return ListWindow::enterPressed(focus);
}

bool TFrmBaseSale::eventFilter(QObject* watched, QEvent* event)
{
    // Escape only clears the member box or the code box, and is consumed so that the window does
    // not act on it.
    if ((watched == edtVIP || watched == edtNo) && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        static_cast<QLineEdit*>(watched)->clear();
        return true;
    }
    // A double-click on a shown photo loads the member's full image from the application folder
    // and shows it in a modal viewer.
    if (watched == m_photo && event->type() == QEvent::MouseButtonDblClick && m_photo->pixmap().isNull() == false) {
        const QImage photo = members::MemberPhotos(m_session.AppDir).load(m_sale.CDVIP.field(QStringLiteral("VIPImage")).asString());
        members::TFrmBaseVIPImage viewer(m_session, photo, this);
        m_session.runModal(viewer);
        return true;
    }
    return ListWindow::eventFilter(watched, event);
}

} // namespace kv::sales
