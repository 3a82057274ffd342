/*
 * Runs the full-screen cashier for member sales: a fixed-size panel is centred on a maximised
 * window, over a background picture when one exists. One input box takes a member number first and
 * goods codes after that. Keys pressed in that box or on the window go through handleKey to
 * commands that change the current line, pick a salesperson or member, check out or leave. The
 * commands work on MemberSale, and most of them then redraw through showSale or showTotals. A
 * half-second timer keeps focus in the box and updates the clock. The grid's column settings are
 * applied on show and saved once on close.
 */
#include "sales/UBaseSalePos.h"

#include "framework/grids/EditorBounds.h"
#include "framework/widgets/Captions.h"
#include "framework/widgets/DataLabel.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/StatusTexts.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/shell/ULockComputer.h"
#include "framework/shell/CommandDispatcher.h"
#include "framework/grids/DataGrid.h"
#include "framework/rules/NumberBounds.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kv::sales {

namespace {

constexpr QSize PanelSize(1000, 700);

// Builds the large figures of the totals bar: double the base point size, bold, right-aligned and
// red. Their width starts at 120, as given to saleValueLabel.
DataLabel* largeValue(QWidget* parent, const char* name)
{
    DataLabel* label = named(saleValueLabel(parent, 120), name);
    QFont font = label->font();
    font.setPointSize(font.pointSize() * 2);
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("color: #c00000;"));
    return label;
}

// A null field gives empty text rather than a formatted date.
QString dateText(const FieldReader& field)
{
    return field.isNull() ? QString() : field.asDateTime().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// The picture is optional. When main.jpg is missing, m_background stays null and paintEvent falls
// back to the base painting.
TFrmBaseSalePos::TFrmBaseSalePos(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent), m_session(session), m_dm(dm), m_sale(session, dm.SocketCon(), MemberSale::Kind::Cashier)
{
    setObjectName(QStringLiteral("FrmBaseSalePos"));
    setWindowTitle(QStringLiteral("会员消费收银"));
    const QString picture = session.iniPath(QStringLiteral("main.jpg"));
    if (QFileInfo::exists(picture))
        m_background.load(picture);
    panel = buildPanel();
    m_statusBar = buildStatusBar();
    // The timer's interval is 500 ms, so tick refocuses the box and refreshes the clock twice a
    // second once FormShow starts it.
    Timer1 = named(new QTimer(this), "Timer1");
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TFrmBaseSalePos::tick);
    connect(ctrlP(), &QAction::triggered, this, &TFrmBaseSalePos::printSale);
    // Moving to another line of the sale refreshes the totals and the salesperson shown in the
    // header.
    for (ClientDataset* lines : {&m_sale.TCDSale})
        connect(lines, &ClientDataset::afterScroll, this, &TFrmBaseSalePos::showTotals);
    resize(1200, 800);
}

TFrmBaseSalePos::~TFrmBaseSalePos()
{
    // Cuts the dataset's signals to this window first, so no afterScroll sent while m_sale is torn
    // down can reach showTotals on a window that is half destroyed.
    m_sale.TCDSale.disconnect(this);
}

// ---- building ---------------------------------------------------------------------------------------

