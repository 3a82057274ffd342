#include "db/Catalog.h"
#include "db/Database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace kv::db;

namespace {

class CatalogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db = std::make_unique<Database>(Database::open(m_dir.filePath(QStringLiteral("c.db")), OpenMode::Create));
        m_db->exec(uR"(
            CREATE TABLE B_Room(
                Aut_ID INTEGER PRIMARY KEY AUTOINCREMENT,
                R_Code VARCHAR(10) NOT NULL DEFAULT '',
                R_Price CURRENCY_REAL DEFAULT 0,
                isSys YESNO NOT NULL DEFAULT 0,
                R_Memo MEMO_TEXT);
            CREATE TABLE S_Pair(A LONG_INT, B VARCHAR(4), PRIMARY KEY(A, B));
            CREATE TABLE S_Plain(ID INTEGER PRIMARY KEY, Name VARCHAR(5));
            CREATE VIEW V_Room AS SELECT R_Code FROM B_Room;
            INSERT INTO B_Room(R_Code) VALUES('101');
        )");
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
};

} // namespace

TEST_F(CatalogTest, ReadsTablesWithTheirColumnsOnly)
{
    const Catalog& catalog = m_db->catalog();
    QStringList names;
    for (const CatalogTable* table : catalog.tables())
        names << table->name;
    // Views and SQLite's own tables (sqlite_sequence exists by now) are not tables of ours.
    EXPECT_EQ(names, (QStringList{QStringLiteral("B_Room"), QStringLiteral("S_Pair"), QStringLiteral("S_Plain")}));

    const CatalogTable* room = catalog.table(u"b_room");
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(room->columns.size(), 5);
    const CatalogColumn& id = room->columns.at(0);
    EXPECT_EQ(id.name, QStringLiteral("Aut_ID"));
    EXPECT_EQ(id.type.kind, JetKind::AutoNumber);
    EXPECT_TRUE(id.primaryKey);
    EXPECT_TRUE(id.autoIncrement);

    const CatalogColumn* code = catalog.column(u"B_ROOM", u"r_code");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->type, (ColumnType{JetKind::Text, 10}));
    EXPECT_TRUE(code->notNull);
    EXPECT_FALSE(code->primaryKey);
    EXPECT_EQ(code->defaultSql, QStringLiteral("''"));

    EXPECT_EQ(room->column(u"R_PRICE")->type.kind, JetKind::Currency);
    EXPECT_EQ(room->column(u"R_Price")->defaultSql, QStringLiteral("0"));
    EXPECT_EQ(room->column(u"isSys")->type.kind, JetKind::YesNo);
    EXPECT_TRUE(room->column(u"R_Memo")->defaultSql.isEmpty());
    EXPECT_FALSE(room->column(u"R_Memo")->notNull);

    EXPECT_EQ(catalog.table(u"V_Room"), nullptr);
    EXPECT_EQ(catalog.table(u"sqlite_sequence"), nullptr);
    EXPECT_EQ(catalog.column(u"B_Room", u"Missing"), nullptr);
    EXPECT_EQ(catalog.column(u"Missing", u"R_Code"), nullptr);
}

TEST_F(CatalogTest, OnlyAnAutoIncrementKeyIsAnAutoNumber)
{
    const Catalog& catalog = m_db->catalog();
    const QList<std::pair<QString, QString>> keys = {
        {QStringLiteral("S_Pair"), QStringLiteral("A")},
        {QStringLiteral("S_Pair"), QStringLiteral("B")},
        {QStringLiteral("S_Plain"), QStringLiteral("ID")},
    };
    for (const auto& [table, column] : keys) {
        const CatalogColumn* found = catalog.column(table, column);
        ASSERT_NE(found, nullptr);
        EXPECT_TRUE(found->primaryKey);
        EXPECT_FALSE(found->autoIncrement);
        EXPECT_NE(found->type.kind, JetKind::AutoNumber);
    }
    EXPECT_EQ(catalog.column(u"S_Plain", u"ID")->type.kind, JetKind::Long);
}

TEST_F(CatalogTest, IsReadAgainWhenAnotherConnectionChangesTheSchema)
{
    const Catalog& before = m_db->catalog();
    EXPECT_EQ(before.column(u"B_Room", u"R_Floor"), nullptr);
    EXPECT_EQ(before.table(u"B_Bed"), nullptr);

    Database other = Database::open(m_dir.filePath(QStringLiteral("c.db")));
    other.exec(u"ALTER TABLE B_Room ADD COLUMN R_Floor SHORT_INT; CREATE TABLE B_Bed(Aut_ID INTEGER PRIMARY KEY AUTOINCREMENT, "
               u"Opened DATETIME_REAL);");

    const Catalog& after = m_db->catalog();
    const CatalogColumn* floor = after.column(u"B_Room", u"R_Floor");
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(floor->type.kind, JetKind::Integer);
    ASSERT_NE(after.table(u"b_bed"), nullptr);
    EXPECT_EQ(after.column(u"B_Bed", u"Opened")->type.kind, JetKind::DateTime);

    m_db->exec(u"DROP TABLE B_Bed");
    EXPECT_EQ(m_db->catalog().table(u"B_Bed"), nullptr);
}

TEST(Catalog, TablesAddedByHandAreFoundWithoutRegardToCase)
{
    Catalog catalog;
    CatalogColumn useTime;
    useTime.name = QStringLiteral("UseTime");
    useTime.type = {JetKind::DateTime, 0};
    catalog.addTable({QStringLiteral("D_XFOrder"), {useTime}});
    EXPECT_NE(catalog.table(u"d_xforder"), nullptr);
    EXPECT_NE(catalog.column(u"D_XForder", u"Usetime"), nullptr);
    EXPECT_EQ(catalog.tables().size(), 1);
}
