/*
 * Keeps the table-driven transfer's definitions editable as two datasets on the settings database:
 * the downupTable rows in iorder, and the downupTableField rows of whichever table row is current.
 * A second in-process connection, to the branch database, is used only to read the column names
 * that importFields needs. Every post on either dataset goes straight to store(). Scrolling the
 * tables reloads the fields. m_storing stops one store from starting another while an apply is
 * running.
 */
#include "transfer/core/TransferContent.h"

#include "appserver/InProcessTransport.h"
#include "remote/Connection.h"

#include <QFileInfo>
#include <QScopedValueRollback>

namespace kv::server::transfer {

namespace {

const QString TablesSql = QStringLiteral("select * from downupTable order by iorder");
const QString FieldsSql = QStringLiteral("select * from downupTableField where downupTableAut_ID=?");
// The DataType that the newRecord handler gives every new field row, whether it is added by hand
// or by importFields.
constexpr int TextDataType = 1;

// The data module of a local file in this process, as the clients' windows reach theirs.
std::unique_ptr<remote::Connection> connectInProcess(const QString& path)
{
    SessionOptions options;
    options.databasePath = path;
    options.logFolder = QFileInfo(path).absolutePath();
    options.rollbackJournal = true;
    auto connection = std::make_unique<remote::Connection>();
    connection->connectTo(std::make_unique<InProcessTransport>(options));
    return connection;
}

} // namespace

TransferContent::TransferContent(const QString& settingsDatabase, const QString& branchDatabase, QObject* parent)
    : QObject(parent), m_settings(connectInProcess(settingsDatabase)), m_branch(connectInProcess(branchDatabase))
{
    for (ClientDataset* dataset : {&m_tables, &m_fields}) {
        dataset->setConnection(m_settings.get());
        connect(dataset, &ClientDataset::afterPost, this, [this, dataset] { store(*dataset); });
    }
    connect(&m_tables, &ClientDataset::afterScroll, this, &TransferContent::reloadFields);
    connect(&m_fields, &ClientDataset::newRecord, this, [this] {
        m_fields.field(QStringLiteral("downupTableAut_ID")).setValue(currentTable());
        m_fields.field(QStringLiteral("DataType")).setAsInteger(TextDataType);
    });
}

TransferContent::~TransferContent() = default;

void TransferContent::open()
{
    m_tables.open(TablesSql);
    reloadFields();
}

QVariant TransferContent::currentTable() const
{
    return m_tables.isOpen() && m_tables.currentRow() >= 0 ? m_tables.field(QStringLiteral("Aut_ID")).value() : QVariant();
}

void TransferContent::reloadFields()
{
    // Unsaved field changes are stored before the query is replaced; if the database refuses them,
    // the old field rows stay open with their changes and are not thrown away.
    if (m_fields.hasChanges() && !store(m_fields))
        return;
    const QVariant table = currentTable();
    // A table not saved yet has no fields; NULL finds none.
    m_fields.open(FieldsSql, {table});
}

bool TransferContent::store(ClientDataset& dataset)
{
    // The apply posts a pending edit itself, which would ask for another apply.
    if (m_storing || !dataset.hasChanges())
        return true;
    const QScopedValueRollback storing(m_storing, true);
    try {
        // Zero counts as success; any other result is reported through storeFailed, with the
        // dataset's lastErrors joined one per line.
        if (dataset.applyUpdates(0) == 0)
            return true;
        emit storeFailed(dataset.lastErrors().join(u'\n'));
    } catch (const remote::RemoteError& error) {
        emit storeFailed(error.message());
    }
    return false;
}

void TransferContent::deleteCurrent(ClientDataset& dataset)
{
    if (dataset.currentRow() < 0)
        return;
    dataset.deleteRecord();
    store(dataset);
}

TransferContent::ImportResult TransferContent::importFields(const QString& clientSql, QString* error)
{
    // A table row still being inserted, or one with no Aut_ID, gives field rows nothing to point
    // at, so nothing is appended.
    if (m_tables.state() == ClientDataset::State::Insert || !currentTable().isValid())
        return ImportResult::MasterNotSaved;
    remote::DataPacket columns;
    try {
        columns = m_branch->open(QStringLiteral("DPSQL"), clientSql);
    } catch (const remote::RemoteError& failure) {
        if (error)
            *error = failure.message();
        return ImportResult::Failed;
    }
    for (const remote::FieldDef& field : columns.fields) {
        // Only the Field name is set here; the table id and DataType are left to the newRecord
        // handler, and the rows are posted one by one in column order.
        m_fields.append();
        m_fields.field(QStringLiteral("Field")).setAsString(field.name);
        m_fields.post();
    }
    return ImportResult::Imported;
}

} // namespace kv::server::transfer
