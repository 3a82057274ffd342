#include "SchemaTestSupport.h"

#include "db/Catalog.h"
#include "schema/CompanySchema.h"

using namespace kv;
using namespace kv::db;
using namespace kv::schema;
using kv::test::CompanyDatabaseTest;
using kv::test::scalar;

namespace {

struct ColumnCase {
    const char* table;
    const char* column;
    JetKind kind;
    int width = 0;
};

// The columns other parts of the system rely on most: money, dates, booleans, keys, and the
// columns declared wider than their first design because longer values are copied into them.
const ColumnCase kColumnCases[] = {
    {"P_VIP", "Aut_ID", JetKind::AutoNumber},         {"P_VIP", "VIPMoney", JetKind::Currency},
    {"P_VIP", "VIPNoRecord", JetKind::Currency},      {"P_VIP", "EndDate", JetKind::DateTime},
    {"P_VIP", "isXQ", JetKind::YesNo},                {"P_VIP", "P_VIP", JetKind::Text, 50},
    {"P_VIP", "VIPPWD", JetKind::Text, 255},          {"B_Goods", "AG_ID", JetKind::AutoNumber},
    {"B_Goods", "S_Price", JetKind::Currency},        {"B_Goods", "UseTime", JetKind::Long},
    {"B_Goods", "isStore", JetKind::YesNo},           {"B_Goods", "img1", JetKind::Binary},
    {"B_XFRoom", "RTime", JetKind::Currency},         {"B_XFRoom", "RStatus", JetKind::Long},
    {"D_XFMaster", "GType", JetKind::Long},           {"D_XFMaster", "RTime", JetKind::Long},
    {"D_XFMaster", "isFinish", JetKind::YesNo},       {"D_XFMaster", "OpenDate", JetKind::DateTime},
    {"D_XFMaster", "GTotal", JetKind::Currency},      {"D_XFMaster", "OpenUser", JetKind::Text, 50},
    {"D_XFMaster", "CTel", JetKind::Text, 110},       {"D_XFMasterRoom", "GWay", JetKind::Text, 10},
    {"D_XFDetail", "Amount", JetKind::Currency},      {"D_XFDetail", "TotalTime", JetKind::Long},
    {"D_XFDetail", "BeginDate", JetKind::DateTime},   {"D_XFDetail", "isCal", JetKind::YesNo},
    {"D_XFDetail", "G_Name", JetKind::Text, 110},     {"D_XFDetail", "EID", JetKind::Text, 50},
    {"D_XFOrder", "OOTime", JetKind::DateTime},       {"D_XFOrder", "ORooms", JetKind::Memo},
    {"D_XFLog", "HappenTime", JetKind::DateTime},     {"D_XFLog", "HLOG", JetKind::Memo},
    {"D_PosBC", "uAut_ID", JetKind::Text, 50},        {"D_PosBC", "isJB", JetKind::YesNo},
    {"D_YW", "UseTime", JetKind::Text, 50},           {"D_YWStore", "KID", JetKind::Long},
    {"P_VIPMoney", "PYID", JetKind::Text, 50},        {"P_VIPResumeVIP", "Aut_ID", JetKind::AutoNumber},
    {"B_User", "U_PWD", JetKind::Text, 255},          {"B_User", "isSys", JetKind::YesNo},
    {"B_AccountInf", "Remark", JetKind::Memo},        {"S_Rep", "iTag", JetKind::Text, 20},
    {"S_Rep", "SQL0", JetKind::Memo},                 {"S_Rep", "FDField", JetKind::Text, 50},
    {"S_Sys", "IIT", JetKind::Long},                  {"S_GathType", "GType", JetKind::Long},
    {"dit_Grid", "D_ID", JetKind::AutoNumber},        {"dit_Grid", "isSys", JetKind::YesNo},
};

} // namespace

TEST_F(CompanyDatabaseTest, CreatesEveryTableWithTheDeclaredColumnsInOrder)
{
    Database database = createAndOpen();
    const Catalog& catalog = database.catalog();
    ASSERT_EQ(companyTables().size(), 37);
    // The file holds our tables only (plus SQLite's own sequence table, which the catalog skips).
    EXPECT_EQ(catalog.tables().size(), companyTables().size());
    for (const Table& table : companyTables()) {
        SCOPED_TRACE(table.name.toStdString());
        const CatalogTable* stored = catalog.table(table.name);
        ASSERT_NE(stored, nullptr);
        QStringList storedNames;
        for (const CatalogColumn& column : stored->columns)
            storedNames << column.name;
        EXPECT_EQ(storedNames, table.columnNames());
    }
}

