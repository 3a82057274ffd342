#pragma once
// The editor of one record of a catalogue (partners, types, goods, ...), opened by its key (the
// table's auto-number, Aut_ID unless the table names another) or with -1 for a new record. "Ok"
// checks the name and that code and name are not taken, saves what changed and prepares the next
// entry: a new record with the next free code and the same classification values. A concrete
// dialog binds its controls and names its table and fields.
#include "dataset/ClientDataset.h"
#include "framework/UFrmBase.h"
#include "framework/grids/FieldBindings.h"

class QWidget;

namespace kv {

class TCanYinPublic;
class TDM;

class MasterEditDialog : public TFrmBase {
    Q_OBJECT
public:
    struct Config {
        QString table;
        QString provider = QStringLiteral("DPSQL1");
        QString keyField = QStringLiteral("Aut_ID");
        QString codeField;
        QString nameField;
        QString nameMissingCode;        // the message when the name is empty
        QStringList carriedFields;      // classification values the next record keeps
        bool proposeNextCode = true;    // false: the next record is only appended
    };

    MasterEditDialog(TCanYinPublic& session, TDM& dm, Config config, QWidget* parent = nullptr);

    // The record to edit by its key field's value; -1 for a new one. Set before showing.
    void setEditAutId(qint64 autId) { m_editAutId = autId; }
    qint64 editAutId() const { return m_editAutId; }

    ClientDataset& dataset() { return m_record; }
    // Whether a save reached the server since the dialog was made.
    bool saved() const { return m_saved; }
    const Config& config() const { return m_config; }

    // "Ok" (also Ctrl+Enter).
    void ok();

protected:
    void FormShow() override;

    // Binds a data-aware control to a field of the record.
    void bindField(QWidget* control, const QString& field) { m_bindings.bind(control, field); }
    // Shows the record's values in the controls again (after a change made in code).
    void showRecord() { m_bindings.show(m_record); }

    // The controls' values into the record, then the checks of "Ok" (name, further entries, code
    // and name not taken); false with the reason shown.
    bool storeAndCheck();
    // Applies the record's pending changes: 1029, or 1030 and false with the changes kept.
    bool saveChanges();

    // Defaults of a new record, such as the first entry of each classification combo.
    virtual void fillNewRecord() {}
    // Runs when the next entry was appended, before it is shown (captions and lists read again).
    virtual void refreshForNextEntry() {}
    // A further condition of the code and name checks, such as "BType='...'"; empty for none.
    virtual QString uniquenessCondition() const { return {}; }
    // Further required entries: shows the message, focuses the control and answers false.
    virtual bool checkEntries() { return true; }
    // The control that takes the focus for the next entry.
    virtual QWidget* firstClassificationControl() const { return nullptr; }

    TCanYinPublic& m_session;

private:
    void openRecord();
    bool taken(const QString& value, const QString& column) const;
    void prepareNextEntry();

    Config m_config;
    ClientDataset m_record;
    FieldBindings m_bindings;
    qint64 m_editAutId = -1;
    bool m_saved = false;
};

} // namespace kv
