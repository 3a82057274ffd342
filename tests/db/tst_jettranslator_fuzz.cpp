/*
 * Fuzzes the Jet translator with statements drawn from random tokens and with randomly edited real
 * client statements, using a fixed seed so every run sees the same inputs. Each input must either
 * translate or throw JetSyntaxError; any other std::exception fails the test. Every piece of SQL a
 * translation yields, including the crosstab and make-table parts, is then prepared on a small
 * database. Errors SQLite raises for unknown tables or columns are ignored, since only P_VIP and
 * D_XFOrder exist.
 */
#include "db/Database.h"
#include "db/JetSqlOperators.h"
#include "db/JetTranslator.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace kv::db;

namespace {

// Statements of the client windows, the seeds of the mutations.
const char* const kStatements[] = {
    "select * from D_XFOrder where EFD='A' and OType=0 and isAuto=true and (ODTime+OOTime-30/1440)<='2024-05-01 10:00:00'",
    "insert into B_UserRight(UserAut_ID,M_ID,isSys,isUse) select Aut_ID,M_ID,isSys,isUse from (select U.Aut_ID,M.M_ID,"
    "u.isSys,u.isSys as isUse from B_User u,S_Model M) Tmp where Aut_ID & M_ID not in (select UserAut_ID & M_ID from "
    "B_UserRight) order by U.Aut_ID,M_ID",
    "Select * from (Select Aut_ID,BNo,OpenDate from D_XFMaster where GType>=0  union  Select Aut_ID,BNo,OpenDate from "
    "D_XFMasterRoom where GType>=0) M where OPenDate between #2024-05-01# and #2024-05-31 23:59:59#",
    "select top 1 * from S_Sys order by Aut_ID",
    "Select * from MSysObjects where Type=1 and flags=0 and Name='P_VIP'",
    "Update D_XFDetail set disCount=0.9,Total=YPrice*Amount*0.9 where BNo='B1' and isCH=false",
    "Delete * From D_XFLog where HappenTime<'2024-01-01'",
    "Insert Into D_XFLog(R_ID,BNo,HappenTime,HLOG,Operator) values ('R1','B1','2024-05-01 10:00:00','x & y \"#\"','Li')",
    "select D.BNo, G.GTName from ((D_XFMaster D inner join S_GathType G on D.GType=G.GType) left join B_XFRoom R on "
    "R.BNo=D.BNo) where [D].[EFD] like '%A%' and not D.BNo is null group by D.BNo, G.GTName having count(*)>0",
    "select IIf(VIPMoney>10,\"rich\",'poor'), 7 \\ 2 Mod 3, -VIPRecord / 8, Left(P_VIP, 2) & Null from P_VIP where "
    "exists (select * from B_User where U_ID=P_VIP) and EndDate in ('2024-05-01', #2024-05-02#)",
    "TRANSFORM Sum(VIPMoney) AS S SELECT P_VIP, First(EndDate) FROM P_VIP WHERE VIPRecord Xor 3 GROUP BY P_VIP "
    "ORDER BY P_VIP DESC PIVOT Year(EndDate) IN (2024, '2025', Null)",
    "update P_VIP V inner join D_XFOrder O on V.VIPRecord = O.OType set V.VIPMoney = StDev(O.OType) where not O.isAuto",
    "delete distinctrow V.* from P_VIP V left join D_XFOrder O on V.Aut_ID = O.Aut_ID where O.EFD Is Null",
    "select distinctrow top 10 percent V.P_VIP into Made from P_VIP V, D_XFOrder O where 12 And O.OType Imp 1",
};

// Words and symbols from which random statements are drawn.
const char* const kTokens[] = {
    "select", "distinct", "distinctrow", "top", "5", "(", ")", "*", "from", "where", "and", "or", "not",
    "union", "all", "order", "by", "desc", "group", "having", "inner", "left", "right", "join", "on",
    "insert", "into", "values", "update", "set", "delete", "in", "is", "null", "like", "between", "exists",
    "as", "true", "false", "mod", ",", ".", ";", "=", "<>", "<", "<=", ">", ">=", "+", "-", "/", "\\",
    "&", "?", "'2024-05-01'", "'a''b'", "\"x\"", "#2024-05-01 10:00:00#", "#bad#", "1.5", "0", "[P_VIP]",
    "P_VIP", "VIPMoney", "EndDate", "MSysObjects", "T", "x", "IIf", "Left", "Count", "Format", "'",
    "#", "[", "1e5", "!", "transform", "pivot", "percent", "xor", "eqv", "imp", "First", "StDev",
};

QString randomStatement(std::mt19937& random)
{
    // Both bounds of a uniform_int_distribution are inclusive: from 1 to 40 tokens, and any index
    // of kTokens.
    std::uniform_int_distribution<size_t> length(1, 40);
    std::uniform_int_distribution<size_t> pick(0, std::size(kTokens) - 1);
    QStringList tokens;
    for (size_t n = length(random); n > 0; --n)
        tokens.append(QString::fromUtf8(kTokens[pick(random)]));
    return tokens.join(u' ');
}

// Cuts, repeats or replaces a stretch of a real statement, or drops in a stray token.
QString mutated(std::mt19937& random)
{
    std::uniform_int_distribution<size_t> pickStatement(0, std::size(kStatements) - 1);
    QString text = QString::fromUtf8(kStatements[pickStatement(random)]);
    std::uniform_int_distribution<int> edits(1, 4);
    for (int n = edits(random); n > 0; --n) {
        // The position may equal text.size(), which inserts at the end. The length is then clamped
        // to 0, so a cut or repeat there changes nothing.
        std::uniform_int_distribution<qsizetype> position(0, text.size());
        const qsizetype at = position(random);
        const qsizetype length = std::min<qsizetype>(std::uniform_int_distribution<qsizetype>(1, 12)(random), text.size() - at);
        switch (std::uniform_int_distribution<int>(0, 3)(random)) {
        case 0:
            text.remove(at, length);
            break;
        case 1:
            // Repeats the stretch right after itself.
            text.insert(at, text.mid(at, length));
            break;
        case 2:
            // The stray token is padded with spaces so that it stays a separate word.
            text.insert(at, u' ' + QString::fromUtf8(kTokens[std::uniform_int_distribution<size_t>(0, std::size(kTokens) - 1)(random)]) + u' ');
            break;
        default:
            // Any ASCII character from 1 up, control characters included; 0 is excluded.
            text.insert(at, QChar(char16_t(std::uniform_int_distribution<int>(1, 0x7f)(random))));
            break;
        }
    }
    return text;
}

// What a translation gives SQLite to prepare: a crosstab's pass over its pivot and its statement
// for a few pivot values, a make-table query's table and the statement that fills it.
QStringList preparedParts(const TranslatedStatement& translation)
{
    // A crosstab yields the query that lists its pivot values and the statement built for three
    // sample values: a number, a text and NULL.
    if (translation.crosstab)
        return {translation.crosstab->valuesSql,
                translation.pivoted({1, QStringLiteral("a"), QVariant()}, {QStringLiteral("1"), QStringLiteral("a"), {}}).sql};
    // A make-table query yields its create statements followed by the statement that fills the
    // table.
    if (translation.makeTable)
        return translation.makeTable->create + QStringList{translation.makeTable->insert};
    return {translation.sql};
}

// Random and mangled statements end in a translation or a JetSyntaxError, never in a crash, a
// hang or another exception; whatever translates is also given to SQLite to prepare.
TEST(JetTranslatorFuzz, RandomAndMutatedStatementsNeverCrash)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Database db = Database::open(dir.filePath(QStringLiteral("fuzz.db")), OpenMode::Create);
    registerJetOperators(db.handle());
    db.exec(u"CREATE TABLE P_VIP(Aut_ID INTEGER PRIMARY KEY AUTOINCREMENT, P_VIP VARCHAR(50), VIPMoney CURRENCY_REAL,"
            u" VIPRecord LONG_INT, EndDate DATETIME_REAL);"
            u"CREATE TABLE D_XFOrder(Aut_ID INTEGER PRIMARY KEY AUTOINCREMENT, EFD VARCHAR(10), ODTime DATETIME_REAL,"
            u" OOTime DATETIME_REAL, OType LONG_INT, isAuto YESNO);");
    // A fixed seed makes any failure reproducible with the same statement.
    std::mt19937 random(20240501);
    int translated = 0;
    for (int i = 0; i < 20000; ++i) {
        // Odd iterations draw random token strings; even ones edit a seed statement.
        const QString statement = i % 2 ? randomStatement(random) : mutated(random);
        try {
            const TranslatedStatement translation = db.translateJetStatement(statement);
            ++translated;
            for (const QString& sql : preparedParts(translation)) {
                try {
                    // Preparing may fail on tables the test database lacks (S_Sys, D_XFDetail,
                    // Made); only a crash would matter here.
                    db.prepare(sql);
                } catch (const DbError&) {
                }
            }
        } catch (const JetSyntaxError&) {
        } catch (const std::exception& error) {
            FAIL() << "unexpected " << error.what() << " for: " << statement.toStdString();
        }
    }
    // Guards against the edits becoming so destructive that nearly every input stops at the
    // parser.
    EXPECT_GT(translated, 500);   // the mutations must still reach the printer
}

} // namespace
