/*
 * Shows the branch's bills as a list window and lets the operator open, print and reopen them.
 * listConfig builds the columns, footers, groupings and source, which the constructor hands to
 * ListWindow; the constructor then hides new and delete, relabels OK, adds the period bar and
 * colours rows by GType. FormShow seeds the dates on the first show, and fixedCondition turns the
 * period widgets into the list's filter. Opening and reopening act on the current row and call the
 * openCheckout and signOff callbacks, which the caller must set; without openCheckout, opening
 * does nothing.
 */
#include "frontdesk/billlist/UBaseRoomYYBill.h"

#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/grids/DateEdit.h"
#include "framework/grids/GridMenus.h"
#include "schema/TypeKinds.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QRadioButton>
#include <QTimeEdit>
#include <QToolButton>

namespace kv::frontdesk {

namespace {

// The template number that print() hands to every print request of this list.
const QString ListTemplate = QStringLiteral("8830093");

// Every money column gets a Sum footer and no other column gets a footer, until the first column
// is changed to Count after the loop.
ListWindow::Config listConfig(const QString& branch)
{
    ListWindow::Config config;
    config.table = billListSource(branch);
    config.provider = QStringLiteral("DPSQL");
    config.idField = QStringLiteral("BNo");
    config.excelTable = QStringLiteral("D_XFMaster");
    config.excelImport = false;
    // One table holds each column's field, title, width and money flag, so the loop below builds
    // every column the same way.
    const struct {
        const char* field;
        QString title;
        int width;
        bool money;
    } columns[] = {{"BNo", QStringLiteral("单号"), 130, false},        {"R_ID", QStringLiteral("手牌(房号)"), 70, false},
                   {"GTName", QStringLiteral("结账方式"), 70, false},  {"XFMnum", QStringLiteral("人数"), 45, false},
                   {"XFBeginDate", QStringLiteral("开单时间"), 150, false}, {"GathDate", QStringLiteral("结账时间"), 150, false},
                   {"YJTotal", QStringLiteral("押金"), 70, true},       {"XFTotal", QStringLiteral("消费金额"), 80, true},
                   {"YHTotal", QStringLiteral("优惠金额"), 80, true},   {"Total", QStringLiteral("应收金额"), 80, true},
                   {"SSTotal", QStringLiteral("实收金额"), 80, true},    {"P_VIP", QStringLiteral("会员卡号"), 80, false},
                   {"CName", QStringLiteral("客人"), 70, false},        {"OpenUser", QStringLiteral("开单人"), 70, false},
                   {"GathUser", QStringLiteral("收银员"), 70, false},   {"GathRemark", QStringLiteral("结账备注"), 120, false}};
    for (const auto& column : columns) {
        DataGridColumn shown{QString::fromLatin1(column.field), column.title, column.width};
        shown.money = column.money;
        shown.footer = column.money ? FooterKind::Sum : FooterKind::None;
        config.columns << shown;
    }
    // Replaces the None footer that BNo got in the loop, so the bill-number column counts the
    // rows. This needs a non-empty column list; the table above has sixteen entries.
    config.columns.first().footer = FooterKind::Count;
    config.groupings = {ListWindow::typeListGrouping("CBRType", QStringLiteral("类型"),
                                                     schema::typeKindCaption(schema::TypeKind::RoomType), QStringLiteral("RType")),
                        ListWindow::dictionaryGrouping("CBJFType", QStringLiteral("计费方式"), QStringLiteral("JFtype"),
                                                       QStringLiteral("JFType"))};
    return config;
}

} // namespace

// listConfig reads session.BranchID before the base is built, so the list's source is fixed to the
// branch at construction.
TFrmBaseRoomYYBill::TFrmBaseRoomYYBill(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : ListWindow(session, dm, listConfig(session.BranchID), parent)
{
    setObjectName(QStringLiteral("FrmBaseRoomYYBill"));
    setWindowTitle(QStringLiteral("营业单据"));
    // findChild returns null for a button the toolbar lacks, so a missing name is skipped rather
    // than dereferenced.
    for (const char* unused : {"sptNew", "sptDelete"}) {
        if (auto* button = findChild<QToolButton*>(QString::fromLatin1(unused)))
            button->hide();
    }
    if (auto* open = findChild<QToolButton*>(QStringLiteral("sptOK")))
        open->setText(QStringLiteral("结账单"));
    // The period sits beside the toolbar, where document lists show their date range.
    addBesideToolbar(buildPeriodBar());
    adjustGridMenu();
    // The background comes from the row's GType, read as an integer, and the window's palette; the
    // second member is left default.
    Grid().setRowColors([this](const RowView& row) {
        return DataGridRowColors{billRowColour(int(row.field(QStringLiteral("GType")).asInteger()), palette()), {}};
    });
}

// Creates the widgets that FormShow and fixedCondition dereference, so it must run before the
// window is shown. The times default to the whole day, 00:00:00 to 23:59:59, and RBOpen starts
// checked, so the list filters by opening time until RBDD is picked.
QWidget* TFrmBaseRoomYYBill::buildPeriodBar()
{
    auto* bar = named(new QWidget(this), "PeriodPanel");
    DateBegin = named(new DateEdit(bar), "DateBegin");
    DateEnd = named(new DateEdit(bar), "DateEnd");
    TimeBegin = named(new QTimeEdit(QTime(0, 0, 0), bar), "TimeBegin");
    TimeEnd = named(new QTimeEdit(QTime(23, 59, 59), bar), "TimeEnd");
    for (QTimeEdit* time : {TimeBegin, TimeEnd})
        time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    RBOpen = named(new QRadioButton(QStringLiteral("按开单时间"), bar), "RBOpen");
    RBDD = named(new QRadioButton(QStringLiteral("按结账时间"), bar), "RBDD");
    RBOpen->setChecked(true);
    auto* periods = named(new QToolButton(bar), "sbtPeriod");
    periods->setText(QStringLiteral("时段"));
    addPeriodMenu(*this, *periods, [this](Period period) { choosePeriodRange(period); });
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(named(new QLabel(QStringLiteral("从"), bar), "LabelFrom"));
    layout->addWidget(DateBegin);
    layout->addWidget(TimeBegin);
    layout->addWidget(named(new QLabel(QStringLiteral("至"), bar), "LabelTo"));
    layout->addWidget(DateEnd);
    layout->addWidget(TimeEnd);
    layout->addWidget(RBOpen);
    layout->addWidget(RBDD);
    layout->addWidget(periods);
    return bar;
}

// Hides the grid menu's new and delete items and turns pmSave into "open current bill", enabling
// it because a list has nothing to save. It also adds the reopen item.
void TFrmBaseRoomYYBill::adjustGridMenu()
{
    for (QAction* action : GridPM().actions()) {
        const QString name = action->objectName();
        if (name == QStringLiteral("pmNew") || name == QStringLiteral("pmDelete"))
            action->setVisible(false);
        if (name == QStringLiteral("pmSave")) {
            action->setEnabled(true);
            connect(action, &QAction::triggered, this, &TFrmBaseRoomYYBill::openCurrent);
        }
    }
    PMGathBJ = GridPM().addAction(QStringLiteral("反结账"));
    PMGathBJ->setObjectName(QStringLiteral("PMGathBJ"));
    connect(PMGathBJ, &QAction::triggered, this, &TFrmBaseRoomYYBill::reopenCurrent);
    // Enablement is recomputed each time the menu opens, so it follows whatever row is current at
    // that moment.
    connect(&GridPM(), &QMenu::aboutToShow, this, [this] { PMGathBJ->setEnabled(currentIsSettled()); });
}

// On the first show the begin date is today and the end date is tomorrow, taken from the session's
// clock. The flag is cleared only after the base FormShow, so a condition built during that call
// still uses the first-show form.
void TFrmBaseRoomYYBill::FormShow()
{
    if (m_firstLoad) {
        DateBegin->setDate(m_session.now().date());
        DateEnd->setDate(m_session.now().date().addDays(1));
    }
    ListWindow::FormShow();
    m_firstLoad = false;
}

// The first load filters on dates only. After that each bound joins a date with its time, for
// example begin date at 00:00:00 to end date at 23:59:59. RBDD chooses settlement time over
// opening time.
QString TFrmBaseRoomYYBill::fixedCondition() const
{
    if (m_firstLoad)
        return billFirstShowCondition(DateBegin->date(), DateEnd->date());
    return billPeriodCondition(RBDD->isChecked(), QDateTime(DateBegin->date(), TimeBegin->time()),
                               QDateTime(DateEnd->date(), TimeEnd->time()));
}

// Only the dates change; the time edits keep their values, and the list reloads at once with the
// new range.
void TFrmBaseRoomYYBill::choosePeriodRange(Period period)
{
    const DateRange range = periodFor(period, m_session.now().date());
    DateBegin->setDate(range.begin);
    DateEnd->setDate(range.end);
    load();
}

// Open and non-empty are checked before isFinish is read, so an empty or closed list counts as not
// settled.
bool TFrmBaseRoomYYBill::currentIsSettled() const
{
    const ClientDataset& rows = const_cast<TFrmBaseRoomYYBill*>(this)->TCD();
    return rows.isOpen() && !rows.isEmpty() && rows.field(QStringLiteral("isFinish")).asBoolean();
}

// Returns silently when there is no row or no openCheckout callback. The list is refreshed only
// when the callback reports that it saved.
void TFrmBaseRoomYYBill::openCurrent()
{
    ClientDataset& rows = TCD();
    if (!rows.isOpen() || rows.isEmpty() || !openCheckout)
        return;
    if (openCheckout(rows.field(QStringLiteral("R_ID")).asString(), rows.field(QStringLiteral("BNo")).asString()))
        refresh();
}

// With no open rows nothing prints. The dataset is registered under its own object name, which the
// template uses to find it.
void TFrmBaseRoomYYBill::print()
{
    ClientDataset& rows = TCD();
    if (!rows.isOpen() || rows.isEmpty())
        return;
    PrintRequest request;
    request.templateNumber = ListTemplate;
    request.sourceWindow = this;
    request.datasets = {{rows.objectName(), &rows}};
    m_session.PrintWithTemplate(request);
}

// The settled check is repeated because the action can be triggered without the menu's aboutToShow
// having just run. The list refreshes only when the outcome is Reopened.
void TFrmBaseRoomYYBill::reopenCurrent()
{
    if (!currentIsSettled())
        return;
    BillReopening reopening(m_session, m_dm, signOff);
    if (reopening.reopen(TCD().field(QStringLiteral("BNo")).asString()) == BillReopening::Outcome::Reopened)
        refresh();
}

} // namespace kv::frontdesk
