// The client statements a connection keeps: bounded by the size of their texts as well as by
// their number, and a text longer than any window sends is prepared for its one use only.
#include "appserver/ClientStatements.h"
#include "db/Database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// A distinct text of about the given number of characters.
QString selectOfLength(int number, int characters)
{
    const QString head = QStringLiteral("select %1 as N, '").arg(number);
    return head + QString(qMax(characters - int(head.size()) - 1, 0), u'x') + u'\'';
}

class StatementCacheTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    db::Database database = db::Database::open(folder.filePath(QStringLiteral("cache.db")), db::OpenMode::Create);
    // 1 000-byte texts (500 characters) are kept; 4 000 bytes of them at most.
    server::ClientStatements statements{server::StatementCacheLimits{256, 4000, 1000}};
};

} // namespace

TEST_F(StatementCacheTest, KeptTextsStayWithinTheirBytesAndTheLeastRecentlyUsedGoFirst)
{
    for (int number = 0; number < 10; ++number)
        statements.prepare(database, selectOfLength(number, 400));
    EXPECT_EQ(statements.size(), 5u);
    EXPECT_LE(statements.textBytes(), 4000);

    // The most recent five are kept; one used again stays when the next text comes.
    const server::ClientStatement* five = &statements.prepare(database, selectOfLength(5, 400));
    statements.prepare(database, selectOfLength(10, 400));
    EXPECT_EQ(&statements.prepare(database, selectOfLength(5, 400)), five) << "found, not prepared again";
    EXPECT_LE(statements.textBytes(), 4000);
}

TEST_F(StatementCacheTest, LongTextIsPreparedForItsUseButNotKept)
{
    statements.prepare(database, selectOfLength(1, 400));
    server::ClientStatement& longOne = statements.prepare(database, selectOfLength(2, 600));
    ASSERT_TRUE(longOne.statement.step());
    EXPECT_EQ(longOne.statement.value(0).toInt(), 2);
    EXPECT_EQ(statements.size(), 1u);
    EXPECT_EQ(statements.textBytes(), server::ClientStatements::bytesOf(selectOfLength(1, 400)));
}
