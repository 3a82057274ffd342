#pragma once
// What the branch-stock window (TFrmFDStore) shows: every branch's stock as the head office holds
// it, found by a text in the goods' code, name, bar code or article number, its size columns
// titled by the branch's size groups, and the branches of the branch's own L_FD for the tree.
#include <QList>
#include <QString>
#include <QStringList>

namespace kv::db {
class Database;
}

namespace kv::server::transfer {

// A size group of B_GoodsType: how many sizes it has and their names (S1-S15, NULL as empty).
struct SizeGroup {
    int sizes = 0;
    QStringList names;
};

// The groups with sizes, ordered by their number of sizes; each distinct group once.
QList<SizeGroup> sizeGroups(db::Database& branch);
// The titles of S1 ... Sn, n the most sizes of a group: one line per group, joined by "|", an
// empty name shown as "-". Empty without groups.
QStringList sizeTitles(const QList<SizeGroup>& groups);

// The names of the branch's L_FD rows, in their order.
QStringList branchNames(db::Database& branch);

// The head office's search: $1 is the text the user typed, found anywhere in code, name, bar
// code or article number, letter case aside; a column without value counts as empty.
extern const QString BranchStockSearchSql;

} // namespace kv::server::transfer
