#pragma once
// The editor of one document: the rows that share a document number, in a grid, with entry
// controls for the current row. "添加保存" posts the entry into the rows, "添加保存并新增" also
// starts the next row (with the same number while "保留单号" is ticked), "Ok" saves all rows in one
// apply and reopens the document. New rows take a new number, today's date and the branch; the
// number, the date and the branch of the current row are shown above the entry, the date and the
// branch for editing. A concrete dialog supplies its entry controls and how they map to a row.
#include "dataset/ClientDataset.h"
#include "framework/widgets/UFrmBase.h"
#include "framework/grids/DataGrid.h"
#include "framework/grids/FieldBindings.h"

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;

namespace kv {

class DateEdit;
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
        // A field that tells documents of one number apart when a list opens one (the kind of a
        // stock document); after a save the document is read again by its number alone.
        QString kindField;
        QList<DataGridColumn> columns;
    };

    DocumentEditDialog(TCanYinPublic& session, TDM& dm, Config config, QWidget* parent = nullptr);

    // The document to open; empty for a new one. Set before showing.
    void setDocumentNo(const QString& number) { m_documentNo = number; }
    QString documentNo() const { return m_documentNo; }
    // The kind of the document to open, with the kind field of the configuration.
    void setDocumentKind(const QString& kind) { m_documentKind = kind; }

    ClientDataset& TCD() { return m_rows; }
    DataGrid& grid() const { return *m_grid; }
    QCheckBox& keepNumberBox() const { return *m_keepNumber; }
    // The current row's date and branch, for editing.
    DateEdit& dateBox() const { return *m_date; }
    QComboBox& branchBox() const { return *m_branch; }
    // The grid's pop-up menu: "编辑显示列" (pmField), "新增" (pmNew), "删除" (pmDelete).
    QMenu& gridMenu() const { return *m_gridMenu; }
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
    // The document's own values of a new row, after the number, the date and the branch; runs
    // while the controls are filled, so nothing it does counts as the operator's entry.
    virtual void fillNewRowDefaults() {}
    // "添加保存并新增" posted the current row and is about to append the next one.
    virtual void keepForNextRow() {}
    // The branch of a new row when the session has none: the first entry of the branch list.
    virtual QString defaultBranch() const;
    // A required entry missing: shows the message, focuses the control and answers false.
    bool refuse(const char* code, QWidget* control);
    // Runs work with the controls marked as being filled from a row.
    void runFilled(const std::function<void()>& work);

    TCanYinPublic& m_session;
    TDM& m_dm;

private:
    void buildWindow();
    void buildGridMenu();
    void openRows();
    void showDocument();
    void fillNewRow();
    void followRow();
    void showKeyFields();
    void watchEntry(QWidget* control);
    bool validateAndPost();
    bool leaveNewRow();
    // "保存成功", then the document read back by its number.
    void showSaved(const QString& number);

    Config m_config;
    ClientDataset m_rows;
    QString m_documentNo;
    QString m_documentKind;
    QString m_keptNumber;
    bool m_filling = false;
    bool m_entryBegun = false;
    bool m_storingKeys = false;
    QList<QWidget*> m_entryControls;

    QWidget* m_entryPanel = nullptr;
    DataGrid* m_grid = nullptr;
    QCheckBox* m_keepNumber = nullptr;
    QLineEdit* m_shownNumber = nullptr;
    DateEdit* m_date = nullptr;
    QComboBox* m_branch = nullptr;
    FieldBindings m_keyBindings;
    QMenu* m_gridMenu = nullptr;
    QList<QObject*> m_ownComponents;
};

} // namespace kv
