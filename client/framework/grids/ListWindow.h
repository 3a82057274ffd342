#pragma once
// The list window of the back office and the front desk: an MDI child over one table with a grid,
// a search panel (grouping tree, filter panel), for document lists a date range with the period
// menu, and a toolbar that opens the list's editor dialog for a new or the current row, deletes,
// refreshes, prints, exports and edits the grid's columns. A concrete list supplies its table, its
// columns and groupings and the editor; everything else behaves the same in every list.
#include "dataset/ClientDataset.h"
#include "framework/widgets/UFrmBase.h"
#include "framework/grids/DataGrid.h"
#include "framework/grids/PeriodPresets.h"

#include <memory>

class QButtonGroup;
class QHBoxLayout;
class QGroupBox;
class QMenu;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv {

class DateEdit;
class TCanYinPublic;
class TDM;

class ListWindow : public TFrmBase {
    Q_OBJECT
public:
    // One grouping check box of the search panel and the tree it builds (FillDictTree's arguments).
    struct Grouping {
        QString name;           // the check box's component name
        QString caption;
        int mode = 0;           // 0: titles of the field dictionary, 1: rows of a table
        QString prefix;
        QString table;
        QString textColumn;
        QString value;          // mode 0: the dictionary key; mode 1: an SQL literal
        QString keyColumn;
        QString filterColumn;   // the list's field a chosen node filters
    };

    // A grouping by the entries of one kind of the type dictionary (kindName is the stored kind,
    // quoted here), or by the titles of one list of the field dictionary.
    static Grouping typeListGrouping(const char* name, const QString& caption, const QString& kindName,
                                     const QString& filterColumn);
    static Grouping dictionaryGrouping(const char* name, const QString& caption, const QString& listKey,
                                       const QString& filterColumn);
    // A grouping by textColumn of every row of a table (the names of all partners).
    static Grouping tableGrouping(const char* name, const QString& caption, const QString& table,
                                  const QString& textColumn, const QString& filterColumn);

    struct Config {
        QString table;                     // the base SELECT is "select * from " + table
        QString orderBy;                   // the rows' order ("R_ID"); empty: as the table gives them
        QString provider = QStringLiteral("PBBL");
        QList<DataGridColumn> columns;
        QString idField = QStringLiteral("Aut_ID");   // what opens a row's editor
        QString dateField;                 // document lists: the field of the date range
        bool dateHoldsTime = false;        // the date field has times: the end day counts whole
        QList<Grouping> groupings;         // the first is the default
        QString excelTable;
        bool excelImport = true;           // document lists export only
        bool loadOnShow = true;            // false: the list stays empty until a node or the filter is chosen
        bool enterOpens = true;            // false: Enter on the grid does nothing (a double click still opens)
    };

    ListWindow(TCanYinPublic& session, TDM& dm, Config config, QWidget* parent = nullptr);
    ~ListWindow() override;

    ClientDataset& TCD() { return m_rows; }
    DataGrid& Grid() const { return *m_grid; }
    DateEdit& BeginDate() const { return *m_beginDate; }
    DateEdit& EndDate() const { return *m_endDate; }
    QTreeWidget& TV() const { return *m_tree; }
    QGroupBox& GBFilter() const { return *m_filterBox; }
    QMenu& PMTime() const { return *m_periodMenu; }
    QMenu& GridPM() const { return *m_gridMenu; }
    const Config& config() const { return m_config; }
    bool isDocumentList() const { return !m_config.dateField.isEmpty(); }
    // The key of the grid settings and of the filter definitions: the window's component name.
    QString listKey() const { return objectName(); }
    int tag() const;

    QString baseSelect() const;
    // The statement of a load with condition (empty for none): the base SELECT, " where " and the
    // condition, then the order. A list over a computed statement gives its own.
    virtual QString statementFor(const QString& condition) const;
    // "f>=#begin# and f<=#end# " when both dates hold a date; empty otherwise or in master lists.
    QString dateCondition() const;
    // The date condition, the fixed condition and extra joined by " and ".
    QString loadCondition(const QString& extra = {}) const;

