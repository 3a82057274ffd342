/*
 * Implements the catalogue record editor. The constructor ties the record dataset to the data
 * module's connection and its signals, and FormShow reads the record by key. ok runs
 * storeControls, checkRecord, checkBeforeSave, saveChanges and prepareNextEntry, and stops at the
 * first step that fails. m_untouchedEntry is cleared by every field change and by openRecord, and
 * set only once a prepared next entry is shown. Subclasses join this path through the virtual
 * steps it calls.
 */
#include "framework/grids/MasterEditDialog.h"

#include "dataset/DatasetTransaction.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "framework/business/ServerTransaction.h"
#include "framework/grids/PatternParts.h"

#include <QAction>

namespace kv {

MasterEditDialog::MasterEditDialog(TCanYinPublic& session, TDM& dm, Config config, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_config(std::move(config))
{
    prepareDataset(m_record, QStringLiteral("CDSEdit"), m_config.provider, dm);
    // Runs for every appended record, including the one prepareNextEntry appends, whose code and
    // carried values are written after append returns.
    connect(&m_record, &ClientDataset::newRecord, this, [this] { fillNewRecord(); });
    connect(&m_record, &ClientDataset::fieldChanged, this, [this] { m_untouchedEntry = false; });
    connect(ctrlEnter(), &QAction::triggered, this, &MasterEditDialog::ok);
}

void MasterEditDialog::FormShow()
{
    TFrmBase::FormShow();
    openRecord();
}

void MasterEditDialog::openRecord()
{
    m_record.open(QStringLiteral("Select * from %1 where %2=?").arg(m_config.table, m_config.keyField), {m_editAutId});
    // A key of -1 and a key that matches no row both start a new record in place of the empty
    // result.
    if (m_editAutId == -1 || m_record.isEmpty())
        m_record.append();
    // A freshly opened record never counts as the untouched next entry.
    m_untouchedEntry = false;
    showRecord();
}

bool MasterEditDialog::taken(const QString& value, const QString& column) const
{
    const FieldReader key = m_record.field(m_config.keyField);
    // The record's own key goes with the check, as an empty QVariant while a new record has none
    // yet.
    return m_session.ValueExists(m_config.keyField, key.isNull() ? QVariant() : key.value(), m_config.table,
                                 uniquenessCondition(), value, column);
}

QList<MasterEditDialog::Config::UniqueField> MasterEditDialog::uniqueFields() const
{
    // Configured fields replace the default pair completely; by default the code, when a code
    // field is named, is checked before the name.
    if (!m_config.uniqueFields.isEmpty())
        return m_config.uniqueFields;
    QList<Config::UniqueField> fields;
    if (!m_config.codeField.isEmpty())
        fields.append({m_config.codeField, QStringLiteral("3001")});
    fields.append({m_config.nameField, QStringLiteral("3002")});
    return fields;
}

bool MasterEditDialog::checkRecord()
{
    const QString name = m_record.field(m_config.nameField).asString().trimmed();
    if (name.isEmpty()) {
        m_session.ShowMessageCode(m_config.nameMissingCode);
        if (QWidget* control = m_bindings.controlOf(m_config.nameField))
            control->setFocus();
        return false;
    }
    if (!checkEntries())
        return false;
    for (const Config::UniqueField& unique : uniqueFields()) {
        // The name is compared trimmed, as it was checked above; other fields are compared as
        // stored.
        const QString value = unique.field == m_config.nameField ? name : m_record.field(unique.field).asString();
        if (unique.emptyAllowed && value.isEmpty())
            continue;
        if (taken(value, unique.field)) {
            m_session.ShowMessageCode(unique.takenCode);
            return false;
        }
    }
    return true;
}

bool MasterEditDialog::storeAndCheck()
{
    storeControls();
    return checkRecord();
}

bool MasterEditDialog::saveChanges()
{
    // Nothing pending counts as success, so ok still goes on to prepare the next entry.
    if (!m_record.hasChanges())
        return true;
    const TransactionOutcome outcome
        = runInTransaction(m_session, *m_record.connection(), [this](DatasetTransaction& transaction) {
              // A count above zero from apply throws Refusal with 1030, so the transaction is
              // undone and saveAlongside never runs.
              if (transaction.apply(m_record) > 0)
                  throw Refusal{QStringLiteral("1030")};
              saveAlongside(transaction);
          });
    // On any other outcome m_saved and the record stay as they were, so the same entry can be
    // saved again.
    if (outcome != TransactionOutcome::Done)
        return false;
    m_saved = true;
    afterSave();
    m_session.ShowMessageCode(QStringLiteral("1029"));
    return true;
}

void MasterEditDialog::ok()
{
    storeControls();
    // With saveUntouchedEntry off, another Ok on the unchanged prepared entry does nothing, not
    // even the checks.
    if (m_untouchedEntry && !m_config.saveUntouchedEntry)
        return;
    if (!checkRecord() || !checkBeforeSave() || !saveChanges())
        return;
    prepareNextEntry();
}

void MasterEditDialog::prepareNextEntry()
{
    // Code and carried values are read before append, which moves the dataset to the new, empty
    // record.
    const QString code = m_config.codeField.isEmpty() ? QString() : m_record.field(m_config.codeField).asString();
    QVariantList carried;
    for (const QString& field : std::as_const(m_config.carriedFields))
        carried << m_record.field(field).value();
    m_record.append();
    if (m_config.proposeNextCode && !code.isEmpty())
        m_record.field(m_config.codeField).setAsString(
            m_session.NextFreeCode(code, m_config.table, m_config.codeField));
    for (int i = 0; i < m_config.carriedFields.size(); ++i)
        m_record.field(m_config.carriedFields[i]).setValue(carried[i]);
    refreshForNextEntry();
    // Set after the field writes above, because they raise fieldChanged and would clear the flag
    // again.
    m_untouchedEntry = true;
    showRecord();
    if (QWidget* control = firstClassificationControl())
        control->setFocus();
}

} // namespace kv
