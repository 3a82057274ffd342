#pragma once
// The report viewer "FrmRep": one data-defined report (a row of S_Rep) with its period bar, its
// filter panel (the report's S_RepFilter rows), a read-only grid with footer sums and counts whose
// columns follow the workstation's dit_Grid rows of the report's FrmName, a chart page over the
// same rows, print preview, the Excel export and the report file exchange. Nothing runs until
// the operator asks; every statement goes to the server as client SQL.
#include "dataset/ClientDataset.h"
#include "framework/reports/ReportCatalog.h"
#include "framework/widgets/UFrmBase.h"
#include "framework/grids/GridSettings.h"
#include "framework/grids/PeriodPresets.h"

class QComboBox;
class QGroupBox;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QTimeEdit;
class QToolButton;

namespace kv {

class DataGrid;
class DateEdit;
class ReportChart;
class TCanYinPublic;
class TDM;
enum class ChartKind;

class TFrmRep : public TFrmBase {
    Q_OBJECT
public:
    TFrmRep(TCanYinPublic& session, TDM& dm, ReportDefinition report, QWidget* parent = nullptr);
    ~TFrmRep() override;

    const ReportDefinition& report() const { return m_report; }
    ClientDataset& TCD() { return m_rows; }
    DataGrid& Grid() const { return *m_grid; }
    ReportChart& Chart() const { return *m_chart; }
    QGroupBox& GBFilter() const { return *m_filterBox; }
    DateEdit& BeginDate() const { return *m_beginDate; }
    DateEdit& EndDate() const { return *m_endDate; }
    QTimeEdit& BeginTime() const { return *m_beginTime; }
    QTimeEdit& EndTime() const { return *m_endTime; }
    QComboBox& XAxis() const { return *m_xAxis; }
    QComboBox& YAxis() const { return *m_yAxis; }
    QTabWidget& Pages() const { return *m_pages; }
    QString infoText() const;
    bool hasPeriodBar() const { return !m_report.dateField.isEmpty(); }

    // ---- operations --------------------------------------------------------------------------
    void ApplyCaptions();
    void LoadGridColumns();
    void SaveGridColumns();
    void BuildFilterPanel();
    QString BuildFilterWhere() const;
    // The statement RunQuery would open for the panel condition.
    QString statementFor(const QString& panelCondition) const;
    void RunQuery(const QString& panelCondition);

    // ---- commands ----------------------------------------------------------------------------
    void find();       // period and fixed condition only
    void confirm();    // with the filter panel
    void refresh();
    void print();
    void exportExcel();
    void editColumns();
    void exchangeFile();
    void toggleFilterPanel();
    void choosePeriod(Period period);
    void showChart(ChartKind kind);
    void chooseLabelColumn(const QString& title);
    void chooseValueColumn(const QString& title);

    // Opens the report file exchange; the program registers the window.
    using ExchangeOpener = std::function<void(TFrmRep& viewer)>;
    static void setExchangeOpener(ExchangeOpener opener);

protected:
    void FormShow() override;
    void done(int result) override;
    void changeEvent(QEvent* event) override;

private:
    void buildWindow();
    QWidget* buildToolbar();
    QWidget* buildFilterSide();
    QWidget* buildChartPage();
    void buildGridMenu();
    bool readColumnSettings();
    void showColumns();
    void updateChart();
    void chooseChartColumn(QComboBox& chooser, QString& field, const QString& title);

    TCanYinPublic& m_session;
    TDM& m_dm;
    ReportDefinition m_report;
    ClientDataset m_rows;
    QList<GridColumnSetting> m_settings;   // the local rows the columns were loaded from
    QString m_labelField;
    QString m_valueField;
    bool m_shown = false;
    bool m_saved = false;
    QList<QObject*> m_components;

    QWidget* m_periodBar = nullptr;
    DateEdit* m_beginDate = nullptr;
    DateEdit* m_endDate = nullptr;
    QTimeEdit* m_beginTime = nullptr;
    QTimeEdit* m_endTime = nullptr;
    QMenu* m_periodMenu = nullptr;
    QSplitter* m_splitter = nullptr;
    QWidget* m_filterSide = nullptr;
    QGroupBox* m_filterBox = nullptr;
    QPlainTextEdit* m_info = nullptr;
    QTabWidget* m_pages = nullptr;
    DataGrid* m_grid = nullptr;
    QMenu* m_gridMenu = nullptr;
    ReportChart* m_chart = nullptr;
    QComboBox* m_xAxis = nullptr;
    QComboBox* m_yAxis = nullptr;
    QToolButton* m_horizontalBars = nullptr;
};

} // namespace kv
