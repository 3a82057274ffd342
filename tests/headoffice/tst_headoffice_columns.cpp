// Upload batches whose new rows come in column form: stored as sent, once, and refused whole when
// any part of them is not the branch's to write.
#include "HeadOfficeTestSupport.h"


using namespace kv;
using namespace kv::test;

namespace {

// New rows of a table in column form, one part per list of rows, on fields as the head office
// describes them (or as a case below changes them).
remote::Delta inColumns(const QList<remote::FieldDef>& fields, const QList<QList<QVariantList>>& parts)
{
    // Every inner list becomes one part, a DataPacket on the same fields. The delta's fields are
    // set as well, so parts and delta agree on columns.
    remote::Delta delta;
    delta.fields = fields;
    for (const QList<QVariantList>& rows : parts)
        delta.insertedParts.push_back(remote::DataPacket(fields, rows));
    return delta;
}

class HeadOfficeColumnsTest : public HeadOfficeTest {
protected:
    void SetUp() override
    {
        HeadOfficeTest::SetUp();
        if (HasFatalFailure())
            return;
        // Two registered branches: own sends the batches, and other's GUID serves as a batch that
        // is not this session's.
        own = addRegisteredBranch(QStringLiteral("FD01"), QStringLiteral("一分店"));
        other = addRegisteredBranch(QStringLiteral("FD02"), QStringLiteral("二分店"));
        auto reader = loggedIn(own);
        // Empty selects fetch the field definitions exactly as the head office types them, without
        // reading any rows.
        flow = open(*reader, QStringLiteral("select * from l_billflow where 1<>1")).fields;
        lines = open(*reader, QStringLiteral("select * from l_saleoutdetail where 1<>1")).fields;
    }

    // Looks names up regardless of letter case. A missing name is reported and skipped, which
    // would shorten the list and shift the positions that the cases rely on.
    QList<remote::FieldDef> fieldsOf(const QList<remote::FieldDef>& table, const QStringList& names) const
    {
        QList<remote::FieldDef> fields;
        for (const QString& name : names) {
            const auto found = std::find_if(table.cbegin(), table.cend(), [&name](const remote::FieldDef& field) {
                return field.name.compare(name, Qt::CaseInsensitive) == 0;
            });
            EXPECT_NE(found, table.cend()) << name.toStdString();
            if (found != table.cend())
                fields.append(*found);
        }
        return fields;
    }

    // A sales line of the branch named, as the sales upload writes it.
    static QVariantList line(const QString& branch, const QString& bill, const QVariant& total, const QString& name)
    {
        // The values follow the order of lineFields: branch, IOType −1, bill, date, total, name.
        // The branch column holds the branch's name, not its number.
        return {branch, qint64(-1), bill, QDateTime(QDate(2024, 5, 6), QTime(13, 45, 12)), total, name};
    }

    QList<remote::FieldDef> lineFields() const
    {
        // The hostile cases use these positions: 0 is the branch, 3 the date and 5 G_Name.
        return fieldsOf(flow, {QStringLiteral("L_ID"), QStringLiteral("IOType"), QStringLiteral("BillNo"),
                               QStringLiteral("BillDate"), QStringLiteral("Total"), QStringLiteral("G_Name")});
    }

    Branch own;
    Branch other;
    QList<remote::FieldDef> flow;
    QList<remote::FieldDef> lines;
};

} // namespace

