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

// A bill line: its key Aut_ID, the quantity, a note and the minutes the board writes.
TablePlan billLine(bool keyInDelta)
{
    TablePlan plan;
    plan.table = QStringLiteral("TCDDetail");
    plan.columns = {bound(0, "Aut_ID", true), bound(1, "Quantity"), bound(2, "Note", false, ValueKind::Long),
                    bound(3, "Minutes")};
    if (keyInDelta)
        plan.keys = {plan.columns[0]};
    plan.allValues = {plan.columns[0], plan.columns[1], plan.columns[3]};
    return plan;
}

RowChange change(ChangeKind kind, QList<bool> assigned)
{
    return RowChange{kind, QVariantList(4), QVariantList(4), std::move(assigned), {}};
}

QStringList names(const QList<BoundColumn>& columns)
{
    QStringList found;
    for (const BoundColumn& column : columns)
        found << column.column.name;
    return found;
}

} // namespace

TEST(LocatingColumns, FollowTheKeyAndWhatTheChangeWrites)
{
    const struct {
        const char* name;
        bool keyInDelta;
        ChangeKind kind;
        QList<bool> assigned;
        RowLocation location;
        QStringList expected;
    } cases[] = {
        {"a modify: the key and the columns it writes, so others' changes to the rest stay", true, ChangeKind::Modify,
         {false, true, true, false}, RowLocation::KeyAndWrittenColumns, {"Aut_ID", "Quantity", "Note"}},
        {"a modify writing the key names it once", true, ChangeKind::Modify, {true, false, false, true},
         RowLocation::KeyAndWrittenColumns, {"Aut_ID", "Minutes"}},
        {"a delete: the key alone", true, ChangeKind::Delete, {false, false, false, false},
         RowLocation::KeyAndWrittenColumns, {"Aut_ID"}},
        {"the bill provider: the key alone, whatever the modify writes", true, ChangeKind::Modify,
         {false, true, true, true}, RowLocation::Key, {"Aut_ID"}},
        {"without the key: every value but long texts", false, ChangeKind::Modify, {false, true, false, false},
         RowLocation::KeyAndWrittenColumns, {"Aut_ID", "Quantity", "Minutes"}},
        {"without the key a delete too", false, ChangeKind::Delete, {false, false, false, false},
         RowLocation::KeyAndWrittenColumns, {"Aut_ID", "Quantity", "Minutes"}},
        {"without the key the bill provider finds nothing", false, ChangeKind::Modify, {false, true, false, false},
         RowLocation::Key, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(names(locatingColumns(billLine(test.keyInDelta), change(test.kind, test.assigned), test.location)),
                  test.expected);
    }
}
