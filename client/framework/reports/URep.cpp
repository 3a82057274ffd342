/*
 * TFrmRep is the viewer window of one data-defined report. It has a toolbar with a period bar, a
 * filter panel built from the report's S_RepFilter rows, and a result shown both as a grid and as
 * a chart. The first FormShow sets this month's period, builds the filter editors and loads column
 * settings. Find, or the panel's OK, composes the statement and opens it in m_rows, which both the
 * grid and the chart read. Column settings come from the workstation's database, copied from the
 * server when it has none, and are saved back in done. Report-file exchange goes through an opener
 * set with setExchangeOpener.
 */
#include "framework/reports/URep.h"

#include "db/Database.h"
#include "framework/widgets/Captions.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/grids/DataGrid.h"
#include "framework/grids/DateEdit.h"
#include "framework/grids/FilterPanel.h"
#include "framework/grids/GridMenus.h"
#include "framework/grids/GridPreview.h"
#include "framework/grids/PatternParts.h"
#include "framework/reports/ReportChart.h"
#include "framework/reports/ReportColumns.h"
#include "framework/reports/ReportQuery.h"
#include "report/xlsx/XlsxExport.h"
#include "ui/WaitCursor.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kv {

namespace {

constexpr int FilterSideWidth = 260;
// Width, in pixels, given to the filter side when toggleFilterPanel shows it again; the rest of
// the splitter goes to the result pages.
constexpr int SplitterPositionAfterToggle = 100;

// A single opener shared by every TFrmRep, held in a function-local static. It stays empty until
// setExchangeOpener is called; until then exchangeFile shows message 9101 instead.
TFrmRep::ExchangeOpener& exchangeOpener()
{
    static TFrmRep::ExchangeOpener opener;
    return opener;
}

QToolButton* toolButton(QWidget* parent, const char* name, const QString& text, QStyle::StandardPixmap icon)
{
    auto* button = named(new QToolButton(parent), name);
    button->setText(text);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return button;
}

QTimeEdit* timeEdit(QWidget* parent, const char* name, QTime time)
{
    auto* edit = named(new QTimeEdit(time, parent), name);
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // Wide enough for the eight characters of a time, plus a margin of 40 pixels.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 40);
    return edit;
}

} // namespace

TFrmRep::TFrmRep(TCanYinPublic& session, TDM& dm, ReportDefinition report, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_dm(dm)
    , m_report(std::move(report))
{
    setObjectName(QStringLiteral("FrmRep"));
    setWindowTitle(m_report.name);
    setProperty("tag", m_report.tag);
    m_rows.setObjectName(QStringLiteral("TCD"));
    // The dataset gets its connection and provider before buildWindow attaches the grid to it. No
    // report rows are fetched until Find or OK runs a query.
    m_rows.setConnection(&dm.SocketCon());
    m_rows.setProviderName(QStringLiteral("DPSQL"));
    buildWindow();
    // The base class's ctrlP action runs the same print as the toolbar button.
    connect(ctrlP(), &QAction::triggered, this, &TFrmRep::print);
    resize(1100, 700);
}

TFrmRep::~TFrmRep() = default;

void TFrmRep::setExchangeOpener(ExchangeOpener opener)
{
    exchangeOpener() = std::move(opener);
}

// ---- building -----------------------------------------------------------------------------------------

void TFrmRep::buildWindow()
{
    m_grid = named(new DataGrid, "Grid");
    m_grid->setDataset(&m_rows);
    m_grid->setTitleSorting(true);
    buildGridMenu();

    m_pages = named(new QTabWidget, "PCResult");
    auto* gridPage = named(new QWidget, "TSGrid");
    (new QVBoxLayout(gridPage))->addWidget(m_grid);
    m_pages->addTab(gridPage, QStringLiteral("报表"));
    m_pages->addTab(buildChartPage(), QStringLiteral("图表"));
    // m_components collects the widgets whose built-in texts ApplyCaptions hands to
    // ensureDefaultCaptions.
    m_components << m_pages;
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int page) {
        // Page 1 is the chart page. The chart is redrawn whenever it becomes current, so it shows
        // the present rows and axis choices.
        if (page == 1)
            updateChart();
    });

    m_splitter = named(new QSplitter(Qt::Horizontal), "Splitter1");
    m_splitter->addWidget(buildFilterSide());
    m_splitter->addWidget(m_pages);
    // Only the result pages stretch. The filter side starts at FilterSideWidth and keeps its width
    // as the window grows.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({FilterSideWidth, 800});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(buildToolbar());
    layout->addWidget(m_splitter, 1);
}

