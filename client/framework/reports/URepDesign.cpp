/*
 * The report designer window: it edits the S_Rep rows (statement, where and order texts, form
 * name, date field, procedure flag) and each report's S_RepFilter rows, previews the filter panel,
 * and runs the report or any typed statement into a result grid. Four client datasets share the
 * socket connection, each with its own provider. Scrolling the report list pushes the current row
 * into the bound editors and memos and reloads its filters, while operator edits flow back into
 * that row through storeEdits until saveReport checks and applies them. Running a report records
 * the form name whose grid settings the column commands may then edit or save. Server errors from
 * any statement go to a timestamped log page instead of a dialog.
 */
#include "framework/reports/URepDesign.h"

#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/grids/DataGrid.h"
#include "framework/grids/DateEdit.h"
#include "framework/grids/FilterPanel.h"
#include "framework/grids/GridMenus.h"
#include "framework/grids/RecordNavigator.h"
#include "framework/reports/ReportQuery.h"
#include "framework/reports/ReportRules.h"
#include "ui/WaitCursor.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

namespace {

// Width written into every filter row the operator adds, before they change it.
constexpr int NewFilterWidth = 120;

QString memoText(const QPlainTextEdit* memo)
{
    return memo->toPlainText();
}

QLineEdit* lineEdit(QWidget* parent, const char* name)
{
    return named(new QLineEdit(parent), name);
}

// Creates a named push button under the row's parent widget and connects its click to the member
// command. If the row is not yet in a layout, the button gets its parent once the row joins the
// page layout.
template <typename Window>
void addCommandButton(Window& window, QBoxLayout& row, const char* name, const QString& text, void (Window::*command)())
{
    QPushButton* push = namedButton(name, text, row.parentWidget());
    QObject::connect(push, &QPushButton::clicked, &window, command);
    row.addWidget(push);
}

QPlainTextEdit* memo(QWidget* parent, const char* name, bool readOnly = false)
{
    auto* edit = named(new QPlainTextEdit(parent), name);
    edit->setReadOnly(readOnly);
    return edit;
}

} // namespace

TFrmRepDesign::TFrmRepDesign(TCanYinPublic& session, TDM& dm, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("FrmRepDesign"));
    setWindowTitle(QStringLiteral("报表设计"));
    // Each dataset gets its object name, the shared socket connection and its provider. The table
    // list and the result grid both use the DPSQL provider.
    for (auto [rows, name, provider] : {std::tuple{&m_reports, "CDRep", "DPSQL5"}, {&m_filters, "CDRepFilter", "DPSQL4"},
                                        {&m_tableList, "CDSQL", "DPSQL"}, {&m_result, "TCD", "DPSQL"}}) {
        rows->setObjectName(QString::fromLatin1(name));
        rows->setConnection(&dm.SocketCon());
        rows->setProviderName(QString::fromLatin1(provider));
    }
    buildWindow();
    // The designer shows the texts of its form; the caption editor has nothing to edit here.
    if (auto* captionEditor = findChild<QAction*>(QStringLiteral("ctrlF1")))
        captionEditor->setEnabled(false);
    // Every move in the report list refreshes the editors and memos and reopens that report's
    // filter rows.
    connect(&m_reports, &ClientDataset::afterScroll, this, &TFrmRepDesign::showCurrentReport);
    // A new filter row is tied to the selected report by copying its RID, so the filter grid only
    // adds rows for the report shown.
    connect(&m_filters, &ClientDataset::newRecord, this, [this] {
        m_filters.field(QStringLiteral("RID")).setValue(m_reports.field(QStringLiteral("RID")).value());
        m_filters.field(QStringLiteral("iWidth")).setValue(NewFilterWidth);
    });
    resize(1200, 800);
}

TFrmRepDesign::~TFrmRepDesign() = default;

// ---- building ---------------------------------------------------------------------------------------------