TEST_F(CompanyDatabaseTest, ColumnsOthersRelyOnHaveTheirKindAndWidth)
{
    Database database = createAndOpen();
    const Catalog& catalog = database.catalog();
    const Catalog declared = catalogOf(companyTables());
    for (const ColumnCase& expected : kColumnCases) {
        SCOPED_TRACE(std::string(expected.table) + "." + expected.column);
        const CatalogColumn* stored = catalog.column(QString::fromLatin1(expected.table), QString::fromLatin1(expected.column));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->type, (ColumnType{expected.kind, expected.width}));
        EXPECT_EQ(stored->autoIncrement, expected.kind == JetKind::AutoNumber);
        // The metadata generated from the source says the same as the file.
        const CatalogColumn* fromSource = declared.column(QString::fromLatin1(expected.table), QString::fromLatin1(expected.column));
        ASSERT_NE(fromSource, nullptr);
        EXPECT_EQ(fromSource->type, stored->type);
        EXPECT_EQ(fromSource->notNull, stored->notNull);
        EXPECT_EQ(fromSource->defaultSql, stored->defaultSql);
    }
}

TEST_F(CompanyDatabaseTest, BillHeadersAndRoomRowsUnionColumnByColumn)
{
    Database database = createAndOpen();
    const CatalogTable* master = database.catalog().table(u"D_XFMaster");
    const CatalogTable* rooms = database.catalog().table(u"D_XFMasterRoom");
    ASSERT_TRUE(master && rooms);
    ASSERT_EQ(master->columns.size(), 47);
    ASSERT_EQ(rooms->columns.size(), master->columns.size());
    for (qsizetype i = 0; i < master->columns.size(); ++i) {
        EXPECT_EQ(rooms->columns[i].name, master->columns[i].name) << i;
        EXPECT_EQ(rooms->columns[i].type.kind, master->columns[i].type.kind) << i;
    }
    database.exec(u"INSERT INTO D_XFMaster (BNo, GType) VALUES ('B1', 0);"
                  u"INSERT INTO D_XFMasterRoom (BNo, GType, GWay) VALUES ('B1', 2, '现金');");
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM (SELECT * FROM D_XFMaster UNION SELECT * FROM D_XFMasterRoom "
                               "WHERE GType>=0)")
                  .toInt(),
              2);
}

TEST_F(CompanyDatabaseTest, ColumnsLeftOutOfAnInsertTakeJetsDefaults)
{
    Database database = createAndOpen();
    // A bill is born open; a room is born free; a boolean nobody set reads false, also when a
    // writer sets it to NULL explicitly.
    database.exec(u"INSERT INTO D_XFMaster (BNo) VALUES ('B1');"
                  u"INSERT INTO B_XFRoom (R_ID) VALUES ('A01');"
                  u"INSERT INTO D_XFDetail (BNo, isCal) VALUES ('B1', NULL);");
    EXPECT_EQ(scalar(database, "SELECT GType FROM D_XFMaster").toInt(), -1);
    EXPECT_EQ(scalar(database, "SELECT isFinish FROM D_XFMaster").toInt(), 0);
    EXPECT_EQ(scalar(database, "SELECT RStatus FROM B_XFRoom").toInt(), 0);
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM D_XFDetail WHERE isCal=0 AND isStore=0 AND isCH=0").toInt(), 1);
    database.exec(u"UPDATE D_XFDetail SET isCal=NULL");
    EXPECT_EQ(scalar(database, "SELECT isCal FROM D_XFDetail").toInt(), 0);
}

TEST_F(CompanyDatabaseTest, TextComparesWithoutRegardToCase)
{
    Database database = createAndOpen();
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM S_Dit WHERE FieldName='jftype'").toInt(), 2);
    EXPECT_EQ(scalar(database, "SELECT count(*) FROM B_User WHERE U_ID='00'").toInt(), 1);
}

TEST_F(CompanyDatabaseTest, OperatorCodesAreUniqueWithoutRegardToCase)
{
    Database database = createAndOpen();
    database.exec(u"INSERT INTO B_User (U_ID, U_Name) VALUES ('ab', 'one')");
    try {
        database.exec(u"INSERT INTO B_User (U_ID, U_Name) VALUES ('AB', 'two')");
        FAIL() << "a second operator with the same code was stored";
    } catch (const DbError& error) {
        EXPECT_TRUE(error.isConstraint()) << error.message().toStdString();
    }
}