QWidget* TFrmBaseSalePos::buildPanel()
{
    auto* area = named(new QFrame(this), "Panel1");
    // The panel keeps PanelSize (1000×700) whatever the window's size, and centrePanel only moves
    // it.
    area->setFixedSize(PanelSize);
    area->setFrameShape(QFrame::Panel);
    area->setAutoFillBackground(true);

    edtNo = named(new QLineEdit(area), "edtNo");
    boundText(*edtNo, 50, QStringLiteral("卡号或编码"));
    QFont large = edtNo->font();
    large.setPointSize(large.pointSize() * 2);
    edtNo->setFont(large);
    edtNo->setPlaceholderText(QStringLiteral("会员卡号或手机号 / 商品编号、条码或拼音码"));
    // The filter lets handleKey see function keys typed in the box before the line edit consumes
    // them.
    edtNo->installEventFilter(this);
    auto* keys = named(new QLabel(QStringLiteral("F2或+:结账  F3:销售员  F4:查找商品  F5:数量  F6:单价  F8:查找会员  "
                                                 "F9:会员资料  F10:锁屏  F12:充值  Home:钱箱  Del:删除  Ctrl+P:打印  Esc:退出"),
                                  area),
                           "LabelKeys");
    keys->setWordWrap(true);

    auto* lines = named(new QGroupBox(QStringLiteral("消费项目信息"), area), "GBSale");
    // Watching the group box lets a double click on it open the column editor (see eventFilter).
    lines->installEventFilter(this);
    GridSale = named(new DataGrid(lines), "GridSale");
    // The quantity's column is titled by the card: uses (次数) or quantities (数量).
    QList<DataGridColumn> columns = {{QStringLiteral("G_ID"), QStringLiteral("编号"), 65},
                                     {QStringLiteral("G_Name"), QStringLiteral("项目名称"), 150},
                                     {QStringLiteral("G_Unit"), QStringLiteral("单位"), 45},
                                     {QStringLiteral("Amount"), QStringLiteral("数量"), 55},
                                     {QStringLiteral("YPrice"), QStringLiteral("单价"), 75},
                                     {QStringLiteral("DisCount"), QStringLiteral("折扣"), 45},
                                     {QStringLiteral("Total"), QStringLiteral("金额"), 85},
                                     {QStringLiteral("JRecord"), QStringLiteral("积分"), 50},
                                     {QStringLiteral("EName"), QStringLiteral("销售员"), 75}};
    // Index 4 is YPrice and index 6 is Total, the two columns shown as money. Reordering the list
    // above must keep these indexes in step.
    for (int column : {4, 6})
        columns[column].money = true;
    GridSale->setColumns(columns);
    GridSale->setDataset(&m_sale.TCDSale);
    // With no focus, the grid never takes the keyboard from the input box; Up and Down move its
    // current line through handleKey instead.
    GridSale->view()->setFocusPolicy(Qt::NoFocus);
    (new QVBoxLayout(lines))->addWidget(GridSale);

    auto* left = new QVBoxLayout;
    left->addWidget(buildMemberPages(area), 1);
    auto* right = new QVBoxLayout;
    right->addWidget(buildHeader(area));
    right->addWidget(edtNo);
    right->addWidget(keys);
    right->addWidget(lines, 1);
    right->addWidget(buildTotals(area));
    auto* layout = new QHBoxLayout(area);
    // The member pages and the sale side share the width 2:5.
    layout->addLayout(left, 2);
    layout->addLayout(right, 5);
    return area;
}

QWidget* TFrmBaseSalePos::buildMemberPages(QWidget* parent)
{
    auto* pages = named(new QTabWidget(parent), "PCVIP");
    auto* main = named(new QWidget, "TSVIP");
    auto* mainGrid = new QGridLayout(main);
    // The row that addFields returns is used as the first free row, so the space below the member
    // fields takes the stretch.
    mainGrid->setRowStretch(m_memberView.addFields(*mainGrid, main, memberCardFields(), 0, 1), 1);
    auto* other = named(new QWidget, "TSOther");
    auto* otherGrid = new QGridLayout(other);
    const QList<MemberField> dates = {{"EndDate", QStringLiteral("到期日期:")}, {"VIPBirthDate", QStringLiteral("生日:")},
                                      {"VIPNBirthDate", QStringLiteral("农历生日:")}};
    // The photo goes on the first row after the date fields and spans both columns. The row after
    // it stretches, so the photo stays at the top.
    const int photoRow = m_memberView.addFields(*otherGrid, other, dates, 0, 1);
    otherGrid->addWidget(m_memberView.addPhoto(other, 150, 180), photoRow, 0, 1, 2, Qt::AlignHCenter);
    otherGrid->setRowStretch(photoRow + 1, 1);
    pages->addTab(main, QStringLiteral("会员信息"));
    pages->addTab(other, QStringLiteral("其他"));
    return pages;
}