TEST_F(HeadOfficeColumnsTest, RowsInPartsAreStoredAsSentAndOnce)
{
    const QList<remote::FieldDef> fields = lineFields();
    // Two parts, holding three rows. The second row's branch has spaces around it and is still
    // accepted as the own branch. Tab, backslash, newline and carriage return must reach the table
    // unchanged. The last row sends NULLs and an empty name.
    const remote::Delta changes =
        inColumns(fields, {{line(QStringLiteral("一分店"), QStringLiteral("PS001"), money("12.3456"), QStringLiteral("毛巾\t大\\号")),
                            line(QStringLiteral(" 一分店 "), QStringLiteral("PS001"), money("-0.5"), QStringLiteral("两行\n文字\r"))},
                           {{QStringLiteral("一分店"), QVariant(), QStringLiteral("PS002"), QVariant(), QVariant(), QStringLiteral("")}}});
    auto session = loggedIn(own);
    // errorCount 0 means the whole batch was taken.
    EXPECT_EQ(apply(*session, batchOf(own.guid, 1, changes), headoffice::StockProvider).errorCount, 0);
    // Sent again after its answer was lost: answered as applied, stored once.
    EXPECT_EQ(apply(*session, batchOf(own.guid, 1, changes), headoffice::StockProvider).errorCount, 0);

    // Columns are read as text, so the stored form is compared exactly. ORDER BY aut_id gives the
    // order the rows were sent.
    const pg::Result stored = connectPostgres(scratch->name())
                                  .query(QStringLiteral("SELECT billno, iotype, billdate::text, total::text, g_name, "
                                                        "g_name IS NULL FROM l_billflow ORDER BY aut_id"));
    ASSERT_EQ(stored.rowCount(), 3);
    EXPECT_EQ(stored.text(0, 2), QStringLiteral("2024-05-06 13:45:12"));
    EXPECT_EQ(stored.text(0, 3).toDouble(), 12.3456);
    EXPECT_EQ(stored.text(0, 4), QStringLiteral("毛巾\t大\\号"));
    EXPECT_EQ(stored.text(1, 3).toDouble(), -0.5);
    EXPECT_EQ(stored.text(1, 4), QStringLiteral("两行\n文字\r"));
    EXPECT_EQ(stored.text(2, 0), QStringLiteral("PS002"));
    // IOType was sent as NULL, and the NULL reads back as empty text.
    EXPECT_TRUE(stored.text(2, 1).isEmpty()) << "NULL stays NULL";
    EXPECT_EQ(stored.text(2, 4), QString()) << "an empty text stays empty";
    // The last column is g_name IS NULL. An f there proves the empty name was not stored as NULL.
    EXPECT_EQ(stored.text(2, 5), QStringLiteral("f"));
    // One batch row despite two sends shows the second send was recognized by its GUID and number.
    EXPECT_EQ(count(QStringLiteral("l_transferbatch")), 1);
}

