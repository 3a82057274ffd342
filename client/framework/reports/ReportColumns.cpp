/*
 * Builds and stores dit_Grid column settings for report grids. reportColumnLayout turns settings
 * into grid columns plus the chart's axis title lists. copyServerGridSettings and
 * writeResultColumnRows fill the local database, from the server's rows or from the result's
 * fields, each inside one transaction. addPivotColumnSettings adds settings for fields that no row
 * names, in memory only, and fieldOfTitle maps a chart title back to its field.
 */
#include "framework/reports/ReportColumns.h"

#include "dataset/ClientDataset.h"
#include "db/Database.h"
#include "schema/CompanySchema.h"

#include <QStringList>

#include <algorithm>

namespace kv {

namespace {

// The DataType that marks a numeric column; every other field is written as 1.
constexpr int NumericDataType = 2;

bool isNumericType(remote::FieldType type)
{
    using remote::FieldType;
    return type == FieldType::Integer || type == FieldType::Double || type == FieldType::Money;
}

// The dit_Grid columns a copy carries: all but the key.
QStringList copiedColumns()
{
    QStringList columns;
    for (const schema::Column& column : schema::gridSettingsTable().columns) {
        // The AutoNumber key is left out so the local database assigns its own.
        if (column.type.kind != db::JetKind::AutoNumber)
            columns << column.name;
    }
    return columns;
}

QString insertStatement(const QStringList& columns)
{
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("insert into dit_Grid(%1) values(%2)").arg(columns.join(u','), marks.join(u','));
}

} // namespace

ReportColumnLayout reportColumnLayout(const QList<GridColumnSetting>& settings)
{
    QList<GridColumnSetting> ordered = settings;
    // A stable sort keeps rows with equal ShowOrder in the order they were given.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const GridColumnSetting& a, const GridColumnSetting& b) { return a.showOrder < b.showOrder; });
    ReportColumnLayout layout;
    for (const GridColumnSetting& setting : ordered) {
        if (!setting.show)
            continue;
        DataGridColumn column(setting.fileName, setting.userTitle.isEmpty() ? setting.fileTitle : setting.userTitle,
                              setting.width);
        column.readOnly = true;
        if (setting.sum)
            column.footer = FooterKind::Sum;
        // Count is tested after sum, so a row with both flags gets a count footer.
        if (setting.count)
            column.footer = FooterKind::Count;
        layout.columns << column;
        (setting.dataType == NumericDataType ? layout.valueTitles : layout.labelTitles) << setting.fileTitle;
    }
    return layout;
}

int copyServerGridSettings(remote::Connection& server, db::Database& local, const QString& key)
{
    ClientDataset master;
    master.setConnection(&server);
    master.open(QStringLiteral("Select * from dit_Grid where TableName=? order by ShowOrder"), {key});
    // With no master rows nothing is written and 0 is returned.
    if (master.isEmpty())
        return 0;
    QStringList columns;
    for (const QString& name : copiedColumns()) {
        // Only the columns the server's result has are copied, so a server table lacking some
        // local column still copies.
        if (master.hasField(name))
            columns << name;
    }
    db::Transaction transaction(local);
    db::Statement insert = local.prepare(insertStatement(columns));
    for (master.first(); !master.eof(); master.next()) {
        QVariantList values;
        for (const QString& name : columns)
            values << master.field(name).value();
        insert.bindAll(values);
        insert.execute();
    }
    transaction.commit();
    // This is the number of server rows, one insert each.
    return master.recordCount();
}

void writeResultColumnRows(db::Database& local, const QString& key, const QList<remote::FieldDef>& fields)
{
    db::Transaction transaction(local);
    db::Statement insert = local.prepare(
        u"insert into dit_Grid(TableName,FileName,FileTitle,ShowOrder,DataType,isShow1,isEdit,isCursor) "
        u"values(?,?,?,?,?,?,?,?)");
    for (int i = 0; i < fields.size(); ++i) {
        // FileName and FileTitle are both the field's name, ShowOrder is its position, and
        // isShow1, isEdit and isCursor are all true.
        insert.bindAll({key, fields[i].name, fields[i].name, i, isNumericType(fields[i].type) ? NumericDataType : 1, true,
                        true, true});
        insert.execute();
    }
    transaction.commit();
}

void addPivotColumnSettings(QList<GridColumnSetting>& settings, const QList<remote::FieldDef>& fields)
{
    if (settings.isEmpty())
        return;
    int order = 0;
    // New rows follow the highest existing ShowOrder: orders 0, 3 and 5 give new rows 6, 7 and so
    // on.
    for (const GridColumnSetting& setting : settings)
        order = std::max(order, setting.showOrder + 1);
    for (const remote::FieldDef& field : fields) {
        const bool named = std::any_of(settings.cbegin(), settings.cend(), [&](const GridColumnSetting& setting) {
            // Names match without regard to case, so a row for "Amount" covers a field named
            // "AMOUNT".
            return setting.fileName.compare(field.name, Qt::CaseInsensitive) == 0;
        });
        if (named)
            continue;
        GridColumnSetting pivot;
        pivot.fileName = pivot.fileTitle = field.name;
        pivot.showOrder = order++;
        pivot.dataType = isNumericType(field.type) ? NumericDataType : 1;
        // A numeric pivot field gets both footer and sum set; any other field gets neither.
        pivot.footer = pivot.sum = isNumericType(field.type);
        settings << pivot;
    }
}

QString fieldOfTitle(const QList<GridColumnSetting>& settings, const QString& title)
{
    for (const GridColumnSetting& setting : settings) {
        // The first row with that exact title wins; the comparison is case-sensitive.
        if (setting.fileTitle == title)
            return setting.fileName;
    }
    return {};
}

} // namespace kv
