#include "framework/grids/MasterEditDialog.h"

#include "framework/UCanYinPublic.h"
#include "framework/UDM.h"
#include "framework/grids/PatternParts.h"

#include <QAction>

namespace kv {

MasterEditDialog::MasterEditDialog(TCanYinPublic& session, TDM& dm, Config config, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_config(std::move(config))
{
    prepareDataset(m_record, QStringLiteral("CDSEdit"), m_config.provider, dm);
    connect(&m_record, &ClientDataset::newRecord, this, [this] { fillNewRecord(); });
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
    if (m_editAutId == -1 || m_record.isEmpty())
        m_record.append();
    showRecord();
}

bool MasterEditDialog::taken(const QString& value, const QString& column) const
{
    const FieldReader key = m_record.field(m_config.keyField);
    return m_session.ValueExists(m_config.keyField, key.isNull() ? QVariant() : key.value(), m_config.table,
                                 uniquenessCondition(), value, column);
}

bool MasterEditDialog::storeAndCheck()
{
    m_bindings.store(m_record);
    const QString name = m_record.field(m_config.nameField).asString().trimmed();
    if (name.isEmpty()) {
        m_session.ShowMessageCode(m_config.nameMissingCode);
        if (QWidget* control = m_bindings.controlOf(m_config.nameField))
            control->setFocus();
        return false;
    }
    if (!checkEntries())
        return false;
    if (!m_config.codeField.isEmpty() && taken(m_record.field(m_config.codeField).asString(), m_config.codeField)) {
        m_session.ShowMessageCode(QStringLiteral("3001"));
        return false;
    }
    if (taken(name, m_config.nameField)) {
        m_session.ShowMessageCode(QStringLiteral("3002"));
        return false;
    }
    return true;
}

bool MasterEditDialog::saveChanges()
{
    if (!m_record.hasChanges())
        return true;
    if (m_record.applyUpdates(0) > 0) {
        m_session.ShowMessageCode(QStringLiteral("1030"));
        return false;
    }
    m_saved = true;
    m_session.ShowMessageCode(QStringLiteral("1029"));
    return true;
}

void MasterEditDialog::ok()
{
    if (storeAndCheck() && saveChanges())
        prepareNextEntry();
}

void MasterEditDialog::prepareNextEntry()
{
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
    showRecord();
    if (QWidget* control = firstClassificationControl())
        control->setFocus();
}

} // namespace kv
