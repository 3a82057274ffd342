#pragma once
// Lists for the lookup tests: a client dataset loaded from rows given here, no server needed.
#include "dataset/ClientDataset.h"

#include <QStringList>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace kv::test {

// A dataset of text fields (the first one the key) holding the rows.
inline std::unique_ptr<ClientDataset> textList(const QStringList& fields, const QList<QStringList>& rows)
{
    remote::DataPacket packet;
    for (const QString& name : fields)
        packet.fields.append({name, remote::FieldType::Text, 50, remote::Nullable, QStringLiteral("T"), name, {}});
    for (const QStringList& row : rows) {
        QVariantList values;
        for (const QString& value : row)
            values.append(value);
        packet.appendRow(values);
    }
    auto list = std::make_unique<ClientDataset>();
    list->loadPacket(packet);
    return list;
}

} // namespace kv::test
