#pragma once
// The bill-number rules of a set (Dit_BillID), as "编号管理" edits them: rows change and go, none
// are added. Held here without a screen; save() writes every change in one transaction.
#include "pg/Connection.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSet>

namespace kv::accounts {

struct BillNumberRule {
    qint64 id = 0;   // Aut_ID
    QString title;
    QString prefix;
    qint64 lastNumber = 0;
    bool usePrefix = false;
    bool year = false;
    bool month = false;
    bool day = false;
    int length = 0;
    bool operator==(const BillNumberRule&) const = default;
};

QList<BillNumberRule> loadBillNumberRules(pg::Connection& set);
// Updates the changed rows by their key and deletes the removed ones, all or nothing.
void saveBillNumberRules(pg::Connection& set, const QList<BillNumberRule>& changed, const QList<qint64>& removed);

// The grid's rows: text and number columns are edited in place, the switches are check boxes. A
// value its column cannot hold (a text past the column's width, a negative number, a last number
// past the column's integer, a length longer than such a number) is refused and said by refused().
class BillNumberRulesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Title, Prefix, LastNumber, UsePrefix, Year, Month, Day, Length, ColumnCount };
    static constexpr int LongestText = 50;
    static constexpr qint64 LargestLastNumber = 2147483647;
    static constexpr qint64 LongestCounter = 10;

    void load(QList<BillNumberRule> rules);
    void removeRule(int row);
    bool hasChanges() const;
    QList<BillNumberRule> changedRules() const;
    QList<qint64> removedIds() const { return m_removed; }
    // After a save: the rows as they stand are the stored ones.
    void markSaved();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // Why an edit was not taken, for the operator.
    void refused(const QString& message);

private:
    QString refusal(int column, const QVariant& value) const;
    static bool isSwitch(int column);
    static bool& switchOf(BillNumberRule& rule, int column);

    QList<BillNumberRule> m_rules;
    QList<BillNumberRule> m_stored;   // as loaded, by the same row
    QList<qint64> m_removed;
};

} // namespace kv::accounts