QWidget* TFrmBaseSalePos::buildHeader(QWidget* parent)
{
    auto* box = named(new QGroupBox(QStringLiteral("单据信息"), parent), "GBBill");
    auto* row = new QHBoxLayout(box);
    const QList<QPair<const char*, QString>> fields = {
        {"YID", QStringLiteral("单号:")}, {"YDate", QStringLiteral("日期:")}, {"EName", QStringLiteral("销售员:")}};
    for (const auto& [column, caption] : fields) {
        // The sale number gets 130 pixels, while the date and salesperson get 80. Each label is
        // keyed by its column name so that showSale can fill it from the current line.
        DataLabel* value = saleValueLabel(box, column == QLatin1String("YID") ? 130 : 80);
        m_headerValues.insert(QString::fromLatin1(column), value);
        row->addWidget(new QLabel(caption, box));
        row->addWidget(value);
    }
    auto* branch = named(new QComboBox(box), "cbEFD");
    markCombo(*branch, TypeComboTag, typeKindName(m_session, schema::TypeKind::Branch));
    // The branch is display only; the cashier cannot change it.
    branch->setEnabled(false);
    row->addWidget(new QLabel(QStringLiteral("分店:"), box));
    row->addWidget(branch);
    row->addStretch();
    return box;
}

QWidget* TFrmBaseSalePos::buildTotals(QWidget* parent)
{
    auto* bar = new QWidget(parent);
    auto* grid = new QGridLayout(bar);
    grid->setContentsMargins(0, 0, 0, 0);
    m_sumTotal = largeValue(bar, "lblSumTotal");
    m_sumPoints = largeValue(bar, "lblSumRecord");
    m_sumAmount = largeValue(bar, "lblSumAmount");
    lastTotal = largeValue(bar, "lblGathTotal");
    lastTendered = largeValue(bar, "lblGathMoney");
    lastChange = largeValue(bar, "lblGathReturn");
    m_amountLabel = new QLabel(QStringLiteral("数量:"), bar);
    // The six label–value pairs fill two rows of three.
    const QList<QPair<QWidget*, QWidget*>> cells = {
        {new QLabel(QStringLiteral("合计金额:"), bar), m_sumTotal},
        {new QLabel(QStringLiteral("积分:"), bar), m_sumPoints},
        {m_amountLabel, m_sumAmount},
        {new QLabel(QStringLiteral("上单金额:"), bar), lastTotal},
        {new QLabel(QStringLiteral("实收:"), bar), lastTendered},
        {new QLabel(QStringLiteral("找零:"), bar), lastChange}};
    // For cell i the row is i / 3 and the label's column is (i % 3) * 2. For example, i = 4 (实收)
    // lands on row 1 with its label in column 2 and its value in column 3.
    for (int i = 0; i < cells.size(); ++i) {
        grid->addWidget(cells[i].first, i / 3, (i % 3) * 2);
        grid->addWidget(cells[i].second, i / 3, (i % 3) * 2 + 1);
    }
    return bar;
}

QWidget* TFrmBaseSalePos::buildStatusBar()
{
    auto* bar = named(new QFrame(this), "StatusBar1");
    bar->setFrameShape(QFrame::StyledPanel);
    bar->setAutoFillBackground(true);
    m_operator = saleValueLabel(bar);
    m_clock = saleValueLabel(bar, 200);
    m_company = saleValueLabel(bar, 300);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 0);
    row->addWidget(named(new QLabel(QStringLiteral("操作员:"), bar), "LabelOperator"));
    row->addWidget(m_operator);
    row->addWidget(m_clock);
    row->addWidget(m_company, 1);
    return bar;
}

