#pragma once
// The editor of one record of a catalogue (partners, types, goods, ...), opened by its Aut_ID or
// with -1 for a new record. "Ok" checks the name and that code and name are not taken, saves what
// changed and prepares the next entry: a new record with the next free code and the same
// classification values. A concrete dialog binds its controls and names its table and fields.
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
        QString codeField;
        QString nameField;
        QString nameMissingCode;        // the message when the name is empty
        QStringList carriedFields;      // classification values the next record keeps
        bool proposeNextCode = true;    // false: the next record is only appended
    };

    MasterEditDialog(TCanYinPublic& session, TDM& dm, Config config, QWidget* parent = nullptr);

    // The record to edit; -1 for a new one. Set before showing.
    void setEditAutId(qint64 autId) { m_editAutId = autId; }
    qint64 editAutId() const { return m_editAutId; }

    ClientDataset& dataset() { return m_record; }
    const Config& config() const { return m_config; }

    // "Ok" (also Ctrl+Enter).
    void ok();

protected:
    void FormShow() override;

    // Binds a data-aware control to a field of the record.
    void bindField(QWidget* control, const QString& field) { m_bindings.bind(control, field); }
    // Shows the record's values in the controls again (after a change made in code).
    void showRecord() { m_bindings.show(m_record); }

    // Defaults of a new record, such as the first entry of each classification combo.
    virtual void fillNewRecord() {}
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
};

} // namespace kv