QWidget* TFrmRep::buildToolbar()
{
    auto* bar = named(new QWidget(this), "ToolPanel");
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);

    m_periodBar = named(new QWidget(bar), "DatePanel");
    auto* periods = toolButton(m_periodBar, "bsSkinMenuSpeedButton1", QStringLiteral("时段"), QStyle::SP_FileDialogDetailedView);
    // Choosing a period from the menu sets both date edits through choosePeriod; the times are
    // left as they are.
    m_periodMenu = addPeriodMenu(*this, *periods, [this](Period period) { choosePeriod(period); });
    m_beginDate = named(new DateEdit(m_periodBar), "BeginDate");
    m_endDate = named(new DateEdit(m_periodBar), "EndDate");
    for (DateEdit* date : {m_beginDate, m_endDate})
        date->setMinimumWidth(date->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 16);
    m_beginTime = timeEdit(m_periodBar, "BeginTime", QTime(0, 0));
    m_endTime = timeEdit(m_periodBar, "EndTime", QTime(23, 59, 59));
    auto* from = named(new QLabel(QStringLiteral("起始"), m_periodBar), "Label1");
    auto* to = named(new QLabel(QStringLiteral("至"), m_periodBar), "Label2");
    auto* findButton = toolButton(m_periodBar, "sptOpen", QStringLiteral("查询"), QStyle::SP_FileDialogContentsView);
    connect(findButton, &QToolButton::clicked, this, &TFrmRep::find);
    auto* periodLayout = new QHBoxLayout(m_periodBar);
    periodLayout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : std::initializer_list<QWidget*>{periods, from, m_beginDate, m_beginTime, to, m_endDate,
                                                           m_endTime, findButton})
        periodLayout->addWidget(widget);
    layout->addWidget(m_periodBar);

    // Each toolbar button is connected to its command and also added to m_components, so the
    // caption file can replace its text.
    const auto add = [&](const char* name, const QString& text, QStyle::StandardPixmap icon, void (TFrmRep::*command)()) {
        QToolButton* button = toolButton(bar, name, text, icon);
        connect(button, &QToolButton::clicked, this, command);
        layout->addWidget(button);
        m_components << button;
        return button;
    };
    add("sbtRefresh", QStringLiteral("刷新"), QStyle::SP_BrowserReload, &TFrmRep::refresh);
    add("sptEdit", QStringLiteral("打印"), QStyle::SP_FileDialogContentsView, &TFrmRep::print);
    add("sptHelp", QStringLiteral("帮助"), QStyle::SP_DialogHelpButton, &TFrmRep::HelpExecute);
    add("bsSkinSpeedButton7", QStringLiteral("隐藏/显示信息栏"), QStyle::SP_ToolBarHorizontalExtensionButton,
        &TFrmRep::toggleFilterPanel);
    add("sptClose", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton, &TFrmRep::reject);
    layout->addStretch();
    m_components << periods << from << to << findButton << m_periodMenu;
    return bar;
}

QWidget* TFrmRep::buildFilterSide()
{
    m_filterSide = named(new QWidget, "PanelFilter");
    m_filterBox = named(new QGroupBox(QStringLiteral("查询条件")), "GBFilter");
    auto* scroll = new QScrollArea(m_filterSide);
    scroll->setWidget(m_filterBox);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    QPushButton* ok = namedButton("sptOK", QStringLiteral("确定"), m_filterSide);
    // OK runs the query with the panel's condition and shows that condition in m_info; Find runs
    // without any panel condition.
    connect(ok, &QPushButton::clicked, this, &TFrmRep::confirm);
    m_info = named(new QPlainTextEdit(m_filterSide), "bsSkinMemo1");
    m_info->setReadOnly(true);
    m_info->setMaximumHeight(120);
    auto* layout = new QVBoxLayout(m_filterSide);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll, 1);
    layout->addWidget(ok);
    layout->addWidget(m_info);
    m_components << m_filterBox << ok;
    return m_filterSide;
}