// ---- showing ----------------------------------------------------------------------------------------

void TFrmBaseSalePos::FormShow()
{
    TFrmBase::FormShow();
    const QString company = localCompanyLine(m_session);
    // The company line is appended to the title, so each showing adds it again to whatever title
    // the window has at that moment.
    setWindowTitle(windowTitle() + QStringLiteral("  ---->   ") + company);
    m_company->setText(company);
    m_operator->setText(m_session.UserName);
    // Catalogues are loaded before the first showSale, so goods and member lookups have data once
    // the window appears.
    m_sale.loadCatalogues();
    m_session.ApplyGridSettings(*GridSale, gridSaleKey());
    setWindowState(windowState() | Qt::WindowMaximized);
    showSale();
    // Calling tick at once shows the clock and sets focus without waiting for the first 500 ms
    // timeout.
    tick();
    Timer1->start();
}

void TFrmBaseSalePos::done(int result)
{
    Timer1->stop();
    // The flag keeps the grid settings from being saved more than once, however many times done is
    // reached.
    if (!m_gridSettingsSaved) {
        m_gridSettingsSaved = true;
        m_session.SaveGridSettings(*GridSale, gridSaleKey());
    }
    TFrmBase::done(result);
}

void TFrmBaseSalePos::paintEvent(QPaintEvent* event)
{
    if (m_background.isNull()) {
        TFrmBase::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // The picture is stretched over the whole window, and the base painting is skipped.
    painter.drawPixmap(rect(), m_background);
}

void TFrmBaseSalePos::resizeEvent(QResizeEvent* event)
{
    TFrmBase::resizeEvent(event);
    centrePanel();
}

void TFrmBaseSalePos::changeEvent(QEvent* event)
{
    TFrmBase::changeEvent(event);
    // Each time the window becomes active again it is re-maximised and the panel is re-centred.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        setWindowState(windowState() | Qt::WindowMaximized);
        centrePanel();
    }
}

void TFrmBaseSalePos::centrePanel()
{
    // The window is centred and clamped at 0. For example, a 1200×800 window gives left = (1200 −
    // 1000 − 4) / 2 = 98 and top = (800 − 700 − 20) / 2 = 40. Any window smaller than the panel
    // pins it to the top-left corner.
    const int left = std::max(0, (width() - panel->width() - 4) / 2);
    const int top = std::max(0, (height() - panel->height() - 20) / 2);
    panel->move(left, top);
    const int barHeight = m_statusBar->sizeHint().height();
    // The status bar is laid by hand across the full width at the bottom, at its preferred height.
    m_statusBar->setGeometry(0, height() - barHeight, width(), barHeight);
}

void TFrmBaseSalePos::tick()
{
    // Focus is pulled back only while this window is active, so other windows and dialogs can keep
    // their own focus.
    if (!edtNo->hasFocus() && isActiveWindow())
        edtNo->setFocus();
    m_clock->setText(lockClockText(m_session.now()));
}

void TFrmBaseSalePos::showSale()
{
    showMemberFields();
    const bool lines = m_sale.hasLines();
    for (auto it = m_headerValues.cbegin(); it != m_headerValues.cend(); ++it) {
        // With no lines the header is blanked. Otherwise it shows the current line's number, date
        // and salesperson, with the date cut to yyyy-MM-dd.
        if (!lines) {
            it.value()->clear();
            continue;
        }
        const FieldReader field = m_sale.TCDSale.field(it.key());
        it.value()->setText(it.key() == QLatin1String("YDate") ? dateText(field) : field.asString());
    }
    // A use card counts uses (次数) rather than quantities. Both the totals caption and the grid's
    // Amount column take that word.
    const QString units = m_sale.isUseCard() ? QStringLiteral("次数") : QStringLiteral("数量");
    m_amountLabel->setText(units + u':');
    // The quantity's column says what is counted; the unit's column keeps its own title.
    const int quantityColumn = GridSale->columnOfField(QStringLiteral("Amount"));
    DataGridColumn column = GridSale->column(quantityColumn);
    column.title = units;
    GridSale->setColumn(quantityColumn, column);
    showTotals();
}

