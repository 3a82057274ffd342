/*
 * Builds and drives a list window. The constructor lays out the toolbar, date bar, search panel
 * and grid over one ClientDataset. Every load reopens that dataset with a statement made of the
 * base SELECT, the date range, the fixed condition and an extra condition from the tree or the
 * filter panel. The first FormShow applies the stored grid settings, picks the first grouping,
 * builds the filter panel and loads. Closing or finishing the dialog saves the grid settings once.
 */
#include "framework/grids/ListWindow.h"

#include "framework/widgets/NamedWidget.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/grids/DateEdit.h"
#include "framework/grids/PatternParts.h"
#include "framework/grids/DictTree.h"
#include "framework/grids/ExcelExchange.h"
#include "framework/grids/GridMenus.h"
#include "framework/grids/GridPreview.h"
#include "text/SqlText.h"
#include "ui/WaitCursor.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kv {

namespace {

// The search panel's starting width in the splitter; the grid side starts at 800 and takes later
// growth through its stretch factor.
constexpr int SearchPanelWidth = 230;

// Formats a day as yyyy-MM-dd for the #...# date literals of dateCondition.
QString jetDay(QDate day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

ListWindow::ListWindow(TCanYinPublic& session, TDM& dm, Config config, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_dm(dm)
    , m_config(std::move(config))
{
    setFillsWorkArea(true);
    // The dataset is prepared before buildWindow, which binds the grid to m_rows. The connections
    // that follow need m_grid to exist.
    prepareDataset(m_rows, QStringLiteral("TCD"), m_config.provider, dm);
    buildWindow();
    connect(CtrlN(), &QAction::triggered, this, &ListWindow::newRecord);
    connect(m_grid, &DataGrid::rowActivated, this, &ListWindow::openCurrent);
    m_grid->setEnterActivates(m_config.enterOpens);
    resize(1000, 640);
}

ListWindow::~ListWindow() = default;

int ListWindow::tag() const
{
    // The command tag is a dynamic property, which runEditor passes on to each editor.
    return property(CommandTagProperty).toInt();
}

// ---- building ---------------------------------------------------------------------------------------

void ListWindow::buildWindow()
{
    // The top row holds the toolbar at index 0, then a stretch, then the date bar;
    // addBesideToolbar relies on this order.
    m_topRow = new QHBoxLayout;
    m_topRow->addWidget(buildToolbar());
    m_topRow->addStretch();
    m_topRow->addWidget(buildDateBar());

    m_grid = named(new DataGrid(this), "Grid");
    m_grid->setColumns(m_config.columns);
    m_grid->setDataset(&m_rows);
    m_grid->setTitleSorting(true);
    buildGridMenu();

    // The grid sits alone in its panel's QVBoxLayout so that addAboveGrid and addBelowGrid can
    // place controls around it.
    m_gridPanel = new QWidget(this);
    auto* gridLayout = new QVBoxLayout(m_gridPanel);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    gridLayout->addWidget(m_grid, 1);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(buildSearchPanel());
    splitter->addWidget(m_gridPanel);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({SearchPanelWidth, 800});

    m_listPage = new QWidget(this);
    auto* listLayout = new QVBoxLayout(m_listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addLayout(m_topRow);
    listLayout->addWidget(splitter, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_listPage, 1);
}

QTabWidget* ListWindow::pagesWithList(const char* listPageName, const QString& listCaption)
{
    // Later calls return the same tabs and ignore the new name and caption. The first call takes
    // the list page out of the window's layout and puts the tabs in its place.
    if (m_pages)
        return m_pages;
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    layout()->removeWidget(m_listPage);
    m_listPage->setObjectName(QString::fromLatin1(listPageName));
    m_pages->addTab(m_listPage, listCaption);
    layout()->addWidget(m_pages);
    return m_pages;
}

void ListWindow::addBesideToolbar(QWidget* control)
{
    // Index 1 is after the toolbar and before the stretch. Each later call lands directly after
    // the toolbar, left of the earlier ones.
    m_topRow->insertWidget(1, control);
}

void ListWindow::addAboveGrid(QWidget* control)
{
    // Relies on the panel's layout being the QVBoxLayout built in buildWindow. Later calls go
    // above earlier ones.
    static_cast<QVBoxLayout*>(m_gridPanel->layout())->insertWidget(0, control);
}

void ListWindow::addBelowGrid(QWidget* control, int stretch)
{
    static_cast<QVBoxLayout*>(m_gridPanel->layout())->addWidget(control, stretch);
}

void ListWindow::showSearchPage(int page)
{
    m_searchPages->setCurrentIndex(page);
}

ListWindow::Grouping ListWindow::typeListGrouping(const char* name, const QString& caption, const QString& kindName,
                                                  const QString& filterColumn)
{
    // The braces fill Grouping in field order: name, caption, mode, prefix, table, textColumn,
    // value, keyColumn, filterColumn.
    return {QLatin1String(name),          caption,
            1,                            QStringLiteral("BType="),
            QStringLiteral("B_BaseType"), QStringLiteral("TName"),
            sql::quote(kindName),         QStringLiteral("BType"),
            filterColumn};
}

ListWindow::Grouping ListWindow::tableGrouping(const char* name, const QString& caption, const QString& table,
                                               const QString& textColumn, const QString& filterColumn)
{
    return {QLatin1String(name), caption, 1, QStringLiteral("1="), table, textColumn, QStringLiteral("1"), textColumn,
            filterColumn};
}

ListWindow::Grouping ListWindow::dictionaryGrouping(const char* name, const QString& caption, const QString& listKey,
                                                    const QString& filterColumn)
{
    // Mode 0 leaves prefix and table empty and carries listKey as value.
    return {QLatin1String(name), caption, 0, {}, {}, QStringLiteral("FieldTitle"), listKey,
            QStringLiteral("FieldName"), filterColumn};
}

QToolButton* ListWindow::addTool(const char* name, const QString& text, int icon, void (ListWindow::*command)())
{
    // Calling through the member pointer dispatches virtually, so the toolbar reaches overrides
    // such as newRecord.
    return addToolButton(name, text, icon, [this, command] { (this->*command)(); });
}

QToolButton* ListWindow::addToolButton(const char* name, const QString& text, int icon, std::function<void()> command)
{
    // The integer icon is cast to a QStyle standard pixmap. Buttons are appended to the toolbar,
    // so a list's own buttons follow the built-in ones.
    auto* button = named(new QToolButton(m_toolbar), name);
    button->setText(text);
    button->setIcon(style()->standardIcon(QStyle::StandardPixmap(icon)));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setMinimumWidth(56);
    connect(button, &QToolButton::clicked, this, std::move(command));
    m_toolbar->layout()->addWidget(button);
    m_ownComponents << button;
    return button;
}

QWidget* ListWindow::buildToolbar()
{
    m_toolbar = named(new QWidget(this), "ToolPanel");
    auto* layout = new QHBoxLayout(m_toolbar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    addTool("sptNew", QStringLiteral("新增"), QStyle::SP_FileIcon, &ListWindow::newRecord);
    addTool("sptOK", QStringLiteral("修改"), QStyle::SP_FileDialogDetailedView, &ListWindow::openCurrent);
    addTool("sptDelete", QStringLiteral("删除"), QStyle::SP_TrashIcon, &ListWindow::deleteCurrent);
    addTool("sbtRefresh", QStringLiteral("刷新"), QStyle::SP_BrowserReload, &ListWindow::refresh);
    addTool("sptEdit", QStringLiteral("打印"), QStyle::SP_FileDialogContentsView, &ListWindow::print);
    addTool("sptExcel", QStringLiteral("Excel"), QStyle::SP_DialogSaveButton, &ListWindow::exportExcel);
    addTool("sbtField", QStringLiteral("显示列"), QStyle::SP_FileDialogListView, &ListWindow::editColumns);
    addTool("Help", QStringLiteral("帮助"), QStyle::SP_DialogHelpButton, &ListWindow::HelpExecute);
    addTool("sptClose", QStringLiteral("关闭"), QStyle::SP_DialogCloseButton, &ListWindow::reject);
    return m_toolbar;
}

QWidget* ListWindow::buildDateBar()
{
    m_dateBar = named(new QWidget(this), "DatePanel");
    m_beginDate = named(new DateEdit(m_dateBar), "BeginDate");
    m_endDate = named(new DateEdit(m_dateBar), "EndDate");
    // Both dates start at today, so a document list's first load covers only today.
    m_beginDate->setDate(QDate::currentDate());
    m_endDate->setDate(QDate::currentDate());
    auto* from = named(new QLabel(QStringLiteral("日期"), m_dateBar), "LabelBeginDate");
    auto* to = named(new QLabel(QStringLiteral("至"), m_dateBar), "LabelEndDate");
    auto* periods = named(new QToolButton(m_dateBar), "sbtTime");
    periods->setText(QStringLiteral("时段"));
    m_periodMenu = addPeriodMenu(*this, *periods, [this](Period period) { choosePeriod(period); });
    auto* layout = new QHBoxLayout(m_dateBar);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : std::initializer_list<QWidget*>{from, m_beginDate, to, m_endDate, periods})
        layout->addWidget(widget);
    m_ownComponents << from << to << periods << m_periodMenu;
    // Visibility is decided once, from the configured date field; a later setDateField changes the
    // condition but not this.
    m_dateBar->setVisible(isDocumentList());
    return m_dateBar;
}

QWidget* ListWindow::buildSearchPanel()
{
    auto* panel = named(new QGroupBox(QStringLiteral("内容查找"), this), "GBSearch");
    m_searchPages = named(new QTabWidget(panel), "PCSearch");

    auto* groupPage = named(new QWidget, "TSGroup");
    m_groupings = new QButtonGroup(this);
    auto* boxes = new QHBoxLayout;
    // Each check box's id is its index in m_config.groupings. The button group is exclusive by
    // default, so checking one box unchecks the others.
    for (int i = 0; i < m_config.groupings.size(); ++i) {
        const Grouping& grouping = m_config.groupings[i];
        auto* box = new QCheckBox(grouping.caption, groupPage);
        box->setObjectName(grouping.name);
        box->setChecked(i == 0);
        m_groupings->addButton(box, i);
        boxes->addWidget(box);
        m_ownComponents << box;
    }
    boxes->addStretch();
    // idToggled also fires for the box being unchecked, so only the checked id is acted on.
    connect(m_groupings, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            chooseGrouping(id);
    });
    m_tree = named(new QTreeWidget(groupPage), "TV");
    m_tree->setHeaderHidden(true);
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) { chooseTreeNode(node); });
    auto* groupLayout = new QVBoxLayout(groupPage);
    groupLayout->addLayout(boxes);
    groupLayout->addWidget(m_tree);
    m_searchPages->addTab(groupPage, QStringLiteral("分类"));

    auto* filterPage = named(new QWidget, "TSFilter");
    m_filterBox = named(new QGroupBox(QStringLiteral("查询条件"), filterPage), "GBFilter");
    // Lets eventFilter turn a double click on the box into the filter field editor.
    m_filterBox->installEventFilter(this);
    auto* scroll = new QScrollArea(filterPage);
    scroll->setWidget(m_filterBox);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    QPushButton* find = namedButton("sbtFind", QStringLiteral("查找"), filterPage);
    connect(find, &QPushButton::clicked, this, &ListWindow::findByFilter);
    auto* filterLayout = new QVBoxLayout(filterPage);
    filterLayout->addWidget(scroll, 1);
    filterLayout->addWidget(find);
    m_searchPages->addTab(filterPage, QStringLiteral("条件"));

    (new QVBoxLayout(panel))->addWidget(m_searchPages);
    m_ownComponents << panel << m_searchPages << m_filterBox << find;
    return panel;
}

void ListWindow::buildGridMenu()
{
    m_gridMenu = named(new QMenu(QStringLiteral("表格菜单"), this), "GridPM");
    const auto add = [this](const char* name, const QString& text, void (ListWindow::*command)()) {
        QAction* action = m_gridMenu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        // A null command leaves the item disabled, as for pmSave.
        if (command)
            connect(action, &QAction::triggered, this, command);
        else
            action->setEnabled(false);
    };
    add("pmField", QStringLiteral("编辑显示列"), &ListWindow::editColumns);
    add("pmPrint", QStringLiteral("打印"), &ListWindow::print);
    add("pmNew", QStringLiteral("新增"), &ListWindow::newRecord);
    add("pmDelete", QStringLiteral("删除"), &ListWindow::deleteCurrent);
    add("pmSave", QStringLiteral("保存"), nullptr);
    add("pmRefresh", QStringLiteral("刷新"), &ListWindow::refresh);
    popUpOnRightClick(*m_grid, *m_gridMenu);
    m_ownComponents << m_gridMenu;
}

// ---- showing and closing ----------------------------------------------------------------------------

void ListWindow::FormShow()
{
    // Default captions are taken only on the first show, before the base's FormShow runs. Every
    // show maximizes the MDI subwindow, and the steps below run once.
    if (!m_prepared)
        ensureDefaultCaptions(m_session, *this, m_ownComponents);
    TFrmBase::FormShow();
    if (QMdiSubWindow* sub = mdiSubWindow())
        sub->showMaximized();
    if (m_prepared)
        return;
    m_prepared = true;
    // The fields' types, which the first grid settings record, before the rows are loaded.
    if (m_rows.fieldCount() == 0)
        m_rows.open(statementFor(QStringLiteral("1<>1")));
    // Settings, tree and filter panel are keyed by listKey, the object name, which is read here at
    // the first show.
    m_session.ApplyGridSettings(*m_grid, listKey());
    if (!m_config.groupings.isEmpty())
        chooseGrouping(0);
    m_searchPages->setCurrentIndex(0);
    m_session.BuildFilterPanel(*m_filterBox, listKey());
    if (m_config.loadOnShow)
        load();
}

void ListWindow::closeEvent(QCloseEvent* event)
{
    // Both closing paths save, and saveGridSettings' own flag keeps the second call from writing
    // again.
    saveGridSettings();
    TFrmBase::closeEvent(event);
}

void ListWindow::done(int result)
{
    saveGridSettings();
    TFrmBase::done(result);
}

void ListWindow::saveGridSettings()
{
    // Nothing is saved before the first FormShow has applied the settings, and at most once per
    // window.
    if (m_prepared && !m_settingsSaved) {
        m_settingsSaved = true;
        m_session.SaveGridSettings(*m_grid, listKey());
    }
}

bool ListWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true consumes the double click, so the group box never sees it.
    if (watched == m_filterBox && event->type() == QEvent::MouseButtonDblClick) {
        editFilterFields();
        return true;
    }
    return TFrmBase::eventFilter(watched, event);
}

