#include "db/Database.h"
#include "db/JetKind.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv::db;

namespace {

struct DeclaredCase {
    ColumnType type;
    const char* declared;
};

const QList<DeclaredCase>& declaredCases()
{
    static const QList<DeclaredCase> cases = {
        {{JetKind::AutoNumber, 0}, "INTEGER"},     {{JetKind::Byte, 0}, "BYTE_INT"},
        {{JetKind::Integer, 0}, "SHORT_INT"},      {{JetKind::Long, 0}, "LONG_INT"},
        {{JetKind::Single, 0}, "SINGLE_REAL"},     {{JetKind::Double, 0}, "DOUBLE_REAL"},
        {{JetKind::Currency, 0}, "CURRENCY_REAL"}, {{JetKind::DateTime, 0}, "DATETIME_REAL"},
        {{JetKind::YesNo, 0}, "YESNO"},            {{JetKind::Binary, 0}, "OLE_BLOB"},
        {{JetKind::Text, 50}, "VARCHAR(50)"},      {{JetKind::Text, 0}, "VARCHAR"},
        {{JetKind::Memo, 0}, "MEMO_TEXT"},
    };
    return cases;
}

} // namespace

TEST(JetKind, EveryKindHasADeclaredTypeThatReadsBack)
{
    for (const DeclaredCase& c : declaredCases()) {
        const bool isKey = c.type.kind == JetKind::AutoNumber;
        EXPECT_EQ(declaredType(c.type), QLatin1String(c.declared)) << c.declared;
        EXPECT_EQ(columnTypeFromDeclared(QString::fromLatin1(c.declared), isKey), c.type) << c.declared;
    }
    EXPECT_EQ(declaredType({JetKind::Unknown, 0}), QString());
}

TEST(JetKind, ReadsJetWordsAndLooseSpellings)
{
    const QList<std::pair<const char*, ColumnType>> cases = {
        {"COUNTER", {JetKind::AutoNumber, 0}}, {"LONG", {JetKind::Long, 0}},
        {"INTEGER", {JetKind::Long, 0}},       {"CURRENCY", {JetKind::Currency, 0}},
        {"DOUBLE", {JetKind::Double, 0}},      {"DATETIME", {JetKind::DateTime, 0}},
        {"MEMO", {JetKind::Memo, 0}},          {"TEXT", {JetKind::Memo, 0}},
        {"varchar ( 20 )", {JetKind::Text, 20}}, {"  currency_real ", {JetKind::Currency, 0}},
        // Not ours: no kind rather than a guess.
        {"", {}}, {"NUMERIC", {}}, {"BLOB", {}}, {"VARCHAR(0)", {}}, {"VARCHAR(x)", {}},
        {"VARCHAR(20", {}}, {"NVARCHAR(20)", {}}, {"DATETIME_REAL_X", {}},
    };
    for (const auto& [declared, expected] : cases)
        EXPECT_EQ(columnTypeFromDeclared(QString::fromLatin1(declared)), expected) << declared;
}

TEST(JetKind, PredicatesGroupTheKinds)
{
    struct Row {
        JetKind kind;
        bool integer;
        bool numeric;
        bool text;
    };
    const QList<Row> rows = {
        {JetKind::Unknown, false, false, false},  {JetKind::AutoNumber, true, true, false},
        {JetKind::Byte, true, true, false},       {JetKind::Integer, true, true, false},
        {JetKind::Long, true, true, false},       {JetKind::Single, false, true, false},
        {JetKind::Double, false, true, false},    {JetKind::Currency, false, true, false},
        {JetKind::DateTime, false, false, false}, {JetKind::YesNo, false, false, false},
        {JetKind::Text, false, false, true},      {JetKind::Memo, false, false, true},
        {JetKind::Binary, false, false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(isIntegerKind(row.kind), row.integer) << int(row.kind);
        EXPECT_EQ(isNumericKind(row.kind), row.numeric) << int(row.kind);
        EXPECT_EQ(isTextKind(row.kind), row.text) << int(row.kind);
    }
}

// The declared types choose SQLite's affinity: a wrong word would turn 100.0 into the integer 100
// (and make 100/8 = 12) or a stored number into text.
TEST(JetKind, DeclaredTypesGiveTheStorageClassOfTheKind)
{
    QTemporaryDir dir;
    Database db = Database::open(dir.filePath(QStringLiteral("affinity.db")), OpenMode::Create);
    struct Row {
        ColumnType type;
        const char* written;
        const char* storedAs;
    };
    const QList<Row> rows = {
        {{JetKind::Byte, 0}, "7.0", "integer"},      {{JetKind::Integer, 0}, "7.0", "integer"},
        {{JetKind::Long, 0}, "'7'", "integer"},      {{JetKind::Single, 0}, "100", "real"},
        {{JetKind::Double, 0}, "100.0", "real"},     {{JetKind::Currency, 0}, "100.0", "real"},
        {{JetKind::DateTime, 0}, "45413", "real"},   {{JetKind::YesNo, 0}, "1", "integer"},
        {{JetKind::Text, 10}, "12", "text"},         {{JetKind::Memo, 0}, "12", "text"},
        {{JetKind::Binary, 0}, "x'01'", "blob"},
    };
    for (const Row& row : rows) {
        const QString declared = declaredType(row.type);
        db.exec(QStringLiteral("DROP TABLE IF EXISTS T; CREATE TABLE T(v %1); INSERT INTO T VALUES(%2);")
                    .arg(declared, QLatin1String(row.written)));
        Statement select = db.prepare(u"SELECT typeof(v) FROM T");
        ASSERT_TRUE(select.step());
        EXPECT_EQ(select.value(0).toString(), QLatin1String(row.storedAs)) << qPrintable(declared);
    }
}