void TFrmBaseSalePos::showMemberFields()
{
    m_memberView.show(m_sale.hasMember() ? &m_sale.CDVIP : nullptr, m_session.AppDir);
}

void TFrmBaseSalePos::showTotals()
{
    const SaleSums sums = m_sale.sums();
    m_sumTotal->setText(sums.total.format(u"#0.00"));
    m_sumPoints->setText(sums.points.format(u"#"));
    m_sumAmount->setText(sums.amount.format(u"#"));
    // The salesperson is read from the current line, so moving between lines shows each line's own
    // salesperson.
    if (m_sale.hasLines())
        m_headerValues.value(QStringLiteral("EName"))->setText(m_sale.TCDSale.field(QStringLiteral("EName")).asString());
}

void TFrmBaseSalePos::showLastCheckout(const ChangeGiven& given)
{
    // When the cashier did not confirm, all three last-sale figures are blanked rather than left
    // from the sale before.
    lastTotal->setText(given.confirmed ? given.total.format(u"#0.00") : QString());
    lastTendered->setText(given.confirmed ? given.tendered : QString());
    lastChange->setText(given.confirmed ? given.change : QString());
}

// ---- keys -------------------------------------------------------------------------------------------

bool TFrmBaseSalePos::enterPressed(QWidget* focus)
{
    // Enter in the box is taken here and does not reach the base handling.
    if (focus == edtNo) {
        boxEntered();
        return true;
    }
    return TFrmBase::enterPressed(focus);
}

bool TFrmBaseSalePos::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtNo && event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(event)))
        return true;
    if (watched->objectName() == QLatin1String("GBSale") && event->type() == QEvent::MouseButtonDblClick) {
        editSaleColumns();
        return true;
    }
    return TFrmBase::eventFilter(watched, event);
}

void TFrmBaseSalePos::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(event))
        TFrmBase::keyPressEvent(event);
}

bool TFrmBaseSalePos::handleKey(QKeyEvent* event)
{
    // Any modifier apart from the keypad flag hands the key back unhandled, so Ctrl+P and other
    // chords reach their actions.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier)
        return false;
    // Only the keypad's plus checks out. A plus from the main keys finds no entry below and
    // returns false.
    if (event->key() == Qt::Key_Plus && (event->modifiers() & Qt::KeypadModifier)) {
        checkout();
        return true;
    }
    // F-keys and Delete and Escape map to member functions. For example, F5 calls
    // setQuantityFromBox, which reads the number just typed into the box.
    const QMap<int, void (TFrmBaseSalePos::*)()> commands = {
        {Qt::Key_F2, &TFrmBaseSalePos::checkout},          {Qt::Key_F3, &TFrmBaseSalePos::chooseSalesperson},
        {Qt::Key_F4, &TFrmBaseSalePos::findGoods},         {Qt::Key_F5, &TFrmBaseSalePos::setQuantityFromBox},
        {Qt::Key_F6, &TFrmBaseSalePos::setPriceFromBox},   {Qt::Key_F8, &TFrmBaseSalePos::lookupMember},
        {Qt::Key_F9, &TFrmBaseSalePos::showMember},        {Qt::Key_F10, &TFrmBaseSalePos::lockScreen},
        {Qt::Key_F12, &TFrmBaseSalePos::topUp},            {Qt::Key_Delete, &TFrmBaseSalePos::removeLine},
        {Qt::Key_Escape, &TFrmBaseSalePos::reject}};
    if (const auto command = commands.constFind(event->key()); command != commands.cend()) {
        (this->*command.value())();
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Home:
        m_session.OpenCashDrawer();
        return true;
    case Qt::Key_Up:
        // Up and Down move the current line only when there is one. They are taken even when there
        // is none, so they never reach the base handling.
        if (m_sale.hasLines())
            m_sale.TCDSale.prior();
        return true;
    case Qt::Key_Down:
        if (m_sale.hasLines())
            m_sale.TCDSale.next();
        return true;
    default:
        return false;
    }
}