// ---- loading ------------------------------------------------------------------------------------------

QString ListWindow::baseSelect() const
{
    return QStringLiteral("select * from ") + m_config.table;
}

QString ListWindow::dateCondition() const
{
    // With field F, begin D1 and end D2: without times the result is F>=#D1# and F<=#D2#. With
    // times it is F>=#D1# and F<#D2+1 day#, so a row at any time on D2 counts. One invalid date
    // drops the range.
    if (!isDocumentList())
        return {};
    const QDate begin = m_beginDate->date();
    const QDate end = m_endDate->date();
    if (!begin.isValid() || !end.isValid())
        return {};
    const QString& field = m_config.dateField;
    if (m_config.dateHoldsTime)
        return field + QStringLiteral(">=#") + jetDay(begin) + QStringLiteral("# and ") + field + QStringLiteral("<#")
               + jetDay(end.addDays(1)) + QStringLiteral("# ");
    return field + QStringLiteral(">=#") + jetDay(begin) + QStringLiteral("# and ") + field + QStringLiteral("<=#")
           + jetDay(end) + QStringLiteral("# ");
}

QString ListWindow::loadCondition(const QString& extra) const
{
    QStringList parts;
    // Empty parts are skipped, so no " and " dangles. Date empty, fixed A and extra B give "A and
    // B". All empty gives "", which statementFor turns into no where clause.
    for (const QString& part : {dateCondition(), fixedCondition(), extra}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QStringLiteral(" and "));
}