    // ---- commands -----------------------------------------------------------------------------
    void load(const QString& extra = {});
    void refresh();
    virtual void newRecord();
    virtual void openCurrent();
    // Asks 1034, deletes the current row and applies; 1031 when the server refused.
    virtual void deleteCurrent();
    virtual void print();
    void exportExcel();
    void editColumns();
    void chooseGrouping(int index);
    void chooseTreeNode(QTreeWidgetItem* node);
    void findByFilter();
    void editFilterFields();
    void choosePeriod(Period period);

protected:
    // The editor of a row: given the row's number or Aut_ID, or the empty number (document lists)
    // or -1 (master lists) for a new row. Shown modally by the list and released afterwards.
    virtual std::unique_ptr<TFrmBase> createEditor(const QVariant& key) = 0;
    // A condition every load adds (a branch, a kind); empty for none.
    virtual QString fixedCondition() const { return {}; }
    // What the Excel window writes into template columns without a value.
    virtual QString excelDefaultValue() const { return {}; }
    // The page header of the printed grid.
    virtual QString pageHeader() const { return windowTitle(); }
    // Puts a control between the search panel and the grid, above the grid (tabs of a kind).
    void addAboveGrid(QWidget* control);
    // Puts a control below the grid (a second list).
    void addBelowGrid(QWidget* control, int stretch = 0);
    // Shows page 0 (groupings) or 1 (filter panel) of the search panel.
    void showSearchPage(int page);
    // The toolbar, where a list adds buttons of its own.
    QWidget* toolbar() const { return m_toolbar; }
    // Turns the window into pages, the list (with its toolbar) the first of them under the caption
    // of its page named listPageName; the window adds its own pages to the tabs returned.
    QTabWidget* pagesWithList(const char* listPageName, const QString& listCaption);
    QToolButton* addToolButton(const char* name, const QString& text, int icon, std::function<void()> command);
    // The print preview of a grid of the window, headed by the page header.
    void printGrid(const DataGrid& grid);
    // The date bar, where a document list adds controls of its own.
    QWidget* dateBar() const { return m_dateBar; }
    // Puts a control into the row of the toolbar and the date bar, after the toolbar.
    void addBesideToolbar(QWidget* control);
    // A document list whose period may apply to another date field (the next load uses it).
    void setDateField(const QString& field) { m_config.dateField = field; }

    void FormShow() override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    TCanYinPublic& m_session;
    TDM& m_dm;

private:
    void buildWindow();
    QWidget* buildToolbar();
    QWidget* buildDateBar();
    QWidget* buildSearchPanel();
    void buildGridMenu();
    QToolButton* addTool(const char* name, const QString& text, int icon, void (ListWindow::*command)());
    void runEditor(const QVariant& key, bool refreshAfter);
    bool idIsAutoNumber() const;
    void saveGridSettings();

    Config m_config;
    ClientDataset m_rows;
    bool m_prepared = false;
    bool m_settingsSaved = false;

    QWidget* m_toolbar = nullptr;
    QHBoxLayout* m_topRow = nullptr;
    QWidget* m_dateBar = nullptr;
    DateEdit* m_beginDate = nullptr;
    DateEdit* m_endDate = nullptr;
    QMenu* m_periodMenu = nullptr;
    QTabWidget* m_searchPages = nullptr;
    QButtonGroup* m_groupings = nullptr;
    QTreeWidget* m_tree = nullptr;
    QGroupBox* m_filterBox = nullptr;
    DataGrid* m_grid = nullptr;
    QWidget* m_gridPanel = nullptr;
    QWidget* m_listPage = nullptr;
    QTabWidget* m_pages = nullptr;
    QMenu* m_gridMenu = nullptr;
    QList<QObject*> m_ownComponents;   // the base's components, whose built-in captions are defaults
};

} // namespace kv
