/*
 * Defines the tables of the account-set catalogue and of the set template, and turns them into
 * PostgreSQL statements. pgSchemaStatements makes the tables and indexes, and the template adds
 * four routines built here as text. The table lists are built once in function statics.
 * accountSetTables' order is used both for the clear-copy routine's deletes and for the repair
 * list written into the branding database's UpGradeTable.
 */
#include "schema/AccountSetSchema.h"

#include "db/Database.h"
#include "schema/LocalDatabases.h"
#include "schema/PgDdl.h"

namespace kv::schema {

namespace {

// Widths passed to text() for code and name columns.
constexpr int CodeWidth = 50;
constexpr int NameWidth = 100;

QList<Column> rightsColumns()
{
    QList<Column> columns;
    // Fourteen yes/no columns, followed by two long integers, make sixteen rights columns.
    for (const char* name : {"R_Brower", "R_Add", "R_Edit", "R_Save", "R_Delete", "R_Print", "R_EditPrint",
                             "R_Execute", "R_Query", "R_Out", "R_ShenHe", "R_FShen", "R_Cred", "R_Red"})
        columns << yesNo(QString::fromLatin1(name));
    columns << longInt(QStringLiteral("R_Other")) << longInt(QStringLiteral("R_Type"));
    return columns;
}

QList<Column> sizeColumns(const char* prefix)
{
    QList<Column> columns;
    // The prefix is followed by 1 to 15: "S" gives S1 … S15. fn_after sums s1 … s15, so both
    // counts must stay 15.
    for (int size = 1; size <= 15; ++size)
        columns << currency(QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(size));
    return columns;
}

// The goods snapshot the stock rows and the goods share (without the price, named differently).
QList<Column> goodsColumns()
{
    return {text("G_ID", CodeWidth),      text("G_BarCode", CodeWidth), text("G_Name", NameWidth),
            text("G_Unit", 10),           currency("G_UnitRate"),       text("TypeID", CodeWidth),
            text("CClass", CodeWidth),    text("Mertic", CodeWidth),    text("MMark", CodeWidth),
            text("Season", CodeWidth),    text("V_ID", CodeWidth),      text("S_ID", CodeWidth),
            text("G_PArea", NameWidth),   text("G_Manufacturer", NameWidth)};
}

Table setUsers()
{
    // The password is stored scrambled with the site key.
    return {QStringLiteral("B_User"),
            {autoNumber(), text("U_ID", 20), text("UserName", CodeWidth), text("Pwd", 255), yesNo("is_Admin"),
             longInt("U_Group")},
            {index({"U_ID"})}};
}

Table setRights()
{
    return {QStringLiteral("B_UserModelRight"),
            QList<Column>{autoNumber(), text("User_ID", 20), longInt("iNode")} + rightsColumns(),
            {index({"User_ID", "iNode"})}};
}

Table setStock()
{
    QList<Column> columns{autoNumber(), text("StoreID", CodeWidth)};
    const QList<Column> goods = goodsColumns();
    // The column order is id, StoreID, G_ID, CColor, S_Sum, S1–S15, the goods columns from
    // G_BarCode on, and then Price.
    columns << goods.first() << text("CColor", CodeWidth) << currency("S_Sum") << sizeColumns("S") << goods.mid(1)
            << currency("Price");
    return {QStringLiteral("S_StoreGoodsSum"), columns, {index({"StoreID", "G_ID", "CColor"})}};
}

Table setGoods()
{
    // The id comes first, then the shared goods columns, then G_Price.
    return {QStringLiteral("B_Goods"), QList<Column>{autoNumber()} + goodsColumns() + QList<Column>{currency("G_Price")},
            {index({"G_ID"})}};
}

Table setNumberRules()
{
    return {QStringLiteral("Dit_BillID"),
            {autoNumber(), text("TableTitle", CodeWidth), text("Prex", CodeWidth), longInt("LastID"), yesNo("is_Prex"),
             yesNo("is_Year"), yesNo("is_Month"), yesNo("is_Date"), longInt("iLen")},
            {}};
}

Table catalogueAccounts()
{
    // A database name holds at most 63 bytes.
    return {QStringLiteral("Account"),
            {autoNumber("A_ID"), text("A_Name", CodeWidth), text("Company", NameWidth), text("DBName", 63), yesNo("is_Pos")},
            {uniqueIndex({"DBName"})}};
}

QString quotedText(const QString& text)
{
    QString quoted = text;
    // Each single quote is doubled for an SQL literal: O'Neil becomes 'O''Neil'.
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

// The number rules of a new set: one per document kind, year, month and day in the number.
QString createDefaultsRoutine()
{
    QStringList rows;
    for (const DocumentKind& kind : documentKinds())
        rows << QStringLiteral("(%1, %2, 0, 1, 1, 1, 1, 4)").arg(quotedText(kind.title), quotedText(kind.prefix));
    return QStringLiteral("CREATE PROCEDURE mp_createdefalut() LANGUAGE plpgsql AS $$\nBEGIN\n"
                          "  INSERT INTO dit_billid (tabletitle, prex, lastid, is_prex, is_year, is_month, is_date, ilen)"
                          " VALUES\n    %1;\nEND\n$$")
        .arg(rows.join(QStringLiteral(",\n    ")));
}

// 1 empties the stock; 0 also the goods. Users, rights and number rules stay.
QString clearRoutine()
{
    return QStringLiteral(
        "CREATE PROCEDURE mp_clearaccount(p_kind integer) LANGUAGE plpgsql AS $$\nBEGIN\n"
        "  IF p_kind IS NULL OR p_kind NOT IN (0, 1) THEN\n"
        "    RAISE EXCEPTION 'mp_clearaccount takes 0 or 1, not %', p_kind;\n  END IF;\n"
        "  DELETE FROM s_storegoodssum;\n"
        "  IF p_kind = 0 THEN\n    DELETE FROM b_goods;\n  END IF;\nEND\n$$");
}

// Empties every table of a fresh copy before a repair fills it.
QString clearCopyRoutine(const QList<Table>& tables)
{
    QStringList deletes;
    for (const Table& table : tables)
        deletes << QStringLiteral("  DELETE FROM %1;").arg(table.name.toLower());
    return QStringLiteral("CREATE PROCEDURE mp_clearaccount1(p_kind integer) LANGUAGE plpgsql AS $$\nBEGIN\n"
                          "  IF p_kind IS NULL OR p_kind <> 0 THEN\n"
                          "    RAISE EXCEPTION 'mp_clearaccount1 takes 0, not %', p_kind;\n  END IF;\n%1\nEND\n$$")
        .arg(deletes.join(u'\n'));
}

// The stock per store, goods and colour. A set keeps its stock as sums without dates, so the
// period does not narrow them.
QString stockAfterFunction()
{
    QStringList sizes;
    QStringList sums;
    for (int size = 1; size <= 15; ++size) {
        // Fifteen output columns, fs1 … fs15, paired with sum(s1) … sum(s15).
        sizes << QStringLiteral("fs%1 numeric").arg(size);
        sums << QStringLiteral("sum(s%1)").arg(size);
    }
    return QStringLiteral("CREATE FUNCTION fn_after(p_start date, p_end date)\n"
                          "RETURNS TABLE (storeid varchar, g_id varchar, ccolor varchar, famount numeric, %1)\n"
                          "LANGUAGE sql STABLE AS $$\n"
                          "  SELECT storeid, g_id, ccolor, sum(s_sum), %2 FROM s_storegoodssum\n"
                          "  GROUP BY storeid, g_id, ccolor\n$$")
        .arg(sizes.join(QStringLiteral(", ")), sums.join(QStringLiteral(", ")));
}

} // namespace

const QList<Table>& accountCatalogueTables()
{
    // Built on the first call; the reference stays valid for the rest of the program.
    static const QList<Table> tables = {catalogueAccounts()};
    return tables;
}

const QList<Table>& accountSetTables()
{
    // This order is the repair order, numbered 1 (B_User) to 5 (Dit_BillID) in the repair list.
    static const QList<Table> tables = {setUsers(), setRights(), setStock(), setGoods(), setNumberRules()};
    return tables;
}

QStringList accountCatalogueStatements()
{
    return pgSchemaStatements(accountCatalogueTables());
}

QStringList accountSetTemplateStatements()
{
    return pgSchemaStatements(accountSetTables())
           << createDefaultsRoutine() << clearRoutine() << clearCopyRoutine(accountSetTables()) << stockAfterFunction();
}

bool fillAccountSetRepairList(db::Database& branding)
{
    db::Statement count = branding.prepare(u"SELECT count(*) FROM UpGradeTable");
    // Any existing row means the list is already filled, so it is left untouched and false is
    // returned. A count step that yields no row is treated as empty.
    if (count.step() && count.value(0).toLongLong() > 0)
        return false;
    // All five rows are committed together, only after every insert has run.
    db::Transaction transaction(branding);
    db::Statement insert = branding.prepare(u"INSERT INTO UpGradeTable (Name, ordernum) VALUES (?1, ?2)");
    int order = 0;
    for (const Table& table : accountSetTables()) {
        insert.bindAll({table.name, ++order});
        insert.execute();
    }
    transaction.commit();
    return true;
}

} // namespace kv::schema