void ListWindow::load(const QString& extra)
{
    WaitCursor wait;
    m_rows.close();
    m_rows.clearSort();
    // The sort is cleared and the command text replaced while the dataset is closed, so each load
    // starts unsorted with the new condition.
    m_rows.setCommandText(statementFor(loadCondition(extra)));
    m_rows.open();
}

QString ListWindow::statementFor(const QString& condition) const
{
    // For table T, condition C and orderBy R_ID this gives: select * from T where C order by R_ID.
    QString statement = condition.isEmpty() ? baseSelect() : baseSelect() + QStringLiteral(" where ") + condition;
    if (!m_config.orderBy.isEmpty())
        statement += QStringLiteral(" order by ") + m_config.orderBy;
    return statement;
}

void ListWindow::refresh()
{
    // With no command text there is nothing to rerun; otherwise the last statement runs again with
    // its condition.
    if (m_rows.commandText().isEmpty())
        return;
    WaitCursor wait;
    m_rows.close();
    m_rows.clearSort();
    m_rows.open();
}

void ListWindow::chooseGrouping(int index)
{
    // Out-of-range indexes are ignored, as is any index when the list has no groupings.
    if (index < 0 || index >= m_config.groupings.size())
        return;
    if (QAbstractButton* box = m_groupings->button(index); box && !box->isChecked())
        box->setChecked(true);   // comes back here through the button group
    const Grouping& grouping = m_config.groupings[index];
    m_session.FillDictTree(*m_tree, grouping.mode, grouping.prefix, grouping.table, grouping.filterColumn,
                           grouping.textColumn, grouping.value, grouping.keyColumn);
}

