#include "framework/options/LocalRows.h"

#include "dataset/ClientDataset.h"
#include "db/Database.h"
#include "framework/UDM.h"

namespace kv {

namespace {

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
    rows.loadPacket(TDM::openLocal(m_database, QStringLiteral("select * from ") + m_table));
    m_loaded.clear();
    const int key = rows.fieldIndex(m_keyField);
    for (int row = 0; row < rows.recordCount(); ++row) {
        const QVariantList values = valuesOf(rows, row);
        m_loaded.insert(values.value(key).toString(), values);
    }
    rows.first();
}

int LocalRows::saveChanges(ClientDataset& rows)
{
    if (rows.state() == ClientDataset::State::Insert || rows.state() == ClientDataset::State::Edit)
        rows.post();
    const int key = rows.fieldIndex(m_keyField);
    int written = 0;
    for (int row = 0; row < rows.recordCount(); ++row) {
        const QVariantList values = valuesOf(rows, row);
        const auto loaded = m_loaded.constFind(values.value(key).toString());
        if (loaded == m_loaded.constEnd())
            continue;
        QStringList assignments;
        QVariantList changed;
        for (int field = 0; field < values.size(); ++field) {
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
        m_loaded.insert(values.value(key).toString(), values);
        ++written;
    }
    return written;
}

} // namespace kv
