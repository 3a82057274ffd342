#pragma once
// The report designer "报表设计": edits the report definitions (S_Rep) and their filter fields
// (S_RepFilter), runs a definition as the viewer would (whole dates only), previews its filter
// panel, sets up its grid columns, and serves as a console that shows the rows of any query on
// the company database. Only operators who may design reports reach it; the server runs what the
// console sends as any client statement, so nothing but queries is carried out.
#include "dataset/ClientDataset.h"
#include "framework/widgets/UFrmBase.h"
#include "framework/grids/FieldBindings.h"
#include "framework/grids/PeriodPresets.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTabWidget;

namespace kv {

class DataGrid;
class DateEdit;
class TCanYinPublic;
class TDM;
struct ReportFields;

class TFrmRepDesign : public TFrmBase {
    Q_OBJECT
public:
    TFrmRepDesign(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);
    ~TFrmRepDesign() override;

    ClientDataset& CDRep() { return m_reports; }
    ClientDataset& CDRepFilter() { return m_filters; }
    ClientDataset& TCD() { return m_result; }
    DataGrid& Grid() const { return *m_grid; }
    QGroupBox& GBFilter() const { return *m_filterBox; }
    QComboBox& TableChooser() const { return *m_tables; }
    QPlainTextEdit& SqlMemo() const { return *m_sqlMemo; }
    QPlainTextEdit& ErrorLog() const { return *m_errorLog; }
    QTabWidget& ResultPages() const { return *m_resultPages; }
    DateEdit& BeginDate() const { return *m_beginDate; }
    DateEdit& EndDate() const { return *m_endDate; }
    // The key the result grid was last run under (its Hint); empty before a run.
    QString gridKey() const { return m_gridKey; }
    // The field editor of the report's column, by field name.
    QWidget* editorOf(const QString& field) const { return m_bindings.controlOf(field); }

    // ---- operations --------------------------------------------------------------------------
    void ListTables();
    void BuildFilterPanel();
    QString BuildFilterWhere() const;
    // The statement a run would open; empty when it would run nothing.
    QString statementFor(const QString& panelCondition) const;
    void RunReport(const QString& panelCondition);

    // ---- commands ----------------------------------------------------------------------------
    void saveReport();
    void saveFilters();
    void runReport();
    void runWithPanel();
    void editColumns();
    void saveColumnWidths();
    void chooseTable(const QString& table);
    void runSql();
    void choosePeriod(Period period);

protected:
    void FormShow() override;
    void changeEvent(QEvent* event) override;

private:
    void buildWindow();
    QWidget* buildReportList();
    QWidget* buildContentPage();
    QWidget* buildFilterPage();
    QWidget* buildConsole();
    void showCurrentReport();
    void storeEdits();
    void reloadFilters();
    ReportFields currentFields() const;
    void openResult(const QString& statement);
    void logError(const QString& message);

    TCanYinPublic& m_session;
    TDM& m_dm;
    ClientDataset m_reports;
    ClientDataset m_filters;
    ClientDataset m_tableList;
    ClientDataset m_result;
    FieldBindings m_bindings;
    QString m_gridKey;
    bool m_showing = false;
    bool m_opened = false;

    QTabWidget* m_contentTabs = nullptr;
    QPlainTextEdit* m_sql0 = nullptr;
    QPlainTextEdit* m_where = nullptr;
    QPlainTextEdit* m_order = nullptr;
    DateEdit* m_beginDate = nullptr;
    DateEdit* m_endDate = nullptr;
    QMenu* m_periodMenu = nullptr;
    QGroupBox* m_filterBox = nullptr;
    QComboBox* m_tables = nullptr;
    QPlainTextEdit* m_sqlMemo = nullptr;
    QTabWidget* m_resultPages = nullptr;
    DataGrid* m_grid = nullptr;
    QPlainTextEdit* m_conditionMemo = nullptr;
    QPlainTextEdit* m_errorLog = nullptr;
};

} // namespace kv