void TFrmRepDesign::buildWindow()
{
    // The report list sits at the left and the content tabs at the right. Stretch factor 1 gives
    // any extra width to the tabs.
    auto* top = new QSplitter(Qt::Horizontal);
    top->addWidget(buildReportList());
    m_contentTabs = named(new QTabWidget, "bsSkinPageControl1");
    m_contentTabs->addTab(buildContentPage(), QStringLiteral("报表内容"));
    m_contentTabs->addTab(buildFilterPage(), QStringLiteral("报表查询字段"));
    top->addWidget(m_contentTabs);
    top->setStretchFactor(1, 1);
    top->setSizes({360, 840});

    // The vertical splitter puts the SQL console and result pages under the editing area.
    auto* whole = new QSplitter(Qt::Vertical, this);
    whole->addWidget(top);
    whole->addWidget(buildConsole());
    whole->setSizes({460, 340});
    (new QVBoxLayout(this))->addWidget(whole);
}

QWidget* TFrmRepDesign::buildReportList()
{
    // Grid over m_reports with a navigator. Its columns are fixed here, not taken from saved grid
    // settings.
    auto* page = named(new QGroupBox(QStringLiteral("报表列表")), "bsSkinGroupBox1");
    auto* grid = named(new DataGrid(page), "GridRep");
    grid->setColumns({DataGridColumn(QStringLiteral("iTag"), QStringLiteral("tag"), 50),
                      DataGridColumn(QStringLiteral("iClass"), QStringLiteral("归类"), 80),
                      DataGridColumn(QStringLiteral("RID"), QStringLiteral("编号"), 70),
                      DataGridColumn(QStringLiteral("RName"), QStringLiteral("报表名称"), 140)});
    grid->setDataset(&m_reports);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new RecordNavigator(m_reports, page));
    layout->addWidget(grid, 1);
    return page;
}

QWidget* TFrmRepDesign::buildContentPage()
{
    auto* page = named(new QWidget, "TabSheet1");
    auto* form = new QFormLayout;
    // Each line edit is bound to a report field through m_bindings. textEdited fires only on
    // operator typing, so showCurrentReport filling the edits never writes back into the row.
    const auto line = [&](const char* name, const char* field, const QString& label) {
        QLineEdit* edit = lineEdit(page, name);
        m_bindings.bind(edit, QString::fromLatin1(field));
        connect(edit, &QLineEdit::textEdited, this, &TFrmRepDesign::storeEdits);
        form->addRow(label, edit);
        return edit;
    };
    line("edtTag", "iTag", QStringLiteral("tag"));
    line("edtRID", "RID", QStringLiteral("编号"));
    line("edtRName", "RName", QStringLiteral("报表名称"));
    line("edtFrmName", "FrmName", QStringLiteral("窗体名称"));
    // statementFor reads this field to build the period condition from the two date edits.
    QLineEdit* date = line("edtDate", "sDate", QStringLiteral("日期字段"));
    date->setPlaceholderText(QStringLiteral("需要日期过滤，必须输入"));
    line("edtClass", "iClass", QStringLiteral("归类"));
    auto* procedure = named(new QCheckBox(QStringLiteral("是否存储过程"), page), "cbProce");
    m_bindings.bind(procedure, QStringLiteral("isProce"));
    connect(procedure, &QCheckBox::clicked, this, &TFrmRepDesign::storeEdits);
    form->addRow(QString(), procedure);
    m_sql0 = memo(page, "memSQL0");
    m_where = memo(page, "memWhere");
    m_order = memo(page, "memOrder");
    m_where->setMaximumHeight(60);
    m_order->setMaximumHeight(60);
    // The memos use textChanged, which also fires on setPlainText. That is why storeEdits is
    // guarded by m_showing. The labels here are display text only; the stored fields are sWhere
    // and sOrder.
    for (auto [edit, label] : {std::pair{m_sql0, "SQL0"}, {m_where, "swhere"}, {m_order, "sorder"}}) {
        connect(edit, &QPlainTextEdit::textChanged, this, &TFrmRepDesign::storeEdits);
        form->addRow(QString::fromLatin1(label), edit);
    }

    auto* buttons = new QHBoxLayout;
    auto* periods = named(new QToolButton(page), "sbtTime");
    periods->setText(QStringLiteral("时段"));
    // Picking a preset period sets both date edits through choosePeriod.
    m_periodMenu = addPeriodMenu(*this, *periods, [this](Period period) { choosePeriod(period); });
    m_beginDate = named(new DateEdit(page), "BeginDate");
    m_endDate = named(new DateEdit(page), "EndDate");
    buttons->addWidget(periods);
    buttons->addWidget(new QLabel(QStringLiteral("起始"), page));
    buttons->addWidget(m_beginDate);
    buttons->addWidget(new QLabel(QStringLiteral("至"), page));
    buttons->addWidget(m_endDate);
    buttons->addStretch();
    const auto button = [&](const char* name, const QString& text, void (TFrmRepDesign::*command)()) {
        addCommandButton(*this, *buttons, name, text, command);
    };
    button("bsSkinSpeedButton4", QStringLiteral("保存"), &TFrmRepDesign::saveReport);
    button("bsSkinSpeedButton2", QStringLiteral("执行报表"), &TFrmRepDesign::runReport);
    button("bsSkinSpeedButton1", QStringLiteral("显示列"), &TFrmRepDesign::editColumns);
    button("bsSkinSpeedButton3", QStringLiteral("保存列宽"), &TFrmRepDesign::saveColumnWidths);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form, 1);
    layout->addLayout(buttons);
    return page;
}

