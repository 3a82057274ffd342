/*
 * Supplies the branch-stock window with the size groups of B_GoodsType, the size column titles
 * built from those groups, the branch names of L_FD and the head office's stock search text.
 */
#include "transfer/core/BranchStock.h"

#include "transfer/core/StepSupport.h"

#include "db/Database.h"

namespace kv::server::transfer {

// concat skips NULL columns and ilike ignores letter case. The typed text sits between %
// wildcards, so any % or _ in it also acts as a wildcard.
const QString BranchStockSearchSql =
    QStringLiteral("select * from L_StoreGoodsSum where concat(G_ID, G_Name, G_BarCode, G_UnitRate) ilike "
                   "'%' || $1 || '%' order by L_ID, StoreID, G_ID");

QList<SizeGroup> sizeGroups(db::Database& branch)
{
    const QStringList names = numberedNames(QStringLiteral("S"), 15);
    // DISTINCT covers the size count and all names, so two groups with the same count but
    // different names both appear.
    const Rows rows = readBranch(branch, QStringLiteral("SELECT DISTINCT SLen, %1 FROM B_GoodsType WHERE SLen > 0 "
                                                        "ORDER BY SLen")
                                             .arg(names.join(u',')));
    QList<SizeGroup> groups;
    for (int row = 0; row < rows.count(); ++row) {
        SizeGroup group{int(rows.value(row, QStringLiteral("SLen")).toLongLong()), {}};
        for (const QString& name : names)
            group.names.append(rows.text(row, name));
        groups.append(group);
    }
    return groups;
}

QStringList sizeTitles(const QList<SizeGroup>& groups)
{
    // The title count is the largest size count, capped at 15. For example, groups of 4 and 6
    // sizes give 6 titles.
    int count = 0;
    for (const SizeGroup& group : groups)
        count = std::max(count, std::min(group.sizes, 15));
    QStringList titles(count);
    for (qsizetype g = 0; g < groups.size(); ++g) {
        for (int size = 0; size < count; ++size) {
            // A group with fewer names gives an empty value, shown as "-". For example, with names
            // S,M and 36,37,38, the third title is "-|38".
            QString part = groups[g].names.value(size);
            if (part.isEmpty())
                part = QStringLiteral("-");
            titles[size] = g == 0 ? part : titles[size] + u'|' + part;
        }
    }
    return titles;
}

QStringList branchNames(db::Database& branch)
{
    // rowid keeps the rows in the order they were inserted into L_FD.
    return branchKeys(branch, QStringLiteral("SELECT L_Name FROM L_FD ORDER BY rowid"));
}

} // namespace kv::server::transfer
