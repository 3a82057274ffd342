#pragma once
// The Excel exchange window of the list windows: its first page exports the list's grid to an
// .xlsx workbook, its second imports the first sheet of a workbook into the list's server table
// through the table's import template (Exel/<table>.qxl) and opens the table's sample sheet.
// Ctrl+F2 opens the template designer on the workstation that holds the data file.
#include "framework/widgets/UFrmBase.h"

#include <QPointer>

class QLineEdit;
class QTabWidget;

namespace kv {

class DataGrid;
class TCanYinPublic;
class TDM;

class TFrmExcelInOut : public TFrmBase {
    Q_OBJECT
public:
    TFrmExcelInOut(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);
    ~TFrmExcelInOut() override;

    // Set by the caller between creation and showing.
    QPointer<DataGrid> SourceGrid;
    QString TableName;
    QString DefaultValue;
    bool AllowImport = true;

    QTabWidget& pages() const { return *m_pages; }
    QLineEdit& importFile() const { return *m_importFile; }

    // The commands, callable without clicks. Each returns whether it ran to its end.
    bool ExportGrid();
    bool ImportFromExcel();
    void chooseImportFile();
    void openSampleSheet();
    void openTemplateDesigner();
    // "确定": the command of the page shown; the window closes unless no file was chosen to import.
    void confirm();

protected:
    void FormShow() override;

private:
    void buildWindow();
    void showFailure(const QString& code, const QString& detail);

    TCanYinPublic& m_session;
    TDM& m_dm;
    QTabWidget* m_pages = nullptr;
    QWidget* m_importPage = nullptr;
    QLineEdit* m_importFile = nullptr;
};

// Makes the list windows' "Excel" command open this window, modally over the list and released
// after closing.
void installExcelExchange(TCanYinPublic& session, TDM& dm);

} // namespace kv
