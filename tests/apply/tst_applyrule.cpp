// The rule that finds a changed row again, the same on SQLite and PostgreSQL: which fields'
// original values must still be stored for a modify or a delete to find its row.
#include "apply/ApplyRule.h"

#include <gtest/gtest.h>

using namespace kv::server;
using kv::remote::ChangeKind;
using kv::remote::RowChange;

namespace {

BoundColumn bound(int field, const char* name, bool key = false, ValueKind kind = ValueKind::Plain)
{
    return {field, {QString::fromLatin1(name), QString::fromLatin1(name), kind, key, false}};
}

// A bill line: its key Aut_ID, the quantity, a note, the minutes the board writes and the bill
// number that says whose line it is.
TablePlan billLine(bool keyInDelta)
{
    TablePlan plan;
    plan.table = QStringLiteral("D_XFDetail");
    plan.columns = {bound(0, "Aut_ID", true), bound(1, "Quantity"), bound(2, "Note", false, ValueKind::Long),
                    bound(3, "Minutes"), bound(4, "BNo")};
    if (keyInDelta)
        plan.keys = {plan.columns[0]};
    plan.allValues = {plan.columns[0], plan.columns[1], plan.columns[3], plan.columns[4]};
    plan.owners = ownerColumnsOf(plan, {{QStringLiteral("d_xfdetail"), {QStringLiteral("bno")}}});
    return plan;
}

RowChange change(ChangeKind kind, QList<bool> assigned)
{
    return RowChange{kind, QVariantList(5), QVariantList(5), std::move(assigned), {}};
}

QStringList names(const QList<BoundColumn>& columns)
{
    QStringList found;
    for (const BoundColumn& column : columns)
        found << column.column.name;
    return found;
}

} // namespace

TEST(LocatingColumns, FollowTheKeyTheOwnerAndWhatTheChangeWrites)
{
    const struct {
        const char* name;
        bool keyInDelta;
        ChangeKind kind;
        QList<bool> assigned;
        QStringList expected;
    } cases[] = {
        {"a modify: the key, the owner and the columns it writes, so others' changes to the rest stay", true,
         ChangeKind::Modify, {false, true, true, false, false}, {"Aut_ID", "BNo", "Quantity", "Note"}},
        {"a modify writing the key and the owner names each once", true, ChangeKind::Modify,
         {true, false, false, true, true}, {"Aut_ID", "BNo", "Minutes"}},
        {"a delete: the key and the owner", true, ChangeKind::Delete, {false, false, false, false, false},
         {"Aut_ID", "BNo"}},
        {"without the key: every value but long texts", false, ChangeKind::Modify, {false, true, false, false, false},
         {"Aut_ID", "Quantity", "Minutes", "BNo"}},
        {"without the key a delete too", false, ChangeKind::Delete, {false, false, false, false, false},
         {"Aut_ID", "Quantity", "Minutes", "BNo"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(names(locatingColumns(billLine(test.keyInDelta), change(test.kind, test.assigned))), test.expected);
    }
}

TEST(LocatingColumns, OwnersAreThoseDeclaredForTheTable)
{
    TablePlan other = billLine(true);
    other.table = QStringLiteral("D_XFLog");
    EXPECT_TRUE(ownerColumnsOf(other, {{QStringLiteral("d_xfdetail"), {QStringLiteral("BNo")}}}).isEmpty());
    EXPECT_EQ(names(ownerColumnsOf(billLine(true), {{QStringLiteral("d_xfdetail"), {QStringLiteral("BNo"), QStringLiteral("R_ID")}}})),
              QStringList{"BNo"});
}