QWidget* TFrmRepDesign::buildFilterPage()
{
    auto* page = named(new QWidget, "TabSheet2");
    // Cell editing is on, so filter rows are typed straight into the grid and only reach the
    // server through saveFilters.
    auto* grid = named(new DataGrid(page), "GridFilter");
    grid->setColumns({DataGridColumn(QStringLiteral("RID"), QStringLiteral("报表编号"), 70),
                      DataGridColumn(QStringLiteral("iOrder"), QStringLiteral("顺序"), 40),
                      DataGridColumn(QStringLiteral("FieldName"), QStringLiteral("字段"), 100),
                      DataGridColumn(QStringLiteral("FieldTitle"), QStringLiteral("显示名"), 80),
                      DataGridColumn(QStringLiteral("DataType"), QStringLiteral("数类"), 40),
                      DataGridColumn(QStringLiteral("iWidth"), QStringLiteral("宽度"), 40),
                      DataGridColumn(QStringLiteral("FTabName"), QStringLiteral("外表"), 70),
                      DataGridColumn(QStringLiteral("FKeyField"), QStringLiteral("主键"), 70),
                      DataGridColumn(QStringLiteral("FListField"), QStringLiteral("显键"), 70),
                      DataGridColumn(QStringLiteral("FWhere"), QStringLiteral("条件"), 100)});
    grid->setDataset(&m_filters);
    grid->setCellEditing(true);
    // The box is the target that BuildFilterPanel fills with editors. The scroll area keeps long
    // panels reachable.
    m_filterBox = named(new QGroupBox(QStringLiteral("查询内容")), "GBFilter");
    auto* scroll = new QScrollArea(page);
    scroll->setWidget(m_filterBox);
    scroll->setWidgetResizable(true);
    scroll->setMinimumWidth(260);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new RecordNavigator(m_filters, page));
    const auto button = [&](const char* name, const QString& text, void (TFrmRepDesign::*command)()) {
        addCommandButton(*this, *buttons, name, text, command);
    };
    button("bsSkinSpeedButton6", QStringLiteral("保存"), &TFrmRepDesign::saveFilters);
    button("bsSkinSpeedButton7", QStringLiteral("显示查询内容"), &TFrmRepDesign::BuildFilterPanel);
    button("bsSkinSpeedButton5", QStringLiteral("执行查询报表"), &TFrmRepDesign::runWithPanel);

    auto* body = new QHBoxLayout;
    body->addWidget(grid, 1);
    body->addWidget(scroll);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(buttons);
    layout->addLayout(body, 1);
    return page;
}