QWidget* TFrmRep::buildChartPage()
{
    auto* page = named(new QWidget, "TSChart");
    auto* tools = new QHBoxLayout;
    const auto kindButton = [&](const char* name, const QString& text, ChartKind kind) {
        auto* button = named(new QToolButton(page), name);
        button->setText(text);
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, [this, kind] { showChart(kind); });
        tools->addWidget(button);
        m_components << button;
        return button;
    };
    kindButton("bsSkinSpeedButton2", QStringLiteral("竖型图"), ChartKind::VerticalBar);
    m_horizontalBars = kindButton("bsSkinSpeedButton4", QStringLiteral("横型图"), ChartKind::HorizontalBar);
    // The horizontal-bar button is created and kept in m_horizontalBars but hidden, so only the
    // vertical-bar and pie kinds can be chosen.
    m_horizontalBars->hide();
    kindButton("bsSkinSpeedButton6", QStringLiteral("饼型图"), ChartKind::Pie);
    auto* xLabel = named(new QLabel(QStringLiteral("X轴"), page), "bsSkinStdLabel1");
    auto* yLabel = named(new QLabel(QStringLiteral("Y轴"), page), "bsSkinStdLabel2");
    m_xAxis = named(new QComboBox(page), "bsSkinComboBox1");
    m_yAxis = named(new QComboBox(page), "bsSkinComboBox2");
    m_xAxis->setMinimumWidth(140);
    m_yAxis->setMinimumWidth(140);
    // textActivated is emitted only for the operator's choice, so refilling the lists in
    // showColumns does not change the chart fields.
    connect(m_xAxis, &QComboBox::textActivated, this, &TFrmRep::chooseLabelColumn);
    connect(m_yAxis, &QComboBox::textActivated, this, &TFrmRep::chooseValueColumn);
    tools->addSpacing(20);
    for (QWidget* widget : std::initializer_list<QWidget*>{xLabel, m_xAxis, yLabel, m_yAxis})
        tools->addWidget(widget);
    tools->addStretch();
    m_chart = named(new ReportChart(page), "DBChart1");
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(tools);
    layout->addWidget(m_chart, 1);
    m_components << xLabel << yLabel;
    return page;
}

void TFrmRep::buildGridMenu()
{
    m_gridMenu = named(new QMenu(QStringLiteral("表格菜单"), this), "PopupMenu1");
    const auto add = [this](const char* name, const QString& text, void (TFrmRep::*command)()) {
        QAction* action = m_gridMenu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, command);
    };
    add("N1", QStringLiteral("编辑显示列"), &TFrmRep::editColumns);
    add("N4", QStringLiteral("导入导出报表文件"), &TFrmRep::exchangeFile);
    add("Excel1", QStringLiteral("报表导出Excel"), &TFrmRep::exportExcel);
    popUpOnRightClick(*m_grid, *m_gridMenu);
    m_components << m_gridMenu;
}

// ---- opening and closing ---------------------------------------------------------------------------------

void TFrmRep::FormShow()
{
    // Later shows only apply the captions again. Dates, filter editors and columns are set up
    // once.
    if (m_shown) {
        ApplyCaptions();
        return;
    }
    m_shown = true;
    // Updates are off while editors and columns are built, so the window repaints once, when they
    // are turned on again.
    setUpdatesEnabled(false);
    ApplyCaptions();
    m_pages->setCurrentIndex(0);
    const DateRange month = periodFor(Period::ThisMonth, QDate::currentDate());
    m_beginDate->setDate(month.begin);
    m_endDate->setDate(month.end);
    // statementFor also asks hasPeriodBar, so a report without the bar gets no period condition.
    m_periodBar->setVisible(hasPeriodBar());
    BuildFilterPanel();
    // m_rows is not open yet at this point. A crosstab's pivot columns are therefore added by
    // RunQuery later, and without settings nothing is written here.
    LoadGridColumns();
    setUpdatesEnabled(true);
}

void TFrmRep::ApplyCaptions()
{
    // The built-in texts are the defaults of a caption file that lacks them; the window's title
    // stays the report's name whatever the file says.
    ensureDefaultCaptions(m_session, *this, m_components);
    CaptionBinder(m_session, nullptr).apply(*this);
}

void TFrmRep::changeEvent(QEvent* event)
{
    TFrmBase::changeEvent(event);
    // The title is the report's name, whatever the caption file or its editor (Ctrl+F1) say.
    if (event->type() == QEvent::WindowTitleChange && windowTitle() != m_report.name)
        setWindowTitle(m_report.name);
    // Whenever the window becomes active as a top-level window that is not maximised, it is
    // maximised. Embedded in another widget, it is left alone.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isWindow() && !isMaximized())
        showMaximized();
}

void TFrmRep::done(int result)
{
    // The column settings are saved before the base class ends the window. SaveGridColumns keeps
    // this from happening twice.
    SaveGridColumns();
    TFrmBase::done(result);
}