TEST_F(HeadOfficeColumnsTest, AHostileBatchInColumnsIsRefusedWhole)
{
    const QList<remote::FieldDef> fields = lineFields();
    // Each copy below changes one thing about otherwise valid fields: the date typed as text, the
    // branch typed as an integer, an unknown column at position 5, position 5 pointed at L_FD's
    // Pwd, and a forged Aut_ID key of 99999 put in front.
    const QVariantList ownLine = line(QStringLiteral("一分店"), QStringLiteral("PS001"), money("1"), QStringLiteral("毛巾"));
    QList<remote::FieldDef> textDate = fields;
    textDate[3].type = remote::FieldType::Text;
    QList<remote::FieldDef> integerBranch = fields;
    integerBranch[0].type = remote::FieldType::Integer;
    QList<remote::FieldDef> unknownColumn = fields;
    unknownColumn[5].name = unknownColumn[5].baseColumn = QStringLiteral("NoSuchColumn");
    QList<remote::FieldDef> otherTable = fields;
    otherTable[5].baseTable = QStringLiteral("L_FD");
    otherTable[5].name = otherTable[5].baseColumn = QStringLiteral("Pwd");
    QList<remote::FieldDef> withKey = fields;
    withKey.prepend(fieldsOf(flow, {QStringLiteral("Aut_ID")}).value(0));
    QVariantList keyedLine = ownLine;
    keyedLine.prepend(qint64(99999));

    struct Case {
        const char* name;
        remote::Delta changes;
        QString guid;
        QString why;   // what the refusal names
    };
    const QString ownGuid = own.guid;
    // Rows are counted from 1 across parts. In the first case, part one holds row 1, and part two
    // holds rows 2 and 3, so the other branch's line is row 3.
    const Case cases[] = {
        {"a row of another branch in a later part",
         inColumns(fields, {{ownLine}, {ownLine, line(QStringLiteral("二分店"), QStringLiteral("PS009"), money("1"), QString())}}),
         ownGuid, QStringLiteral("第 3 行：不是本店的数据")},
        {"a row naming no branch", inColumns(fields, {{line(QString(), QStringLiteral("PS001"), money("1"), QString())}}), ownGuid,
         QStringLiteral("第 1 行：不是本店的数据")},
        {"the batch of another branch's GUID", inColumns(fields, {{ownLine}}), other.guid, QStringLiteral("不是本连接的分店")},
        {"a forged key", inColumns(withKey, {{keyedLine}}), ownGuid, QStringLiteral("由总部编号")},
        {"a date sent as text", inColumns(textDate, {{{QStringLiteral("一分店"), qint64(-1), QStringLiteral("PS001"),
                                                        QStringLiteral("2024-05-06"), money("1"), QString()}}}),
         ownGuid, QStringLiteral("的类型不对")},
        {"the branch as a number", inColumns(integerBranch, {{{qint64(1), qint64(-1), QStringLiteral("PS001"), QVariant(),
                                                                money("1"), QString()}}}),
         ownGuid, QStringLiteral("分店列 L_ID 的类型不对")},
        {"a column the table lacks", inColumns(unknownColumn, {{ownLine}}), ownGuid, QStringLiteral("没有列 NoSuchColumn")},
        {"a column of another table", inColumns(otherTable, {{ownLine}}), ownGuid, QStringLiteral("没有列 Pwd")},
        {"rows without the branch column", inColumns(fields.mid(1), {{ownLine.mid(1)}}), ownGuid,
         QStringLiteral("缺少分店列 L_ID")},
        {"bill lines, which belong by their heads",
         inColumns(fieldsOf(lines, {QStringLiteral("O_ID"), QStringLiteral("G_ID")}),
                   {{{QStringLiteral("PS001"), QStringLiteral("G1")}}}),
         ownGuid, QStringLiteral("不能按列上传")},
    };
    // One row of another branch exists beforehand, so a count of 1 after each case shows that
    // nothing was added and that row was not touched.
    connection->execute(QStringLiteral("INSERT INTO l_billflow (l_id, billno) VALUES ('二分店', 'PS100')"));
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh session for each case, so a refusal in one case cannot change how the next is
        // handled.
        auto session = loggedIn(own);
        const remote::ApplyResult result = apply(*session, batchOf(row.guid, 1, row.changes), headoffice::StockProvider);
        // A refused batch gives one error for the whole batch, not one per row. QList::value gives
        // an empty error if no row came back, and the contains check then fails.
        EXPECT_EQ(result.errorCount, 1);
        const QString message = result.rows.value(0).error;
        EXPECT_TRUE(message.contains(row.why)) << message.toStdString();
        EXPECT_EQ(count(QStringLiteral("l_billflow")), 1);
        // No batch row is kept either, so the same batch number 1 can still be used afterwards.
        EXPECT_EQ(count(QStringLiteral("l_transferbatch")), 0);
        EXPECT_EQ(count(QStringLiteral("l_saleoutdetail")), 0);
    }
    // Outside a batch, rows in column form are not taken at all.
    auto session = loggedIn(own);
    // Sent as a plain apply, not wrapped by batchOf. Any reply other than ApplyReply counts as a
    // refusal.
    EXPECT_FALSE(std::holds_alternative<remote::ApplyReply>(
        session->handle(remote::ApplyRequest{headoffice::StockProvider, inColumns(fields, {{ownLine}}), 0})));
    EXPECT_EQ(count(QStringLiteral("l_billflow")), 1);
    // The same session still sends its own.
    EXPECT_EQ(apply(*session, batchOf(own.guid, 1, inColumns(fields, {{ownLine}})), headoffice::StockProvider).errorCount, 0);
    EXPECT_EQ(count(QStringLiteral("l_billflow"), QStringLiteral("l_id = '一分店'")), 1);
}