// ---- member and goods -------------------------------------------------------------------------------

void TFrmBaseSalePos::boxEntered()
{
    const QString text = edtNo->text();
    // The box is emptied before the text is used, so a failed lookup also leaves it empty for the
    // next scan.
    edtNo->clear();
    if (text.trimmed().isEmpty())
        return;
    // Until a member is loaded, anything entered is taken as a member or mobile number, with −1 as
    // the id. Only after a member is loaded do entries go to the goods lookup.
    if (!m_sale.hasMember()) {
        if (m_sale.LoadMember(text, false, -1))
            m_sale.CopyMemberToLine();
        showSale();
        return;
    }
    const QString code = m_sale.FindGoodsByCode(text);
    if (!code.isEmpty())
        addGoods(code);
}

void TFrmBaseSalePos::addGoods(const QString& code)
{
    if (!m_sale.addGoods(code))
        return;
    showSale();
    // When the session asks for it, each added goods line asks at once for its salesperson.
    if (m_session.AskSalesperson)
        chooseSalesperson();
}

void TFrmBaseSalePos::findGoods()
{
    // Goods cannot be searched before a member is on the sale.
    if (!m_sale.hasMember())
        return;
    const QString code = m_session.FindGoods(QString(), false);
    if (!code.isEmpty())
        addGoods(code);
}

void TFrmBaseSalePos::chooseSalesperson()
{
    if (!m_sale.hasLines())
        return;
    const QString code = m_session.FindEmployee(QString());
    if (code.isEmpty())
        return;
    ClientDataset employee;
    employee.setConnection(&m_dm.SocketCon());
    employee.open(QStringLiteral("Select * from B_Emp where EID=?"), {code});
    // The salesperson is set only when the code matches exactly one employee. Otherwise the line
    // is left as it was, though the totals are still redrawn.
    if (employee.recordCount() == 1)
        m_sale.setSalesperson(code, employee.field(QStringLiteral("EName")).asString());
    showTotals();
}

bool TFrmBaseSalePos::canChangeLine() const
{
    // Quantity and price can be changed only on a current line that holds goods.
    return m_sale.hasLines() && m_sale.lineHasGoods();
}

// The box's text as a number; 2065 when it is none. The box is emptied either way.
std::optional<Money> TFrmBaseSalePos::boxAmount()
{
    const QString text = edtNo->text().trimmed();
    edtNo->clear();
    const std::optional<Money> typed = Money::parse(text);
    if (!typed)
        m_session.ShowMessageCode(QStringLiteral("2065"));
    return typed;
}

void TFrmBaseSalePos::setQuantityFromBox()
{
    // With no line to change, whatever was typed is thrown away.
    if (!canChangeLine()) {
        edtNo->clear();
        return;
    }
    const std::optional<Money> amount = boxAmount();
    // A value that is not a number has already been reported by boxAmount. acceptNumber decides
    // whether a parsed quantity is allowed.
    if (!amount || !acceptNumber(m_session, NumberKind::Quantity, *amount))
        return;
    const ClientDataset& line = m_sale.TCDSale;
    const Money price = line.field(QStringLiteral("YPrice")).asMoney();
    // The new quantity is checked with the line's current price, first by acceptableLine (message
    // 9280) and then, with the discount, by lineFits (message 9352). The line changes only if both
    // pass.
    if (!acceptableLine(*amount, price)) {
        m_session.ShowMessageCode(QStringLiteral("9280"));
        return;
    }
    if (!lineFits(*amount, price, line.field(QStringLiteral("DisCount")).asMoney())) {
        m_session.ShowMessageCode(QStringLiteral("9352"));
        return;
    }
    m_sale.setQuantity(*amount);
    showTotals();
}