QWidget* TFrmRepDesign::buildConsole()
{
    auto* box = named(new QGroupBox(QStringLiteral("执行结果")), "bsSkinGroupBox2");
    m_tables = named(new QComboBox(box), "bsSkinComboBox1");
    m_tables->setMinimumWidth(180);
    // Activating a table name opens all of its rows in the result grid.
    connect(m_tables, &QComboBox::textActivated, this, &TFrmRepDesign::chooseTable);
    m_sqlMemo = memo(box, "bsSkinMemo1");
    m_sqlMemo->setMaximumHeight(90);
    QPushButton* run = namedButton("sptOK", QStringLiteral("执行SQL"), box);
    connect(run, &QPushButton::clicked, this, &TFrmRepDesign::runSql);

    // Page 0 holds the result grid and the panel condition last used. Page 1 holds the error log
    // that logError switches to.
    m_resultPages = named(new QTabWidget(box), "bsSkinPageControl2");
    auto* resultPage = named(new QWidget, "TabSheet3");
    m_grid = named(new DataGrid(resultPage), "Grid");
    m_grid->setDataset(&m_result);
    m_conditionMemo = memo(resultPage, "bsSkinMemo3", true);
    m_conditionMemo->setMaximumHeight(40);
    auto* resultLayout = new QVBoxLayout(resultPage);
    resultLayout->addWidget(m_grid, 1);
    resultLayout->addWidget(m_conditionMemo);
    // Created without a parent; addTab below places it in the result pages.
    m_errorLog = memo(nullptr, "bsSkinMemo2", true);
    m_errorLog->setObjectName(QStringLiteral("bsSkinMemo2"));
    m_resultPages->addTab(resultPage, QStringLiteral("执行结果"));
    m_resultPages->addTab(m_errorLog, QStringLiteral("出错日志"));

    auto* sqlRow = new QHBoxLayout;
    sqlRow->addWidget(new QLabel(QStringLiteral("表名"), box));
    sqlRow->addWidget(m_tables);
    sqlRow->addWidget(new QLabel(QStringLiteral("SQL"), box));
    sqlRow->addWidget(m_sqlMemo, 1);
    sqlRow->addWidget(run);
    auto* layout = new QVBoxLayout(box);
    layout->addLayout(sqlRow);
    layout->addWidget(m_resultPages, 1);
    return box;
}

// ---- showing -------------------------------------------------------------------------------------------------

void TFrmRepDesign::FormShow()
{
    // The designer shows the texts of its form: no caption file.
    if (m_opened)
        return;
    // Runs only on the first show: opens all reports ordered by iTag, fills the table chooser,
    // selects the content tab, and defaults the period to this month. It then shows the current
    // row and its filters.
    m_opened = true;
    WaitCursor wait;
    m_reports.open(QStringLiteral("select * from S_Rep order by iTag"));
    ListTables();
    m_contentTabs->setCurrentIndex(0);
    choosePeriod(Period::ThisMonth);
    showCurrentReport();
}

void TFrmRepDesign::changeEvent(QEvent* event)
{
    TFrmBase::changeEvent(event);
    // Each time the window becomes active as a top-level window that is not maximized, it is
    // maximized again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isWindow() && !isMaximized())
        showMaximized();
}

void TFrmRepDesign::ListTables()
{
    // Reads the table list from MSysObjects with this filter and fills the chooser from the Name
    // column.
    m_tableList.open(QStringLiteral("Select * from MSysObjects where Type=1 and flags=0"));
    m_tables->clear();
    for (m_tableList.first(); !m_tableList.eof(); m_tableList.next())
        m_tables->addItem(m_tableList.field(QStringLiteral("Name")).asString());
    // Leaving no item selected means the chooser opens nothing until the operator picks a table.
    m_tables->setCurrentIndex(-1);
}

void TFrmRepDesign::showCurrentReport()
{
    // m_showing makes storeEdits ignore the textChanged signals that setPlainText raises below.
    // Without it, showing a row would mark it as edited.
    m_showing = true;
    m_bindings.show(m_reports);
    // With no open dataset or no current row, every memo is cleared to empty text.
    const bool row = m_reports.isOpen() && m_reports.currentRow() >= 0;
    const auto text = [&](const char* field) { return row ? m_reports.field(QString::fromLatin1(field)).asString() : QString(); };
    // A memo is only rewritten when its text differs, which avoids a needless reset and change
    // signal.
    if (memoText(m_sql0) != text("SQL0"))
        m_sql0->setPlainText(text("SQL0"));
    if (memoText(m_where) != text("sWhere"))
        m_where->setPlainText(text("sWhere"));
    if (memoText(m_order) != text("sOrder"))
        m_order->setPlainText(text("sOrder"));
    m_showing = false;
    reloadFilters();
}

