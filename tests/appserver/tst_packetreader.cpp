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
    for (const char* value : {"42", "-2.5", "45413.75", "0", "'x7'", "'12.5'", "''", "X'0102'", "NULL"}) {
        database.exec(QStringLiteral("INSERT INTO Kinds VALUES (%1, %1, %1, %1, %1, %1, %1, %1)")
                          .arg(QString::fromLatin1(value)));
    }
    db::Statement read = database.prepare(u"SELECT * FROM Kinds");
    const remote::DataPacket packet = server::readPacket(read);

    db::Statement stored = database.prepare(u"SELECT * FROM Kinds");
    for (int row = 0; stored.step(); ++row) {
        for (int column = 0; column < packet.fields.size(); ++column) {
            SCOPED_TRACE(QStringLiteral("row %1, column %2").arg(row).arg(packet.fields[column].name).toStdString());
            const QVariant expected = server::wireValue(packet.fields[column].type, stored.value(column));
            const QVariant actual = packet.value(row, column);
            EXPECT_EQ(actual.metaType(), expected.metaType());
            EXPECT_EQ(actual, expected);
        }
    }
}