void ListWindow::chooseTreeNode(QTreeWidgetItem* node)
{
    if (!node)
        return;
    // The root node reloads with no extra condition. Any other node filters the field named by
    // treeHint to the node's quoted text.
    const QString text = node->text(0);
    if (text == m_dm.CDS_Dit().rootTitle())
        load();
    else
        load(treeHint(*m_tree) + u'=' + sql::quote(text));
}

void ListWindow::findByFilter()
{
    load(m_session.BuildFilterWhere(*m_filterBox));
}

void ListWindow::editFilterFields()
{
    // The panel is rebuilt after the editor, so changed filter fields show at once.
    m_session.EditFilterFields(listKey());
    m_session.BuildFilterPanel(*m_filterBox, listKey());
}

void ListWindow::choosePeriod(Period period)
{
    // Both dates change before the reload, so the condition uses the new range.
    const DateRange range = periodFor(period, QDate::currentDate());
    m_beginDate->setDate(range.begin);
    m_endDate->setDate(range.end);
    load();
}

// ---- the toolbar's commands ---------------------------------------------------------------------------

void ListWindow::runEditor(const QVariant& key, bool refreshAfter)
{
    std::unique_ptr<TFrmBase> editor = createEditor(key);
    // A null editor from the subclass means nothing opens and nothing is refreshed.
    if (!editor)
        return;
    editor->setProperty(CommandTagProperty, tag());
    m_session.runModal(*editor);
    // The editor is destroyed before the refresh runs.
    editor.reset();
    if (refreshAfter)
        refresh();
}

