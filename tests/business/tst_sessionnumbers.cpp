// The session's bill numbers, next free codes and value checks against a real server.
#include "business/BusinessTestSupport.h"
#include "dataset/ClientDataset.h"

using namespace kv;
using namespace kv::test;

namespace {

// Adds no members; session(), the SQL helpers and the value readers all come from BusinessTest.
class SessionNumbers : public BusinessTest {};

} // namespace

TEST_F(SessionNumbers, BillNumbersSkipNumbersTakenOnTheServer)
{
    // With LastID at 41 the next counter value is 42, which becomes the trailing 0042 of the
    // number.
    localSql(QStringLiteral("update Dit_BillID set LastID=41 where TableName='XFMaster'"));
    EXPECT_EQ(session().NewBillNo(QStringLiteral("XFMaster"), QStringLiteral("D_XFMaster"), QStringLiteral("BNo")),
              QStringLiteral("XF012403050042"));

    // Another workstation saved the next two numbers meanwhile.
    for (const char* taken : {"XF012403050043", "XF012403050044"})
        serverSql(QStringLiteral("insert into D_XFMaster(BNo,R_ID,isFinish) values(?,'A01',0)"), {QString::fromLatin1(taken)});
    // NewBillNo checks BNo in D_XFMaster on the server. The counter values 43 and 44 are taken
    // there, so it moves on to 45 and stores 45 as LastID.
    EXPECT_EQ(session().NewBillNo(QStringLiteral("XFMaster"), QStringLiteral("D_XFMaster"), QStringLiteral("BNo")),
              QStringLiteral("XF012403050045"));
    // The taken numbers used up their counter values.
    EXPECT_EQ(localValue(QStringLiteral("select LastID from Dit_BillID where TableName='XFMaster'")).toInt(), 45);
}

TEST_F(SessionNumbers, KindsWithoutARuleStartOneAndSharedKeysShareTheCounter)
{
    // Transfer has no numbering rule, so its counter starts at 1, it gets none of the XF-style
    // letters, and the result is 011.
    EXPECT_EQ(session().NewBillNo(QStringLiteral("Transfer"), QStringLiteral("D_YW"), QStringLiteral("YID")),
              QStringLiteral("011"));
    EXPECT_EQ(localValue(QStringLiteral("select LastID from Dit_BillID where TableName='Transfer'")).toInt(), 1);

    // Top-up vouchers and stock-in documents draw from the one "Stock" counter.
    EXPECT_EQ(session().NewBillNo(QStringLiteral("Stock"), QStringLiteral("P_VIPMoney"), QStringLiteral("PYID")),
              QStringLiteral("JH012403050001"));
    EXPECT_EQ(session().NewBillNo(QStringLiteral("Stock"), QStringLiteral("D_YWStore"), QStringLiteral("YID")),
              QStringLiteral("JH012403050002"));
}

TEST_F(SessionNumbers, NextFreeCodeSkipsTakenCodes)
{
    for (const char* code : {"G0100", "G0101", "A1000"})
        serverSql(QStringLiteral("insert into B_Goods(G_ID,G_Name) values(?,'x')"), {QString::fromLatin1(code)});
    // The start code itself is never returned. G0099 moves to G0100 and G0101, both taken, and
    // answers G0102. A999 finds A1000 taken and answers A1001, one digit wider. An empty start or
    // one without trailing digits answers empty.
    const struct {
        const char* start;
        const char* next;
    } cases[] = {
        {"G0099", "G0102"}, {"G0100", "G0102"}, {"A998", "A999"}, {"A999", "A1001"}, {"", ""}, {"ABC", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.start);
        EXPECT_EQ(session().NextFreeCode(QString::fromLatin1(row.start), QStringLiteral("B_Goods"), QStringLiteral("G_ID")),
                  QString::fromLatin1(row.next));
    }
}

TEST_F(SessionNumbers, ValueExistsForNewAndEditedRecords)
{
    // A code holding a quote checks that the value reaches the SQL condition as one value, quote
    // included.
    for (const char* code : {"E01", "E02", "O'Neil"})
        serverSql(QStringLiteral("insert into B_Emp(EID,EName,EFD) values(?,'x','总店')"), {QString::fromLatin1(code)});
    const QVariant e01 = serverValue(QStringLiteral("select Aut_ID from B_Emp where EID='E01'"));
    const QString key = QStringLiteral("Aut_ID");
    // keyField and keyValue name the record being edited, and a match on that record's own row is
    // ignored. With no key value the record counts as new, so any match counts. extra is one more
    // SQL condition on the rows matched, and letters match regardless of case.
    const struct {
        const char* intent;
        QString keyField;
        QVariant keyValue;
        QString extra;
        const char* value;
        bool exists;
    } cases[] = {
        {"new record, taken code", {}, {}, {}, "E01", true},
        {"new record, free code", {}, {}, {}, "E99", false},
        {"letter case is ignored", {}, {}, {}, "e01", true},
        {"a quote in the code", {}, {}, {}, "O'Neil", true},
        {"a key without a value is a new record", key, {}, {}, "E01", true},
        {"edited record keeps its code", key, e01, {}, "E01", false},
        {"edited record takes another's code", key, e01, {}, "E02", true},
        {"extra condition", {}, {}, QStringLiteral("EFD='分店'"), "E01", false},
        {"extra condition met", {}, {}, QStringLiteral("EFD='总店'"), "E01", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.intent);
        EXPECT_EQ(session().ValueExists(row.keyField, row.keyValue, QStringLiteral("B_Emp"), row.extra,
                                        QString::fromUtf8(row.value), QStringLiteral("EID")),
                  row.exists);
    }

    // The form editors use: the key field of the dataset row being edited.
    ClientDataset employees;
    // This overload reads the key from the dataset's current row, here E02's after the locate.
    // Editing E02 and keeping E02 is no clash, but taking E01 is.
    employees.setConnection(&client.dm.SocketCon());
    employees.open(QStringLiteral("select * from B_Emp order by EID"));
    ASSERT_TRUE(employees.locate(QStringLiteral("EID"), QStringLiteral("E02")));
    const FieldReader keyField = std::as_const(employees).field(key);
    EXPECT_FALSE(session().ValueExists(&keyField, QStringLiteral("B_Emp"), QString(), QStringLiteral("E02"),
                                       QStringLiteral("EID")));
    EXPECT_TRUE(session().ValueExists(&keyField, QStringLiteral("B_Emp"), QString(), QStringLiteral("E01"),
                                      QStringLiteral("EID")));
    // With no field the record counts as new, so E02's own row now makes E02 taken.
    EXPECT_TRUE(session().ValueExists(nullptr, QStringLiteral("B_Emp"), QString(), QStringLiteral("E02"),
                                      QStringLiteral("EID")));
}

TEST_F(SessionNumbers, HighestSaleLineGroup)
{
    // With no D_YW rows the answer is 0, not an error.
    EXPECT_EQ(session().GetMaxYWKID(), 0);
    for (int kid : {5, 12, 7})
        serverSql(QStringLiteral("insert into D_YW(KID,YID) values(?,'XS1')"), {kid});
    // The answer is the largest KID, not the last one inserted: 5, 12 and 7 give 12.
    EXPECT_EQ(session().GetMaxYWKID(), 12);
}
