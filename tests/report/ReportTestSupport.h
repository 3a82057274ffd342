#pragma once
// Datasets for template tests, built from rows without a server, and reading the pages back.
#include "client/ClientTestSupport.h"   // how failures print texts
#include "dataset/ClientDataset.h"
#include "report/template/Expression.h"
#include "report/template/PageModel.h"

#include <QStringList>

#include <memory>
#include <ostream>

namespace kv::test {

struct ColumnDef {
    const char* name;
    remote::FieldType type = remote::FieldType::Text;
};

// A dataset holding rows of the columns, the cursor on the first row.
inline std::unique_ptr<ClientDataset> makeDataset(const QList<ColumnDef>& columns, const QList<QVariantList>& rows)
{
    QList<remote::FieldDef> fields;
    for (const ColumnDef& column : columns) {
        remote::FieldDef def;
        def.name = QString::fromLatin1(column.name);
        def.type = column.type;
        fields << def;
    }
    auto dataset = std::make_unique<ClientDataset>();
    dataset->loadPacket(remote::DataPacket(fields, rows));
    return dataset;
}

inline QVariant money(const char* text)
{
    return QVariant::fromValue(*Money::parse(QString::fromLatin1(text)));
}

// Every printed text of every page, in order.
inline QStringList allTexts(const report::PageModel& model)
{
    QStringList texts;
    for (const report::Page& page : model.pages)
        texts << page.texts();
    return texts;
}

// The first text item on the page whose text is exactly text; null when there is none.
inline const report::PageItem* findText(const report::Page& page, const QString& text)
{
    for (const report::PageItem& item : page.items) {
        if (item.kind == report::ItemKind::Text && item.text == text)
            return &item;
    }
    return nullptr;
}

} // namespace kv::test
