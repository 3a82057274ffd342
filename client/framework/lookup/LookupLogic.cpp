/*
 * Holds the screen-free rules of the lookup combo box: matching typed text, scanning a list
 * dataset for the first match, building a tree from coded levels, placing the drop-down window and
 * parsing a fixed equality filter. The scanning functions read rows by index while a ListScan
 * guard keeps the dataset's controls disabled. The guard puts the dataset back on its first row
 * and re-enables the controls on every exit, including early returns.
 */
#include "framework/lookup/LookupLogic.h"

#include "framework/lookup/PinyinInitials.h"

#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace kv::lookup {

namespace {

// Disables the list's views and puts it back on its first row however the scan ends.
class ListScan {
public:
    explicit ListScan(ClientDataset& list) : m_list(list) { m_list.disableControls(); }
    ~ListScan()
    {
        m_list.first();
        m_list.enableControls();
    }
    // Not copyable, so one scan can never enable the controls twice.
    ListScan(const ListScan&) = delete;
    ListScan& operator=(const ListScan&) = delete;

private:
    ClientDataset& m_list;
};

} // namespace

QString listTextField(const QString& listField)
{
    // Only the first ';' counts: "ID;Name;Spell" gives "Name", and a plain "Name" gives "Name".
    const int separator = listField.indexOf(QLatin1Char(';'));
    if (separator < 0)
        return listField.trimmed();
    return listField.mid(separator + 1).section(QLatin1Char(';'), 0, 0).trimmed();
}

bool matchesTypedText(const QString& listText, const QString& typed)
{
    if (typed.isEmpty())
        return true;
    // The typed text is upper-cased only for the initials check, because initials come out in
    // capitals; typing "js" passes 酒水 through its initials "JS".
    return PinyinInitials(listText).contains(typed.toUpper()) || listText.contains(typed);
}

std::optional<QString> FindByInitials(ClientDataset& list, const QString& textField, const QString& typed)
{
    // A closed list or an unknown field gives no match rather than an error, and the guard is
    // created only after these checks.
    if (!list.isOpen())
        return std::nullopt;
    const int field = list.fieldIndex(textField);
    if (field < 0)
        return std::nullopt;
    ListScan scan(list);
    // The first passing row wins, even if a later row matches the typed text more fully.
    for (int row = 0; row < list.recordCount(); ++row) {
        const QString text = list.row(row).field(field).asString();
        if (matchesTypedText(text, typed))
            return text;
    }
    return std::nullopt;
}

TreeNodes FillTreeNodes(ClientDataset& list, const QString& keyField, const QString& treeField,
                        const QString& listField, int treeLen, const QString& currentText)
{
    TreeNodes tree;
    if (!list.isOpen() || list.isEmpty() || keyField.isEmpty() || listField.isEmpty())
        return tree;
    // A zero or negative treeLen falls back to 2 characters per level.
    const int per = treeLen > 0 ? treeLen : 2;
    const int keyIndex = list.fieldIndex(keyField);
    const int treeIndex = list.fieldIndex(treeField);
    const int textIndex = list.fieldIndex(listTextField(listField));
    if (keyIndex < 0 || textIndex < 0)
        return tree;
    ListScan scan(list);
    // Each slot holds the index of the latest node placed at that level, or -1; slot 0 is never
    // used.
    int latestOfLevel[MaxTreeLevels + 1];
    std::fill(std::begin(latestOfLevel), std::end(latestOfLevel), -1);
    for (int row = 0; row < list.recordCount(); ++row) {
        const RowView view = list.row(row);
        const int length = treeIndex >= 0 ? int(view.field(treeIndex).asString().size()) : 0;
        // With per 2, "01" is level 1, "0102" level 2, an empty or one-character code level 1, and
        // a 14-character code stops at 5.
        const int level = std::clamp(length / per, 1, MaxTreeLevels);
        TreeNode node{view.field(textIndex).asString(), view.field(keyIndex).value(), -1, level};
        // Walks upward for the nearest open ancestor: a level-3 row with no level-2 node yet goes
        // under the latest level-1 node.
        for (int above = level - 1; above >= 1 && node.parent < 0; --above)
            node.parent = latestOfLevel[above];
        // The level is recomputed from the parent, so that level-3 row under a level-1 node
        // becomes level 2, and a row with no ancestor becomes level 1.
        if (node.parent >= 0)
            node.level = tree.nodes[node.parent].level + 1;
        else
            node.level = 1;
        const int index = int(tree.nodes.size());
        // A shorter branch begun later hides deeper nodes of the earlier one.
        latestOfLevel[node.level] = index;
        for (int deeper = node.level + 1; deeper <= MaxTreeLevels; ++deeper)
            latestOfLevel[deeper] = -1;
        // Later matches overwrite earlier ones, so the last node with the current text is the one
        // selected.
        if (node.text == currentText)
            tree.selected = index;
        tree.nodes.append(std::move(node));
    }
    return tree;
}

QPoint PlaceUnder(const QRect& comboOnScreen, const QSize& windowSize, const QRect& screen)
{
    // The placement is worked out relative to the screen's top-left corner.
    const int x = comboOnScreen.x() - screen.x();
    const int y = comboOnScreen.y() - screen.y();
    int left = x;
    // A window that would pass the right edge is shifted to end there; a combo box starting left
    // of the screen pins it to 0, which wins over that shift.
    if (x + windowSize.width() > screen.width())
        left = screen.width() - windowSize.width();
    if (x < 0)
        left = 0;
    // One pixel below the combo box by default. With screen height 768, y 600 and window height
    // 200, 800 passes 768, so top becomes 400 and the window sits above the combo box.
    int top = y + comboOnScreen.height() + 1;
    if (y + windowSize.height() > screen.height())
        top = y - windowSize.height();
    if (y < 0)
        top = 0;
    // Back to screen coordinates, then 2 pixels left and up.
    return QPoint(screen.x() + left - 2, screen.y() + top - 2);
}

EqualsFilter ParseDropDownFilter(const QString& expression)
{
    // One term: an identifier, '=', then a quoted string with '' for a quote, an integer or
    // decimal with optional minus, or true/false in any case.
    static const QRegularExpression term(
        QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s*=\s*('(?:[^']|'')*'|-?\d+(?:\.\d+)?|true|false)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    // Splits on "and" only where an even number of quotes follows, so an "and" inside a quoted
    // value stays part of it.
    static const QRegularExpression andWord(QStringLiteral(R"(\s+and\s+(?=(?:[^']*'[^']*')*[^']*$))"),
                                            QRegularExpression::CaseInsensitiveOption);
    EqualsFilter filter;
    QStringList fields;
    for (const QString& part : expression.split(andWord)) {
        const QRegularExpressionMatch match = term.match(part);
        // One bad term rejects the whole expression.
        if (!match.hasMatch())
            throw std::invalid_argument("unsupported drop-down filter: " + expression.toStdString());
        fields.append(match.captured(1));
        const QString value = match.captured(2);
        // Strips the outer quotes and undoes doubled quotes: 'it''s' becomes it's.
        if (value.startsWith(QLatin1Char('\'')))
            filter.values.append(value.mid(1, value.size() - 2).replace(QLatin1String("''"), QLatin1String("'")));
        else if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            filter.values.append(true);
        else if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            filter.values.append(false);
        else if (value.contains(QLatin1Char('.')))
            filter.values.append(value.toDouble());
        else
            filter.values.append(value.toLongLong());
    }
    filter.fields = fields.join(QLatin1Char(';'));
    return filter;
}

} // namespace kv::lookup
