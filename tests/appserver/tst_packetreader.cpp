/*
 * Reads query results into DataPackets and checks them two ways. One test compares each value of
 * every storage class in every column kind with the general conversion of the same stored value. A
 * parameterised test checks how RowReader cuts results into parts by byte size, or refuses a row.
 * The last test checks that a column NULL throughout the first part is typed as text for the rest.
 */
#include "appserver/PacketReader.h"
#include "db/Database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;

// Values of one storage class in a column of another kind (a text in a money column, a real in
// an integer column) are read as the general conversion reads them, whichever way the reader
// takes for each.
TEST(PacketReader, everyStorageClassInEveryKindReadsAsTheGeneralConversion)
{
    QTemporaryDir folder;
    db::Database database = db::Database::open(folder.filePath(QStringLiteral("kinds.db")), db::OpenMode::Create);
    database.exec(u"CREATE TABLE Kinds (L LONG_INT, D DOUBLE_REAL, C CURRENCY_REAL, Y YESNO, W DATETIME_REAL, "
                  u"S VARCHAR(10), M MEMO_TEXT, B OLE_BLOB)");
    // Each of the nine literals goes into all eight columns, so every kind meets an integer, a
    // real, a text, an empty text, a blob and NULL.
    for (const char* value : {"42", "-2.5", "45413.75", "0", "'x7'", "'12.5'", "''", "X'0102'", "NULL"}) {
        database.exec(QStringLiteral("INSERT INTO Kinds VALUES (%1, %1, %1, %1, %1, %1, %1, %1)")
                          .arg(QString::fromLatin1(value)));
    }
    db::Statement read = database.prepare(u"SELECT * FROM Kinds");
    const remote::DataPacket packet = server::readPacket(read);

    // A second, independent statement reads the raw stored values to build the expected value
    // through wireValue.
    db::Statement stored = database.prepare(u"SELECT * FROM Kinds");
    for (int row = 0; stored.step(); ++row) {
        for (int column = 0; column < packet.fields.size(); ++column) {
            SCOPED_TRACE(QStringLiteral("row %1, column %2").arg(row).arg(packet.fields[column].name).toStdString());
            const QVariant expected = server::wireValue(packet.fields[column].type, stored.value(column));
            const QVariant actual = packet.value(row, column);
            // The types are checked apart from equality, so a value that only matches after
            // conversion still fails.
            EXPECT_EQ(actual.metaType(), expected.metaType());
            EXPECT_EQ(actual, expected);
        }
    }
}

namespace {

struct PartCase {
    const char* name;
    QString sql;
    // partBytes is the size at which a part is closed; maxPartBytes is the size no part may pass.
    qsizetype partBytes;
    qsizetype maxPartBytes;
    QList<int> rowsPerPart;   // empty: refused
};

void PrintTo(const PartCase& test, std::ostream* out)
{
    *out << test.name;
}

class RowReaderParts : public ::testing::TestWithParam<PartCase> {
protected:
    QTemporaryDir folder;
    // This must be declared after folder, since it is initialised from the folder's path.
    db::Database database = db::Database::open(folder.filePath(QStringLiteral("parts.db")), db::OpenMode::Create);
};

// Yields x = 1 to 10; each case appends its own SELECT.
const QString Numbers = QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 10) ");

} // namespace

TEST_P(RowReaderParts, PartsAreCutByBytesAfterEveryRow)
{
    const PartCase& test = GetParam();
    db::Statement statement = database.prepare(test.sql);
    server::RowReader reader(statement);
    QList<int> rowsPerPart;
    try {
        while (!reader.done()) {
            const remote::DataPacket part = reader.readPart(test.partBytes, test.maxPartBytes);
            rowsPerPart.append(int(part.rowCount()));
        }
    } catch (const db::DbError& error) {
        EXPECT_TRUE(test.rowsPerPart.isEmpty()) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QStringLiteral("more than one reply can carry")));
        return;
    }
    EXPECT_EQ(rowsPerPart, test.rowsPerPart);
}

// With rows of about 100 000 bytes, a limit of 250 000 is reached after the third row, giving 3,
// 3, 3, 1. At 500 000 the parts are 5, 5, and no empty part follows. Row 2's 1 048 500 bytes
// cannot join row 1 under 1 << 20, and leaves no room for row 3, so the parts are 1, 1, 8. Row 6
// at 1 200 000 bytes passes 1 << 20 in any part.
INSTANTIATE_TEST_SUITE_P(
    PacketReader, RowReaderParts,
    ::testing::Values(
        PartCase{"SmallRowsFillOnePart", Numbers + QStringLiteral("SELECT x FROM n"), 1024, 1 << 20, {10}},
        PartCase{"EveryRowChecked", Numbers + QStringLiteral("SELECT x, zeroblob(100000) FROM n"), 250000, 1 << 20,
                 {3, 3, 3, 1}},
        PartCase{"RowsEndingWithAPartSendNoEmptyPart", Numbers + QStringLiteral("SELECT x, zeroblob(100000) FROM n"),
                 500000, 1 << 20, {5, 5}},
        PartCase{"RowThatWouldPassTheMostStartsTheNextPart",
                 Numbers + QStringLiteral("SELECT x, zeroblob(CASE WHEN x = 2 THEN 1048500 ELSE 100 END) FROM n"), 1 << 20,
                 1 << 20, {1, 1, 8}},
        PartCase{"RowLargerThanAnyPartIsRefused", Numbers + QStringLiteral("SELECT x, zeroblob(x * 200000) FROM n"),
                 1 << 30, 1 << 20, {}}),
    [](const ::testing::TestParamInfo<PartCase>& info) { return std::string(info.param.name); });

// The first part does not wait for a column that stays NULL: it is text from then on.
TEST(PacketReader, ColumnNullThroughTheFirstPartIsTextAndLaterValuesComeAsTexts)
{
    QTemporaryDir folder;
    db::Database database = db::Database::open(folder.filePath(QStringLiteral("nulls.db")), db::OpenMode::Create);
    db::Statement statement = database.prepare(Numbers + QStringLiteral("SELECT x, CASE WHEN x > 5 THEN x END FROM n"));
    server::RowReader reader(statement);
    // The second column is NULL for x up to 5 and equals x after that; the first part ends after
    // five rows, all NULL there.
    const remote::DataPacket first = reader.readPart(40);
    const remote::DataPacket rest = reader.readPart(1 << 20);
    EXPECT_EQ(first.rowCount(), 5);
    // The enums are compared as ints, so gtest can print them.
    EXPECT_EQ(int(first.fields[1].type), int(remote::FieldType::Text));
    EXPECT_EQ(int(rest.fields[1].type), int(remote::FieldType::Text));
    // The integer 6 arrives as the text "6" because the column was already typed as text.
    EXPECT_EQ(rest.value(0, 1), QVariant(QStringLiteral("6")));
}