void TFrmRep::SaveGridColumns()
{
    // Nothing is saved twice, and nothing is saved for a window never shown, whose grid never
    // received columns from the settings.
    if (m_saved || !m_shown)
        return;
    m_saved = true;
    WaitCursor wait;
    // Only rows that exist are updated: a report whose rows were never made saves nothing.
    saveGridSettings(m_dm.DBDitCon(), m_report.frmName, *m_grid);
}

// ---- columns -------------------------------------------------------------------------------------------------

void TFrmRep::LoadGridColumns()
{
    WaitCursor wait;
    db::Database& local = m_dm.DBDitCon();
    // The workstation's rows come first. Only when it has none are the server's rows of that
    // FrmName copied, and they are read again only if at least one row was copied.
    if (!readColumnSettings() && copyServerGridSettings(m_dm.SocketCon(), local, m_report.frmName) > 0)
        readColumnSettings();
    if (m_settings.isEmpty()) {
        // Without rows anywhere the result's fields become rows, which the column editor then offers.
        if (m_rows.isOpen())
            writeResultColumnRows(local, m_report.frmName, m_rows.fields());
        return;
    }
    showColumns();
}

// The workstation's rows, and a crosstab's pivot columns of the loaded data; false without rows.
bool TFrmRep::readColumnSettings()
{
    m_settings = readGridSettings(m_dm.DBDitCon(), m_report.frmName);
    // Pivot columns depend on the loaded data, so they are added in memory only while m_rows is
    // open. Other reports use the workstation's rows as read.
    if (isCrosstabReport(m_report.sql0) && m_rows.isOpen())
        addPivotColumnSettings(m_settings, m_rows.fields());
    return !m_settings.isEmpty();
}

void TFrmRep::showColumns()
{
    const ReportColumnLayout layout = reportColumnLayout(m_settings);
    m_grid->setColumns(layout.columns);
    m_xAxis->clear();
    m_yAxis->clear();
    m_xAxis->addItems(layout.labelTitles);
    m_yAxis->addItems(layout.valueTitles);
    // The axis lists are refilled with no current item, while m_labelField and m_valueField keep
    // their earlier fields until the operator picks again.
    m_xAxis->setCurrentIndex(-1);
    m_yAxis->setCurrentIndex(-1);
}

void TFrmRep::editColumns()
{
    // Read again whatever the editor answered, so that the grid shows what the settings hold.
    m_session.EditGridColumns(m_report.frmName);
    LoadGridColumns();
}

// ---- the query ---------------------------------------------------------------------------------------------------

void TFrmRep::BuildFilterPanel()
{
    ClientDataset rows;
    rows.setConnection(&m_dm.SocketCon());
    rows.setProviderName(QStringLiteral("DPSQL4"));
    // The filter rows are read once, in iOrder order, over the same socket connection as m_rows.
    rows.open(QStringLiteral("select * from S_RepFilter where RID=? order by iOrder"), {m_report.rid});
    buildFilterEditors(*m_filterBox, filterFieldsFrom(rows), filterListsFrom(m_dm.SocketCon()));
}

QString TFrmRep::BuildFilterWhere() const
{
    return filterCondition(*m_filterBox);
}

QString TFrmRep::infoText() const
{
    return m_info->toPlainText();
}

QString TFrmRep::statementFor(const QString& panelCondition) const
{
    // The period is included only with a period bar, with times to the second. The session's
    // BranchFilter restricts rows when the report names its branch column.
    const QString period = hasPeriodBar() ? reportPeriodCondition(m_report.dateField, m_beginDate->date(),
                                                                  m_beginTime->time(), m_endDate->date(),
                                                                  m_endTime->time())
                                          : QString();
    return composeReportStatement({m_report.sql0, m_report.where, m_report.order, m_report.branchField}, period,
                                  panelCondition, m_session.BranchFilter);
}

