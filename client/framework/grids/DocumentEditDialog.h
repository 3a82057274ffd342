#pragma once
// The editor of one document: the rows that share a document number, in a grid, with entry
// controls for the current row. "添加保存" posts the entry into the rows, "添加保存并新增" also
// starts the next row (with the same number while "保留单号" is ticked), "Ok" saves all rows in one
// apply and reopens the document. New rows take a new number, today's date and the branch. A
// concrete dialog supplies its entry controls and how they map to a row.
#include "dataset/ClientDataset.h"
#include "framework/UFrmBase.h"
#include "framework/grids/DataGrid.h"

class QCheckBox;
class QLineEdit;

namespace kv {

class TCanYinPublic;
class TDM;

class DocumentEditDialog : public TFrmBase {
    Q_OBJECT
public:
    struct Config {
        QString table;
        QString provider = QStringLiteral("DPSQL1");
        QString numberField;       // the document number, e.g. IO_ID
        QString numberKey;         // its counter among the bill-number rules, e.g. "InCome"
        QString dateField;
        QString branchField = QStringLiteral("EFD");
        QString operatorField;     // written with the operator's name; empty for none
        QList<DataGridColumn> columns;
    };

    DocumentEditDialog(TCanYinPublic& session, TDM& dm, Config config, QWidget* parent = nullptr);

    // The document to open; empty for a new one. Set before showing.
    void setDocumentNo(const QString& number) { m_documentNo = number; }
    QString documentNo() const { return m_documentNo; }

    ClientDataset& TCD() { return m_rows; }
    DataGrid& grid() const { return *m_grid; }
    QCheckBox& keepNumberBox() const { return *m_keepNumber; }
    QString keptNumber() const { return m_keptNumber; }
    const Config& config() const { return m_config; }
    // The print template of the dialog: "88" followed by its command number.
    QString printTemplateNumber() const;

    // ---- commands -----------------------------------------------------------------------------
    void addSave();
    void addSaveNew();
    void ok();
    void deleteRow();
    void print();
    void editColumns();

protected:
    void FormShow() override;
    void done(int result) override;

    // Where a concrete dialog puts its entry controls (above the grid).
    QWidget* entryPanel() const { return m_entryPanel; }
    // Registers an entry control, in dialog order: the first takes the focus on a new row, and a
    // change the user makes in any of them marks the entry as begun.
    void addEntryControl(QWidget* control);

    // Re-reads the lists of the lookup controls (employees, partners, members).
    virtual void reopenLookups() {}
    // The current row's values into the entry controls.
    virtual void rowToControls() = 0;
    // The required entries in dialog order: a failure shows its message, focuses the control and
    // answers false.
    virtual bool validateControls() = 0;
    // The entry controls into the current row (in Edit or Insert state).
    virtual void controlsToRow() = 0;
    // Values computed from the others, such as a balance.
    virtual void computeDerived() {}
    virtual void clearControls() = 0;
    // The branch of a new row when the session has none: the first entry of the branch list.
    virtual QString defaultBranch() const { return {}; }

    TCanYinPublic& m_session;
    TDM& m_dm;

private:
    void buildWindow();
    void openRows();
    void showDocument();
    void fillNewRow();
    void followRow();
    void showKeyFields();
    bool validateAndPost();
    void runFilled(const std::function<void()>& work);

    Config m_config;
    ClientDataset m_rows;
    QString m_documentNo;
    QString m_keptNumber;
    bool m_filling = false;
    bool m_entryBegun = false;
    QList<QWidget*> m_entryControls;

    QWidget* m_entryPanel = nullptr;
    DataGrid* m_grid = nullptr;
    QCheckBox* m_keepNumber = nullptr;
    QLineEdit* m_shownNumber = nullptr;
    QLineEdit* m_shownDate = nullptr;
    QLineEdit* m_shownBranch = nullptr;
    QList<QObject*> m_ownComponents;
};

} // namespace kv
