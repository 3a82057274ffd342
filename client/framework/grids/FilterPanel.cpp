/*
 * Builds the filter panel's title labels and editors from definition rows and turns the filled
 * editors back into a condition. Each editor carries its kind and field name as dynamic
 * properties, so no separate list is needed: removeOldEditors, filterCondition and filterEditor
 * find the editors again by scanning the box's direct children. filterFieldsFrom reads the
 * definition rows, filterListsFrom supplies the value lists of lookup and choice editors, and
 * termOf builds one condition per editor according to its kind.
 */
#include "framework/grids/FilterPanel.h"

#include "dataset/ClientDataset.h"
#include "framework/grids/DateEdit.h"
#include "text/SqlText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace kv {

namespace {

// Dynamic properties that mark the panel's widgets: the editors carry their kind and field name
// (their hint), the titles only a mark, so that a rebuild finds them all.
constexpr char KindProperty[] = "kvFilterKind";
constexpr char HintProperty[] = "kvHint";
constexpr char TitleProperty[] = "kvFilterTitle";

// Editors start EditorGap pixels right of the title edge and sit EditorRaise pixels higher than
// their title.
constexpr int EditorGap = 10;
constexpr int EditorRaise = 5;

QString fieldText(ClientDataset& rows, const char* name)
{
    return rows.field(QString::fromLatin1(name)).asString();
}

// An editor without the property reads as 0, which matches no FilterKind.
FilterKind kindOf(const QWidget& editor)
{
    return FilterKind(editor.property(KindProperty).toInt());
}

QWidget* makeEditor(const FilterFieldDef& field, QWidget& box, const FilterListSource& lists)
{
    // An unknown dataType falls through to a plain line edit. termOf reads the same number back,
    // matches no case, and the editor adds no term.
    switch (FilterKind(field.dataType)) {
    case FilterKind::Number: {
        auto* edit = new QLineEdit(&box);
        // The validator lets partial input such as - or 1. through while the user types; termOf
        // still demands a whole number.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral(R"(-?\d*(\.\d*)?)")), edit));
        return edit;
    }
    case FilterKind::Date:
        return new DateEdit(&box);
    case FilterKind::Check:
        return new QCheckBox(&box);
    case FilterKind::Lookup: {
        auto* combo = new QComboBox(&box);
        // Index 0 is a blank entry meaning no filter, and each choice keeps its key as item data
        // for termOf.
        combo->addItem(QString());
        for (const FilterChoice& choice : lists(field))
            combo->addItem(choice.text, choice.key);
        return combo;
    }
    case FilterKind::Choice: {
        auto* combo = new QComboBox(&box);
        combo->setEditable(true);
        for (const FilterChoice& choice : lists(field))
            combo->addItem(choice.text);
        // No entry is preselected, so a fresh choice editor adds no term until something is picked
        // or typed.
        combo->setCurrentIndex(-1);
        combo->setEditText(QString());
        return combo;
    }
    case FilterKind::Text:
    default:
        return new QLineEdit(&box);
    }
}

void removeOldEditors(QWidget& box)
{
    // Only direct children marked as a title or an editor are deleted; anything else the box holds
    // stays.
    const QList<QWidget*> children = box.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (child->property(KindProperty).isValid() || child->property(TitleProperty).isValid())
            delete child;
    }
}

// The condition one editor adds, empty when it takes no part.
QString termOf(const QWidget& editor)
{
    const QString hint = editor.property(HintProperty).toString();
    switch (kindOf(editor)) {
    case FilterKind::Text: {
        const QString text = static_cast<const QLineEdit&>(editor).text();
        // The typed text is wrapped in % signs on both sides, so it matches anywhere in the
        // column.
        return text.isEmpty() ? QString() : hint + QStringLiteral(" like ") + sql::quote(u'%' + text + u'%');
    }
    case FilterKind::Number: {
        // The digits go in as typed: a long code or amount must not be rounded by a double. Only
        // a whole decimal number is taken, so nothing else reaches the SQL.
        static const QRegularExpression decimal(QStringLiteral(R"(^-?(\d+(\.\d*)?|\.\d+)$)"));
        // Example: a typed 12. with spaces trims to 12., passes, and loses its point, giving
        // hint=12. An input of .5 stays .5, while - or 1e3 match nothing and add no term.
        QString text = static_cast<const QLineEdit&>(editor).text().trimmed();
        if (!decimal.match(text).hasMatch())
            return {};
        if (text.endsWith(u'.'))
            text.chop(1);
        return hint + u'=' + text;
    }
    case FilterKind::Date: {
        // A cleared date edit gives an invalid date and adds no term.
        const QDate date = static_cast<const DateEdit&>(editor).date();
        return date.isValid() ? hint + u'=' + sql::quote(date.toString(QStringLiteral("yyyy-MM-dd"))) : QString();
    }
    case FilterKind::Choice: {
        const QString text = static_cast<const QComboBox&>(editor).currentText();
        return text.isEmpty() ? QString() : hint + u'=' + sql::quote(text);
    }
    case FilterKind::Lookup: {
        const QComboBox& combo = static_cast<const QComboBox&>(editor);
        const QVariant key = combo.currentData();
        // Index 0 is the blank entry, and an item without a key also adds nothing.
        return combo.currentIndex() <= 0 || !key.isValid() ? QString() : hint + u'=' + sql::quote(key.toString());
    }
    case FilterKind::Check:
        // A check box always adds a term, so an unticked box filters for false.
        return hint + u'=' + sql::boolean(static_cast<const QCheckBox&>(editor).isChecked());
    }
    return {};
}

} // namespace

