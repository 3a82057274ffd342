/*
 * Reads and writes a set's Dit_BillID rows and keeps them for an edit grid. The model holds the
 * rows shown (m_rules), a copy as loaded (m_stored) at the same indexes, and the keys of removed
 * rows. changedRules() compares the two lists row by row, saveBillNumberRules writes those changes
 * and removals in one transaction, and markSaved() then makes the current rows the stored ones.
 * Edits go through setData, which refuses values the columns cannot hold and says why through
 * refused().
 */
#include "BillNumberRules.h"

#include "AccountTexts.h"

namespace kv::accounts {

QList<BillNumberRule> loadBillNumberRules(pg::Connection& set)
{
    const pg::Result rows = set.query(QStringLiteral(
        "SELECT aut_id, tabletitle, prex, lastid, is_prex, is_year, is_month, is_date, ilen FROM dit_billid ORDER BY aut_id"));
    QList<BillNumberRule> rules;
    for (int row = 0; row < rows.rowCount(); ++row)
        rules.append({rows.integer(row, u"aut_id"), rows.text(row, u"tabletitle"), rows.text(row, u"prex"),
                      rows.integer(row, u"lastid"), rows.boolean(row, u"is_prex"), rows.boolean(row, u"is_year"),
                      rows.boolean(row, u"is_month"), rows.boolean(row, u"is_date"), int(rows.integer(row, u"ilen"))});
    return rules;
}

void saveBillNumberRules(pg::Connection& set, const QList<BillNumberRule>& changed, const QList<qint64>& removed)
{
    // An exception from any execute leaves before commit(), so no part of the save is committed.
    pg::Transaction transaction(set);
    for (const BillNumberRule& rule : changed)
        set.execute(QStringLiteral("UPDATE dit_billid SET tabletitle = $2, prex = $3, lastid = $4, is_prex = $5, "
                                   "is_year = $6, is_month = $7, is_date = $8, ilen = $9 WHERE aut_id = $1"),
                    {rule.id, rule.title, rule.prefix, rule.lastNumber, rule.usePrefix, rule.year, rule.month, rule.day,
                     rule.length});
    for (const qint64 id : removed)
        set.execute(QStringLiteral("DELETE FROM dit_billid WHERE aut_id = $1"), {id});
    transaction.commit();
}

void BillNumberRulesModel::load(QList<BillNumberRule> rules)
{
    beginResetModel();
    m_rules = std::move(rules);
    // The stored copy starts equal, so nothing counts as changed right after a load.
    m_stored = m_rules;
    m_removed.clear();
    endResetModel();
}

void BillNumberRulesModel::removeRule(int row)
{
    if (row < 0 || row >= m_rules.size())
        return;
    beginRemoveRows({}, row, row);
    // The row goes from both lists at once so m_stored stays at the same indexes as m_rules; its
    // key is kept for the delete on save.
    m_removed.append(m_rules[row].id);
    m_rules.removeAt(row);
    m_stored.removeAt(row);
    endRemoveRows();
}

bool BillNumberRulesModel::hasChanges() const
{
    return !m_removed.isEmpty() || !changedRules().isEmpty();
}

QList<BillNumberRule> BillNumberRulesModel::changedRules() const
{
    QList<BillNumberRule> changed;
    for (qsizetype row = 0; row < m_rules.size(); ++row) {
        // The defaulted operator== compares every field, so switching Year on and off again leaves
        // the row equal and it is not saved.
        if (m_rules[row] != m_stored[row])
            changed.append(m_rules[row]);
    }
    return changed;
}

void BillNumberRulesModel::markSaved()
{
    m_stored = m_rules;
    m_removed.clear();
}

int BillNumberRulesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rules.size());
}

int BillNumberRulesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

bool BillNumberRulesModel::isSwitch(int column)
{
    return column == UsePrefix || column == Year || column == Month || column == Day;
}

bool& BillNumberRulesModel::switchOf(BillNumberRule& rule, int column)
{
    switch (column) {
    case UsePrefix: return rule.usePrefix;
    case Year: return rule.year;
    case Month: return rule.month;
    // Any column other than the first three switches gives the day; callers pass only columns that
    // isSwitch accepts.
    default: return rule.day;
    }
}

QVariant BillNumberRulesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // A copy, since switchOf needs a non-const rule and this method is const.
    BillNumberRule rule = m_rules[index.row()];
    const int column = index.column();
    if (isSwitch(column))
        return role == Qt::CheckStateRole ? QVariant(switchOf(rule, column) ? Qt::Checked : Qt::Unchecked) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (column) {
    case Title: return rule.title;
    case Prefix: return rule.prefix;
    case LastNumber: return rule.lastNumber;
    case Length: return rule.length;
    default: return {};
    }
}

bool BillNumberRulesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    BillNumberRule& rule = m_rules[index.row()];
    const int column = index.column();
    if (isSwitch(column)) {
        if (role != Qt::CheckStateRole)
            return false;
        // Only Qt::Checked sets the switch; any other state, partly checked included, clears it.
        switchOf(rule, column) = value.toInt() == Qt::Checked;
    } else if (role == Qt::EditRole) {
        if (const QString refused = refusal(column, value); !refused.isEmpty()) {
            emit this->refused(refused);
            return false;
        }
        bool ok = true;
        switch (column) {
        case Title: rule.title = value.toString(); break;
        case Prefix: rule.prefix = value.toString(); break;
        case LastNumber: rule.lastNumber = value.toLongLong(&ok); break;
        case Length: rule.length = value.toInt(&ok); break;
        default: return false;
        }
        if (!ok)
            return false;
    } else {
        return false;
    }
    emit dataChanged(index, index, {role});
    return true;
}

QString BillNumberRulesModel::refusal(int column, const QVariant& value) const
{
    const QString name = headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    // Texts are measured in QString characters against LongestText, 50.
    if (column == Title || column == Prefix)
        return value.toString().size() > LongestText ? texts::TextTooLong.arg(name).arg(LongestText) : QString();
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    // A value that is not a number is not refused here; setData's own conversion then fails and
    // the edit is not taken.
    if (!ok)
        return {};
    // For example, a length of 11 is over LongestCounter, 10, and is refused; a last number of
    // 2147483648 is over LargestLastNumber and is refused too.
    const qint64 largest = column == LastNumber ? LargestLastNumber : LongestCounter;
    if (number < 0)
        return texts::NumberNegative.arg(name);
    return number > largest ? texts::NumberTooLarge.arg(name).arg(largest) : QString();
}

Qt::ItemFlags BillNumberRulesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags base = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return base | (isSwitch(index.column()) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

QVariant BillNumberRulesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    const QString* headers[] = {&texts::TitleColumn, &texts::PrefixColumn, &texts::LastNumberColumn,
                                &texts::UsePrefixColumn, &texts::YearColumn, &texts::MonthColumn,
                                &texts::DayColumn, &texts::LengthColumn};
    // Sections outside the eight columns get no header.
    return section >= 0 && section < ColumnCount ? *headers[section] : QVariant();
}

} // namespace kv::accounts