void TFrmRepDesign::storeEdits()
{
    // Skipped while a row is being shown, or when there is no row to write into.
    if (m_showing || !m_reports.isOpen() || m_reports.currentRow() < 0)
        return;
    // The bound line edits and checkbox are stored first. The memos follow, each touched only when
    // its text differs from the field. Edit state is entered only from Browse, so unchanged memos
    // never make the row dirty.
    m_bindings.store(m_reports);
    for (auto [edit, field] : {std::pair{m_sql0, "SQL0"}, {m_where, "sWhere"}, {m_order, "sOrder"}}) {
        const QString name = QString::fromLatin1(field);
        if (m_reports.field(name).asString() == memoText(edit))
            continue;
        if (m_reports.state() == ClientDataset::State::Browse)
            m_reports.edit();
        m_reports.field(name).setAsString(memoText(edit));
    }
}

void TFrmRepDesign::reloadFilters()
{
    // The filter rows are opened with the current report's RID as parameter. Without a current
    // report, the parameter is empty.
    const QString rid = m_reports.isOpen() && m_reports.currentRow() >= 0
                            ? m_reports.field(QStringLiteral("RID")).asString()
                            : QString();
    m_filters.open(QStringLiteral("select * from S_RepFilter where RID=? order by iOrder"), {rid});
}

ReportFields TFrmRepDesign::currentFields() const
{
    // Reads the live texts of the bound line edits, so the check sees unsaved typing. The cast
    // relies on these fields being bound to QLineEdit controls.
    const auto line = [this](const char* field) {
        return static_cast<QLineEdit*>(m_bindings.controlOf(QString::fromLatin1(field)))->text();
    };
    return {line("iTag"), line("RID"), line("RName"), line("FrmName"), memoText(m_sql0)};
}

void TFrmRepDesign::choosePeriod(Period period)
{
    // The preset is resolved against today's date, then both ends are written.
    const DateRange range = periodFor(period, QDate::currentDate());
    m_beginDate->setDate(range.begin);
    m_endDate->setDate(range.end);
}

// ---- storing ------------------------------------------------------------------------------------------------------

void TFrmRepDesign::saveReport()
{
    // storeEdits runs first so the memos are in the row. A check text is shown as a prompt and a
    // check code as a coded message; either one stops the save.
    storeEdits();
    const ReportCheck check = checkReportFields(currentFields(), m_reports, m_reports.currentRow());
    if (!check.text.isEmpty()) {
        m_session.prompter().inform(QStringLiteral("提示"), check.text);
        return;
    }
    if (!check.code.isEmpty()) {
        m_session.ShowMessageCode(check.code);
        return;
    }
    // Nothing changed: returns without any message.
    if (!m_reports.hasChanges())
        return;
    // A positive applyUpdates result shows message 1030, otherwise 1029.
    m_session.ShowMessageCode(m_reports.applyUpdates(0) > 0 ? QStringLiteral("1030") : QStringLiteral("1029"));
}

void TFrmRepDesign::saveFilters()
{
    if (!m_filters.hasChanges())
        return;
    m_session.ShowMessageCode(m_filters.applyUpdates(0) > 0 ? QStringLiteral("1030") : QStringLiteral("1029"));
}

// ---- running ------------------------------------------------------------------------------------------------------

void TFrmRepDesign::BuildFilterPanel()
{
    // Reading the filter fields may move m_filters, so the current row is remembered and restored
    // before the editors are built.
    const int row = m_filters.currentRow();
    const QList<FilterFieldDef> fields = filterFieldsFrom(m_filters);
    m_filters.moveTo(row);
    buildFilterEditors(*m_filterBox, fields, filterListsFrom(m_dm.SocketCon()));
}