QList<FilterFieldDef> filterFieldsFrom(ClientDataset& rows)
{
    QList<FilterFieldDef> fields;
    // Walks the whole dataset from its first row and leaves it at eof.
    for (rows.first(); !rows.eof(); rows.next()) {
        FilterFieldDef field;
        field.fieldName = fieldText(rows, "FieldName");
        field.fieldTitle = fieldText(rows, "FieldTitle");
        field.dataType = int(rows.field(QStringLiteral("DataType")).asInteger());
        field.width = int(rows.field(QStringLiteral("iWidth")).asInteger());
        field.tableName = fieldText(rows, "FTabName");
        field.keyField = fieldText(rows, "FKeyField");
        field.listField = fieldText(rows, "FListField");
        field.where = fieldText(rows, "FWhere");
        fields << field;
    }
    return fields;
}

QString filterListStatement(const FilterFieldDef& field)
{
    // Example: keyField Code, listField Name, tableName T and where Kind=1 give Select distinct
    // Code,Name from T where Kind=1.
    QString sql = QStringLiteral("Select distinct ") + field.keyField + u',' + field.listField + QStringLiteral(" from ")
                  + field.tableName;
    if (!field.where.isEmpty())
        sql += QStringLiteral(" where ") + field.where;
    return sql;
}

FilterListSource filterListsFrom(remote::Connection& connection)
{
    // The returned function holds the connection by reference, so the connection must outlive
    // every call. Each call opens a fresh dataset for one statement.
    return [&connection](const FilterFieldDef& field) {
        ClientDataset values;
        values.setConnection(&connection);
        values.open(filterListStatement(field));
        QList<FilterChoice> choices;
        for (values.first(); !values.eof(); values.next())
            choices << FilterChoice{values.field(0).asString(), values.field(values.fieldCount() > 1 ? 1 : 0).asString()};
        return choices;
    };
}

void buildFilterEditors(QWidget& box, const QList<FilterFieldDef>& fields, const FilterListSource& lists)
{
    // Old editors are removed first, so a rebuild never leaves two editors for one field.
    removeOldEditors(box);
    const QFontMetrics metrics = box.fontMetrics();
    // The titles end where a one-letter title starting at x would; a title too long to fit left of
    // that moves x, and with it every editor, to the right.
    const int anchorWidth = metrics.horizontalAdvance(u'l');
    // Example, if l is 4 pixels wide: titles up to 60 pixels keep x at 60 and the edge at 64. An
    // 80-pixel title raises x to 80 and the edge to 84, and every editor then starts at 90.
    int x = FilterTitleEdge;
    for (const FilterFieldDef& field : fields)
        x = std::max(x, metrics.horizontalAdvance(field.fieldTitle) + 4 - anchorWidth);
    const int edge = x + anchorWidth;
    int y = FilterFirstRow;
    int right = 0;
    for (const FilterFieldDef& field : fields) {
        auto* title = new QLabel(field.fieldTitle, &box);
        title->setProperty(TitleProperty, true);
        title->setAlignment(Qt::AlignRight | Qt::AlignTop);
        const int titleWidth = metrics.horizontalAdvance(field.fieldTitle);
        // Each title is right-aligned to the shared edge: its left side is the edge minus its own
        // width.
        title->setGeometry(edge - titleWidth, y, titleWidth, metrics.height() + 2);
        title->show();

        QWidget* editor = makeEditor(field, box, lists);
        editor->setProperty(KindProperty, field.dataType);
        editor->setProperty(HintProperty, field.fieldName);
        // A width of zero or less falls back to 120 pixels.
        const int width = field.width > 0 ? field.width : 120;
        editor->setGeometry(x + EditorGap, y - EditorRaise, width, editor->sizeHint().height());
        editor->show();
        right = std::max(right, x + EditorGap + width);
        y += FilterRowStep;
    }
    // The minimum size leaves a gap right of the widest editor and below the last row. For two
    // rows, y ends at 35+56=91 and the minimum height is 101.
    box.setMinimumSize(right + EditorGap, y + EditorGap);
}

QString filterCondition(const QWidget& box)
{
    QStringList terms;
    // children() keeps creation order, so the terms follow panel order; labels lack the kind
    // property and are skipped.
    for (const QObject* child : box.children()) {
        const auto* editor = qobject_cast<const QWidget*>(child);
        if (!editor || !editor->property(KindProperty).isValid())
            continue;
        const QString term = termOf(*editor);
        if (!term.isEmpty())
            terms << term;
    }
    return terms.join(QStringLiteral(" and "));
}

QWidget* filterEditor(const QWidget& box, const QString& fieldName)
{
    for (QObject* child : box.children()) {
        auto* editor = qobject_cast<QWidget*>(child);
        // The first match is returned, and the name comparison ignores case.
        if (editor && editor->property(KindProperty).isValid()
            && editor->property(HintProperty).toString().compare(fieldName, Qt::CaseInsensitive) == 0)
            return editor;
    }
    return nullptr;
}

} // namespace kv