// Master lists open by the table's auto-number (Aut_ID, or AG_ID of the goods), document lists
// by a number the editor draws.
bool ListWindow::idIsAutoNumber() const
{
    // When the dataset has the id field, its definition decides. Before the fields are known, only
    // the name Aut_ID, compared case-insensitively, counts as an auto number.
    if (m_rows.hasField(m_config.idField))
        return m_rows.fieldDef(m_config.idField).has(remote::AutoIncrement);
    return m_config.idField.compare(QStringLiteral("Aut_ID"), Qt::CaseInsensitive) == 0;
}

void ListWindow::newRecord()
{
    // -1 for auto-numbered master rows, an empty string for documents whose number the editor
    // draws. The list then reloads.
    runEditor(idIsAutoNumber() ? QVariant(-1) : QVariant(QString()), true);
}

void ListWindow::openCurrent()
{
    if (!m_rows.isOpen() || m_rows.isEmpty())
        return;
    runEditor(m_rows.field(m_config.idField).value(), false);
}

void ListWindow::deleteCurrent()
{
    // Stops when there is no row or the 1034 question is declined.
    if (!m_rows.isOpen() || m_rows.isEmpty() || !m_session.ShowMessageCode(QStringLiteral("1034"), true))
        return;
    m_rows.deleteRecord();
    int errors = 0;
    try {
        // If the apply throws, the pending deletion is cancelled first, so the row returns to the
        // dataset, and the exception is passed on.
        errors = m_rows.applyUpdates(0);
    } catch (...) {
        m_rows.cancelUpdates();
        throw;
    }
    if (errors > 0) {
        // The row is still on the server, so it stays in the list.
        m_rows.cancelUpdates();
        m_session.ShowMessageCode(QStringLiteral("1031"));
    }
}

void ListWindow::print()
{
    if (m_rows.isOpen())
        printGrid(*m_grid);
}

void ListWindow::printGrid(const DataGrid& grid)
{
    previewGrid(m_session, grid, windowTitle(), this, pageHeader());
}

void ListWindow::exportExcel()
{
    openExcelExchange(m_session, {this, m_grid, m_config.excelTable, excelDefaultValue(), m_config.excelImport});
}

void ListWindow::editColumns()
{
    // The grid is shown anew only when EditGridColumns returns true.
    if (m_session.EditGridColumns(listKey()))
        m_session.ApplyGridSettings(*m_grid, listKey());
}

} // namespace kv