void TFrmRep::RunQuery(const QString& panelCondition)
{
    const QString statement = statementFor(panelCondition);
    // An empty statement, which means no SQL0, leaves the previous result as it was.
    if (statement.isEmpty())
        return;
    WaitCursor wait;
    // The old filter and sort are cleared along with the old result, so they do not carry over to
    // the new statement.
    m_rows.close();
    m_rows.clearFilter();
    m_rows.clearSort();
    m_rows.setCommandText(statement);
    try {
        m_rows.open();
    } catch (const remote::RemoteError& error) {
        // Only errors the server reports are shown to the operator, and the dataset is left
        // closed. Any other remote error goes on to the caller.
        if (error.kind() != remote::ErrorKind::ServerError)
            throw;
        m_rows.close();
        m_session.prompter().inform(QStringLiteral("提示"), error.message());
        return;
    }
    // A crosstab's columns depend on the data, so after each query the settings are reread with
    // the new pivot columns and the grid's columns are rebuilt.
    if (isCrosstabReport(m_report.sql0) && readColumnSettings())
        showColumns();
    updateChart();
}

void TFrmRep::find()
{
    RunQuery({});
}

void TFrmRep::confirm()
{
    const QString condition = BuildFilterWhere();
    m_info->setPlainText(condition);
    RunQuery(condition);
}

void TFrmRep::refresh()
{
    // Reruns the statement already set, so a query must have run first. Unlike RunQuery, only the
    // filter is cleared; the sort stays.
    if (!m_rows.isOpen())
        return;
    WaitCursor wait;
    m_rows.close();
    m_rows.clearFilter();
    m_rows.open();
    updateChart();
}

void TFrmRep::choosePeriod(Period period)
{
    const DateRange range = periodFor(period, QDate::currentDate());
    m_beginDate->setDate(range.begin);
    m_endDate->setDate(range.end);
}

void TFrmRep::toggleFilterPanel()
{
    // isHidden is the widget's own flag. isVisible would report false while the window itself is
    // hidden, which would make the toggle always show the panel.
    m_filterSide->setVisible(m_filterSide->isHidden());
    if (m_filterSide->isVisible())
        m_splitter->setSizes({SplitterPositionAfterToggle, std::max(m_splitter->width() - SplitterPositionAfterToggle, 1)});
}

// ---- output ------------------------------------------------------------------------------------------------------------

void TFrmRep::print()
{
    report::GridPrintOptions options;
    // The title and page header are the window's title, which changeEvent keeps equal to the
    // report's name.
    options.title = windowTitle();
    options.pageHeader = windowTitle();
    options.rowNumbers = false;
    GridPreviewDialog preview(m_session, m_grid->content(), options, this);
    m_session.runModal(preview);
}

void TFrmRep::exportExcel()
{
    const QString chosen = m_session.fileDialogs().saveFileName(this, QStringLiteral("保存文件"), QString(),
                                                                QStringLiteral("Excel 文件 (*.xlsx)"));
    if (chosen.isEmpty())
        return;
    const QString fileName = report::xlsxExportName(chosen);
    try {
        WaitCursor wait;
        // The wait cursor lives inside the try block, so it is gone before message 9121 appears.
        report::exportToXlsx(m_grid->content(), fileName, windowTitle());
    } catch (const report::ExportError&) {
        m_session.ShowMessageCode(QStringLiteral("9121"));
        return;
    }
    // The file is handed to the session's opener only after a successful export.
    m_session.opener().open(QUrl::fromLocalFile(fileName));
}

void TFrmRep::exchangeFile()
{
    if (!exchangeOpener()) {
        m_session.ShowMessageCode(QStringLiteral("9101"));
        return;
    }
    exchangeOpener()(*this);
}

// ---- chart ----------------------------------------------------------------------------------------------------------------

void TFrmRep::showChart(ChartKind kind)
{
    // Changes only how the chart draws; its series stay as they are.
    m_chart->setKind(kind);
}

void TFrmRep::chooseLabelColumn(const QString& title)
{
    chooseChartColumn(*m_xAxis, m_labelField, title);
}

void TFrmRep::chooseValueColumn(const QString& title)
{
    chooseChartColumn(*m_yAxis, m_valueField, title);
}

void TFrmRep::chooseChartColumn(QComboBox& chooser, QString& field, const QString& title)
{
    const QString chosen = fieldOfTitle(m_settings, title);
    // A title that matches no settings row is ignored: the field and the chooser's selection stay
    // as they were.
    if (chosen.isEmpty())
        return;
    field = chosen;
    chooser.setCurrentIndex(chooser.findText(title));
    updateChart();
}

void TFrmRep::updateChart()
{
    m_chart->setTitle(windowTitle());
    // Without an open dataset the chart gets an empty series, so it is cleared rather than showing
    // an earlier result.
    m_chart->setSeries(m_rows.isOpen() ? chartSeriesFrom(m_rows, m_labelField, m_valueField) : ChartSeries{});
}

} // namespace kv
