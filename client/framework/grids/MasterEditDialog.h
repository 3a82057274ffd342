#pragma once
// The editor of one record of a catalogue (partners, types, goods, members, ...), opened by its key
// (the table's auto-number, Aut_ID unless the table names another) or with -1 for a new record.
// "Ok" checks the name and that code and name are not taken, saves what changed (with any rows
// that belong to it, in one server transaction) and prepares the next entry: a new record with the
// next free code and the same classification values. A concrete dialog binds its controls and
// names its table and fields.
#include "dataset/ClientDataset.h"
#include "framework/widgets/UFrmBase.h"
#include "framework/grids/FieldBindings.h"

class QWidget;

namespace kv {

class DatasetTransaction;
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

        // A field no other record may hold.
        struct UniqueField {
            QString field;
            QString takenCode;          // the message when another record holds the value
            bool emptyAllowed = false;  // true: an empty value is not checked
        };
        // Checked in this order after the name; empty: the code (3001) and the name (3002).
        QList<UniqueField> uniqueFields;
        // false: the entry prepared after a save is not saved by another "Ok" until the operator
        // changed something in it.
        bool saveUntouchedEntry = true;
    };

    MasterEditDialog(TCanYinPublic& session, TDM& dm, Config config, QWidget* parent = nullptr);

    // The record to edit by its key field's value; -1 for a new one. Set before showing.
    void setEditAutId(qint64 autId) { m_editAutId = autId; }

    ClientDataset& dataset() { return m_record; }
    const ClientDataset& dataset() const { return m_record; }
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

    // The controls' values into the record.
    void storeControls() { m_bindings.store(m_record); }
    // The checks of "Ok" on the record (name, further entries, the unique fields); false with the
    // reason shown.
    bool checkRecord();
    // storeControls, then checkRecord.
    bool storeAndCheck();
    // Saves the record's pending changes and saveAlongside's rows in one server transaction: 1029,
    // or the failure's message (1030 unless a step refused with its own) and false with every
    // change kept for another try. True without a message when there was nothing to save.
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
    // The last check of "Ok", after the unique fields: shows its message and answers false.
    virtual bool checkBeforeSave() { return true; }
    // Rows saved with the record, inside the same server transaction, after the record was
    // applied through transaction. Throws Refusal (ServerTransaction.h) to undo everything.
    virtual void saveAlongside(DatasetTransaction& /*transaction*/) {}
    // Runs once a save has committed.
    virtual void afterSave() {}

    // Reads the record (again); a new one for -1 or a record that is gone.
    void openRecord();

    TCanYinPublic& m_session;

private:
    bool taken(const QString& value, const QString& column) const;
    QList<Config::UniqueField> uniqueFields() const;
    void prepareNextEntry();

    Config m_config;
    ClientDataset m_record;
    FieldBindings m_bindings;
    qint64 m_editAutId = -1;
    bool m_saved = false;
    bool m_untouchedEntry = false;   // the prepared next entry, not changed since
};

} // namespace kv