void TFrmBaseSalePos::setPriceFromBox()
{
    if (!canChangeLine()) {
        edtNo->clear();
        return;
    }
    const std::optional<Money> price = boxAmount();
    if (!price || !acceptNumber(m_session, NumberKind::Price, *price))
        return;
    const ClientDataset& line = m_sale.TCDSale;
    const Money amount = line.field(QStringLiteral("Amount")).asMoney();
    // This mirrors setQuantityFromBox: the typed price is checked against the line's current
    // quantity and discount before it is set.
    if (!acceptableLine(amount, *price)) {
        m_session.ShowMessageCode(QStringLiteral("9280"));
        return;
    }
    if (!lineFits(amount, *price, line.field(QStringLiteral("DisCount")).asMoney())) {
        m_session.ShowMessageCode(QStringLiteral("9352"));
        return;
    }
    m_sale.setPrice(*price);
    showTotals();
}

void TFrmBaseSalePos::lookupMember()
{
    // Once a member is loaded, F8 does nothing. The member lookup passes the found id with empty
    // text, and a result of 0 or less means none was chosen.
    if (m_sale.hasMember())
        return;
    const qint64 member = m_session.FindMember();
    if (member > 0 && m_sale.LoadMember(QString(), false, member))
        m_sale.CopyMemberToLine();
    showSale();
}

void TFrmBaseSalePos::showMember()
{
    m_sale.showMember(m_memberView.text(QStringLiteral("P_VIP")));
}

void TFrmBaseSalePos::lockScreen()
{
    // The lock window gets the title of the parent's top-level window, or this window's own title
    // when it has no parent.
    const QWidget* main = parentWidget() ? parentWidget()->window() : this;
    TFrmLockComputer lock(m_session, m_dm, main->windowTitle(), this);
    m_session.runModal(lock);
}

void TFrmBaseSalePos::topUp()
{
    // The top-up can be for any member the search returns, not only the sale's member. The whole
    // screen is redrawn afterwards.
    const qint64 member = m_session.FindMember();
    if (member <= 0)
        return;
    m_sale.topUp(member);
    showSale();
}

void TFrmBaseSalePos::removeLine()
{
    m_sale.removeLine();
    showSale();
}

// ---- checkout, print, close -------------------------------------------------------------------------

void TFrmBaseSalePos::checkout()
{
    // Checkout is refused with no lines, or when the only line has no goods.
    if (!m_sale.hasLines() || (m_sale.TCDSale.recordCount() == 1 && !m_sale.lineHasGoods()))
        return;
    ChangeGiven given;
    const MemberSale::CheckoutResult result = m_sale.checkout(&given);
    // The last-sale figures change only when the change window was shown, and stay as they were
    // otherwise.
    if (given.shown)
        showLastCheckout(given);
    if (result != MemberSale::CheckoutResult::Saved) {
        showSale();
        return;
    }
    // Printing comes before m_sale.close(), so it runs on the sale just saved.
    if (m_session.PosPrint)
        printSale();
    m_sale.close();
    showSale();
}

void TFrmBaseSalePos::printSale()
{
    m_sale.print(this, property(CommandTagProperty).toInt());
}

void TFrmBaseSalePos::editSaleColumns()
{
    if (m_session.EditGridColumns(gridSaleKey()))
        m_session.ApplyGridSettings(*GridSale, gridSaleKey());
}

void TFrmBaseSalePos::reject()
{
    // Escape and closing are refused while the sale has lines. Message 2066 is shown and the
    // window stays open.
    if (m_sale.hasLines()) {
        m_session.ShowMessageCode(QStringLiteral("2066"));
        return;
    }
    TFrmBase::reject();
}

} // namespace kv::sales
