/*
 * Lists one member's settled bills for a date range and lets the operator search again, pick a
 * preset period, print or rearrange the grid. The constructor builds the date bar and the grid,
 * binds TCD to the grid and attaches kept grid settings and a column editor menu. FormShow fills
 * this year's dates, loads once and only then applies the kept settings. Every search runs
 * HistorySql with the two dates and MemberAutID, so MemberAutID must be set before the window is
 * shown. Closing by any path goes through done, which saves the grid settings.
 */
#include "members/UBaseVIPHistory.h"

#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/grids/ColumnEditorMenu.h"
#include "framework/grids/DataGrid.h"
#include "framework/grids/DateEdit.h"
#include "framework/grids/GridMenus.h"
#include "framework/grids/GridPreview.h"
#include "framework/grids/PatternParts.h"
#include "members/MemberCaptions.h"
#include "members/MemberWindowParts.h"
#include "ui/WaitCursor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv::members {

namespace {

// Both bill tables, with UNION as the bills have always been read: a bill is listed once.
const QString HistorySql = QStringLiteral(
    "Select * from (Select Aut_ID,BNo,OpenDate,VIPAut_ID,P_VIP,YJTotal,TimeTotal,XFTotal,YHTotal,Total,GTotal,EFD,"
    "GathUser from D_XFMaster where GType>=0  union  Select Aut_ID,BNo,OpenDate,VIPAut_ID,P_VIP,YJTotal,TimeTotal,"
    "XFTotal,YHTotal,Total,GTotal,EFD,GathUser from D_XFMasterRoom where GType>=0) M where OPenDate between ? and ? "
    "and VIPAut_ID=?");

// Column positions matter: indices 3 to 8 are the six money columns, from YJTotal to GTotal, so
// inserting a column before GTotal changes which columns get money formatting and sums.
QList<DataGridColumn> historyColumns()
{
    QList<DataGridColumn> columns = {{QStringLiteral("BNo"), QStringLiteral("单号"), 130},
                                     {QStringLiteral("OpenDate"), QStringLiteral("日期"), 90},
                                     {QStringLiteral("P_VIP"), QStringLiteral("会员卡号"), 90},
                                     {QStringLiteral("YJTotal"), QStringLiteral("押金"), 70},
                                     {QStringLiteral("TimeTotal"), QStringLiteral("计时金额"), 80},
                                     {QStringLiteral("XFTotal"), QStringLiteral("消费金额"), 80},
                                     {QStringLiteral("YHTotal"), QStringLiteral("优惠金额"), 80},
                                     {QStringLiteral("Total"), QStringLiteral("应收金额"), 80},
                                     {QStringLiteral("GTotal"), QStringLiteral("实收金额"), 80},
                                     {QStringLiteral("EFD"), QStringLiteral("分店"), 70},
                                     {QStringLiteral("GathUser"), QStringLiteral("收银员"), 80}};
    // The first column's footer counts the bills listed.
    columns[0].footer = FooterKind::Count;
    // For example, index 3 is YJTotal and index 8 is GTotal; EFD at 9 and GathUser at 10 get no
    // sum.
    for (int money = 3; money <= 8; ++money) {
        columns[money].money = true;
        columns[money].footer = FooterKind::Sum;
    }
    return columns;
}

} // namespace

TFrmBaseVIPHistory::TFrmBaseVIPHistory(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("FrmBaseVIPHistory"));
    setWindowTitle(QStringLiteral("会员消费历史"));
    prepareDataset(TCD, QStringLiteral("TCD"), QStringLiteral("DPSQL"), dm);

    m_begin = named(new DateEdit(this), "BeginDate");
    m_end = named(new DateEdit(this), "EndDate");
    auto* period = named(new QToolButton(this), "btnTime");
    period->setText(QStringLiteral("时段"));
    period->setPopupMode(QToolButton::InstantPopup);
    addPeriodMenu(*this, *period, [this](Period chosen) { choosePeriod(chosen); });
    QPushButton* search = namedButton("btnSearch", QStringLiteral("查询"), this);
    QPushButton* refresh = namedButton("btnRefresh", QStringLiteral("刷新"), this);
    QPushButton* printButton = namedButton("btnPrint", QStringLiteral("打印"), this);
    QPushButton* close = namedButton("btnClose", QStringLiteral("关闭"), this);
    connect(search, &QPushButton::clicked, this, &TFrmBaseVIPHistory::load);
    connect(refresh, &QPushButton::clicked, this, &TFrmBaseVIPHistory::load);
    connect(printButton, &QPushButton::clicked, this, &TFrmBaseVIPHistory::print);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(ctrlP(), &QAction::triggered, this, &TFrmBaseVIPHistory::print);

    m_grid = named(new DataGrid(this), "Grid");
    m_grid->setColumns(historyColumns());
    m_grid->setTitleSorting(true);
    // The settings object is tied to this window's object name; it is applied in FormShow and
    // saved in done.
    m_gridSettings = std::make_unique<KeptGridSettings>(session, *m_grid, objectName());
    m_grid->setDataset(&TCD);
    popUpOnRightClick(*m_grid, *addColumnEditorMenu(*m_grid, session, objectName()));

    auto* bar = new QHBoxLayout;
    bar->addWidget(named(new QLabel(QStringLiteral("日期从"), this), "Label1"));
    bar->addWidget(m_begin);
    bar->addWidget(named(new QLabel(QStringLiteral("到"), this), "Label2"));
    bar->addWidget(m_end);
    bar->addWidget(period);
    bar->addWidget(search);
    bar->addStretch();
    bar->addWidget(refresh);
    bar->addWidget(printButton);
    bar->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_grid, 1);
    resize(900, 480);
}

TFrmBaseVIPHistory::~TFrmBaseVIPHistory() = default;

void TFrmBaseVIPHistory::FormShow()
{
    ensureBuiltInCaptions(m_session, *this);
    TFrmBase::FormShow();
    // The default range comes from the session's clock, not the local machine's.
    const DateRange year = periodFor(Period::ThisYear, m_session.now().date());
    m_begin->setDate(year.begin);
    m_end->setDate(year.end);
    load();
    // Runs after the first load, so the kept settings meet a grid that already holds the bills.
    m_gridSettings->applyOnce();
}

void TFrmBaseVIPHistory::load()
{
    // The busy cursor lasts until the query has returned.
    WaitCursor busy;
    // Bill dates hold the day; the end day counts whole all the same.
    TCD.open(HistorySql, {m_begin->date().startOfDay(), QDateTime(m_end->date(), QTime(23, 59, 59)), MemberAutID});
}

// Reached from the period menu; both dates are replaced before the reload, so the grid always
// matches the dates shown.
void TFrmBaseVIPHistory::choosePeriod(Period period)
{
    const DateRange range = periodFor(period, m_session.now().date());
    m_begin->setDate(range.begin);
    m_end->setDate(range.end);
    load();
}

// The window title becomes the title of the previewed grid.
void TFrmBaseVIPHistory::print()
{
    previewGrid(m_session, *m_grid, windowTitle(), this);
}

// The Close button rejects the dialog, which also ends here, so grid settings are saved on every
// close.
void TFrmBaseVIPHistory::done(int result)
{
    m_gridSettings->save();
    TFrmBase::done(result);
}

} // namespace kv::members