QString TFrmRepDesign::BuildFilterWhere() const
{
    return filterCondition(*m_filterBox);
}

QString TFrmRepDesign::statementFor(const QString& panelCondition) const
{
    const auto line = [this](const char* field) {
        return static_cast<QLineEdit*>(m_bindings.controlOf(QString::fromLatin1(field)))->text();
    };
    // Without a form name there is no statement; RunReport then does nothing further.
    if (line("FrmName").isEmpty())
        return {};
    // The period condition comes from the date field text and both dates. The memo texts, that
    // condition and the panel condition are composed into one statement, with the fourth part left
    // empty.
    const QString period = designerPeriodCondition(line("sDate"), m_beginDate->date(), m_endDate->date());
    return composeReportStatement({memoText(m_sql0), memoText(m_where), memoText(m_order), {}}, period, panelCondition);
}

void TFrmRepDesign::RunReport(const QString& panelCondition)
{
    const QString frmName = currentFields().frmName;
    // An empty form name closes any previous result, so no stale rows stay shown.
    if (frmName.isEmpty()) {
        m_result.close();
        return;
    }
    const QString statement = statementFor(panelCondition);
    if (statement.isEmpty())
        return;
    // Remembers which form name the grid was opened for. editColumns and saveColumnWidths act only
    // while the current form name still matches this key.
    m_gridKey = frmName;
    openResult(statement);
    // Grid settings are applied only when the open succeeded; openResult leaves the dataset closed
    // after a server error.
    if (m_result.isOpen())
        m_session.ApplyGridSettings(*m_grid, frmName);
}

void TFrmRepDesign::runReport()
{
    RunReport({});
}

void TFrmRepDesign::runWithPanel()
{
    const QString condition = BuildFilterWhere();
    // The panel condition is shown under the grid, so the rows can be matched to it.
    m_conditionMemo->setPlainText(condition);
    RunReport(condition);
}

void TFrmRepDesign::editColumns()
{
    const QString frmName = currentFields().frmName;
    if (frmName.isEmpty() || frmName != m_gridKey)
        return;
    // The columns are reapplied only when the editor reports that it saved changes.
    if (m_session.EditGridColumns(frmName))
        m_session.ApplyGridSettings(*m_grid, frmName);
}

void TFrmRepDesign::saveColumnWidths()
{
    const QString frmName = currentFields().frmName;
    if (frmName.isEmpty() || frmName != m_gridKey)
        return;
    m_session.SaveGridSettings(*m_grid, frmName);
}

void TFrmRepDesign::chooseTable(const QString& table)
{
    if (!table.isEmpty())
        openResult(QStringLiteral("Select * from ") + table);
}

void TFrmRepDesign::runSql()
{
    const QString statement = m_sqlMemo->toPlainText().trimmed();
    if (statement.isEmpty())
        return;
    // A typed statement runs only when mayDesignReports allows it; otherwise message 0011 is
    // shown.
    if (!mayDesignReports(m_session, m_dm.SocketCon())) {
        m_session.ShowMessageCode(QStringLiteral("0011"));
        return;
    }
    openResult(statement);
}

void TFrmRepDesign::openResult(const QString& statement)
{
    WaitCursor wait;
    // Closing, clearing the filter and emptying the columns lets the grid take its columns from
    // the new statement's rows.
    m_result.close();
    m_result.clearFilter();
    m_grid->setColumns({});
    try {
        m_result.open(statement);
    } catch (const remote::RemoteError& error) {
        // Only server errors are caught and logged; any other remote error is rethrown to the
        // caller.
        if (error.kind() != remote::ErrorKind::ServerError)
            throw;
        m_result.close();
        logError(error.message());
        return;
    }
    m_resultPages->setCurrentIndex(0);
}

void TFrmRepDesign::logError(const QString& message)
{
    // Each entry is prefixed with the time as HH:mm:ss, and the log page is brought to the front.
    m_errorLog->appendPlainText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + u' ' + message);
    m_resultPages->setCurrentIndex(1);
}

} // namespace kv
