/*
 * Keeps a table of the workstation database in step with a dataset. load reads every row and keeps
 * a copy of each row's values, keyed by the key field's text. saveChanges compares each row with
 * that copy and writes only the fields that differ. Rows without a key are inserted, and their new
 * key is written back into the dataset. After each write the copy is refreshed, so a second save
 * of the same data writes nothing.
 */
#include "framework/options/LocalRows.h"

#include "dataset/ClientDataset.h"
#include "db/Database.h"
#include "framework/session/UDM.h"

namespace kv {

namespace {

// Collects one row's values in field order, the same order that fieldDef indices and the loaded
// copies use.
QVariantList valuesOf(const ClientDataset& rows, int row)
{
    QVariantList values;
    const RowView view = rows.row(row);
    for (int field = 0; field < rows.fieldCount(); ++field)
        values << view.field(field).value();
    return values;
}

void bindValue(db::Statement& statement, int index, const QVariant& value)
{
    // Money and bool get their own bindings. Any other QVariant is bound as it is.
    if (value.metaType() == QMetaType::fromType<Money>())
        statement.bind(index, value.value<Money>());
    else if (value.metaType() == QMetaType::fromType<bool>())
        statement.bind(index, value.toBool() ? -1 : 0);   // Jet's true
    else
        statement.bind(index, value);
}

} // namespace

LocalRows::LocalRows(db::Database& database, QString table, QString keyField)
    : m_database(database)
    , m_table(std::move(table))
    , m_keyField(std::move(keyField))
{
}

void LocalRows::load(ClientDataset& rows)
{
    // The key is kept as text, so a number key such as Aut_ID and a text key such as TableName
    // share one hash.
    rows.loadPacket(TDM::openLocal(m_database, QStringLiteral("select * from ") + m_table));
    m_loaded.clear();
    const int key = rows.fieldIndex(m_keyField);
    for (int row = 0; row < rows.recordCount(); ++row) {
        const QVariantList values = valuesOf(rows, row);
        m_loaded.insert(values.value(key).toString(), values);
    }
    // Leaves the cursor on the first row, where the forms read their single-row fields.
    rows.first();
}

int LocalRows::saveChanges(ClientDataset& rows)
{
    // A pending insert or edit is posted first, so the values compared below include it.
    if (rows.state() == ClientDataset::State::Insert || rows.state() == ClientDataset::State::Edit)
        rows.post();
    const int key = rows.fieldIndex(m_keyField);
    int written = 0;
    for (int row = 0; row < rows.recordCount(); ++row) {
        const QVariantList values = valuesOf(rows, row);
        // A null key marks a row added in the dataset, not yet stored.
        if (rows.row(row).field(key).isNull()) {
            insert(rows, row, values);
            ++written;
            continue;
        }
        const auto loaded = m_loaded.constFind(values.value(key).toString());
        // A keyed row with no loaded copy is skipped, not written.
        if (loaded == m_loaded.constEnd())
            continue;
        QStringList assignments;
        QVariantList changed;
        for (int field = 0; field < values.size(); ++field) {
            // Fields that sameValue finds equal to the loaded copy are left out. For example,
            // loaded {Aut_ID=5, CompanyName="A"} against current {5,"B"} gives "update
            // B_AccountInf set CompanyName=? where Aut_ID=?", with "B" bound first and 5 second.
            if (field == key || sameValue(values.at(field), loaded->at(field), rows.fieldDef(field).type))
                continue;
            assignments << rows.fieldDef(field).name + QStringLiteral("=?");
            changed << values.at(field);
        }
        if (assignments.isEmpty())
            continue;
        db::Statement update = m_database.prepare(QStringLiteral("update %1 set %2 where %3=?")
                                                      .arg(m_table, assignments.join(u','), m_keyField));
        for (int i = 0; i < changed.size(); ++i)
            bindValue(update, i + 1, changed.at(i));
        update.bind(int(changed.size()) + 1, values.value(key));
        update.execute();
        // Refreshes the copy, so the same change is not written again on the next save.
        m_loaded.insert(values.value(key).toString(), values);
        ++written;
    }
    return written;
}

// A row added where the table had none (a workstation whose own company row is missing): its
// values are stored, and the row takes the key the table generated, so that a later save changes
// it instead of adding another.
void LocalRows::insert(ClientDataset& rows, int row, const QVariantList& values)
{
    QStringList names;
    QVariantList given;
    for (int field = 0; field < values.size(); ++field) {
        // Invalid values are left out, so the table fills those columns itself. When every value
        // is invalid, "default values" is used.
        if (!values.at(field).isValid())
            continue;
        names << rows.fieldDef(field).name;
        given << values.at(field);
    }
    db::Statement insert = m_database.prepare(
        names.isEmpty() ? QStringLiteral("insert into %1 default values").arg(m_table)
                        : QStringLiteral("insert into %1 (%2) values (%3)")
                              .arg(m_table, names.join(u','), QStringList(names.size(), QStringLiteral("?")).join(u',')));
    for (int i = 0; i < given.size(); ++i)
        bindValue(insert, i + 1, given.at(i));
    insert.execute();
    const int current = rows.currentRow();
    // The generated key goes into the key field even if the dataset refuses writes to it. The
    // earlier setting and the current row are restored afterwards.
    const bool readOnlyWrites = rows.allowsReadOnlyWrites();
    rows.setAllowReadOnlyWrites(true);
    rows.moveTo(row);
    rows.edit();
    rows.field(m_keyField).setValue(m_database.lastInsertRowId());
    rows.post();
    rows.setAllowReadOnlyWrites(readOnlyWrites);
    rows.moveTo(current);
    m_loaded.insert(QString::number(m_database.lastInsertRowId()), valuesOf(rows, row));
}

} // namespace kv
