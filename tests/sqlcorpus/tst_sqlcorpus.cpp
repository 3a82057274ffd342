// The SQL the client windows send, run through the translator against a real company database.
#include "SqlCorpus.h"

#include "common/TempHome.h"
#include "db/Database.h"
#include "schema/CompanyDatabase.h"

#include <gtest/gtest.h>

#include <QSet>

#include <memory>

using namespace kv;
using namespace kv::test;

namespace {

// Joins the corpus directory, a string literal fixed at build time, with the file name.
QString corpusFile(const char* name)
{
    return QStringLiteral(KV_SQLCORPUS_DIR "/") + QLatin1String(name);
}

// What running one entry gave; error is empty when it ran.
struct Outcome {
    QString error;
    int changes = 0;
    QList<QVariantList> rows;
};

// The rows of a statement, reduced to the named columns (all when none are named).
QList<QVariantList> readRows(db::Statement& statement, const QStringList& columns)
{
    QList<int> positions;
    for (const QString& name : columns) {
        int position = -1;
        for (int i = 0; i < statement.columnCount() && position < 0; ++i) {
            if (statement.column(i).name.compare(name, Qt::CaseInsensitive) == 0)
                position = i;
        }
        if (position < 0)
            throw db::DbError(0, QStringLiteral("no result column %1").arg(name));
        positions << position;
    }
    // An empty name list means the whole row, so the positions are filled with every column index.
    if (positions.isEmpty()) {
        for (int i = 0; i < statement.columnCount(); ++i)
            positions << i;
    }
    QList<QVariantList> rows;
    while (statement.step()) {
        QVariantList row;
        for (const int position : positions)
            row << statement.value(position);
        rows << row;
    }
    return rows;
}

// A company database with the demonstration rows and the corpus fixture, shared by the tests of
// one process: every write runs in a transaction that is rolled back, so the rows stay as built.
class SqlCorpusTest : public ::testing::Test {
protected:
    // Builds the database once per process. The fixture statements run outside any transaction, so
    // their rows stay for every test.
    static void SetUpTestSuite()
    {
        s_home = std::make_unique<TempHome>();
        const QString path = s_home->path(QStringLiteral("Data/VIZuvo.db"));
        schema::CompanyDatabaseOptions options;
        options.demoRows = true;
        options.demoFrontDeskEvening = false;
        options.adminPassword = QStringLiteral("corpus");
        schema::createCompanyDatabase(path, options);
        s_database = std::make_unique<db::Database>(db::Database::open(path));
        for (const QString& statement : readStatements(corpusFile("fixture.sql")))
            s_database->prepareJet(statement).execute();
    }

    static void TearDownTestSuite()
    {
        s_database.reset();
        s_home.reset();
    }

    // Statements that return rows are read directly. Only writes reach the Transaction, and the
    // entry's after query runs inside that same transaction, so it sees the change before it is
    // discarded. Any std::exception, including a missing column in readRows, becomes the outcome's
    // error.
    static Outcome run(const CorpusEntry& entry)
    {
        Outcome outcome;
        try {
            db::Statement statement = s_database->prepareJet(entry.sql);
            if (statement.returnsRows()) {
                outcome.rows = readRows(statement, entry.columns);
                return outcome;
            }
            db::Transaction discarded(*s_database);
            outcome.changes = statement.execute();
            if (!entry.after.isEmpty()) {
                db::Statement after = s_database->prepareJet(entry.after);
                outcome.rows = readRows(after, entry.columns);
            }
        } catch (const std::exception& error) {
            outcome.error = QString::fromUtf8(error.what());
        }
        return outcome;
    }

    // Gives a locator for messages. arg with two strings fills %2 and %3 in one pass, for example
    // "corpus.txt:12 (desc): select ...".
    static QString where(const CorpusEntry& entry)
    {
        return QStringLiteral("corpus.txt:%1 (%2): %3").arg(entry.line).arg(entry.description, entry.sql);
    }

    static inline std::unique_ptr<TempHome> s_home;
    static inline std::unique_ptr<db::Database> s_database;
};

// Checks the corpus file itself. Every entry needs a description and non-blank SQL, and no SQL may
// repeat. There must be at least 200 distinct statements and 30 entries with expectations.
TEST_F(SqlCorpusTest, HoldsEnoughDistinctDescribedStatements)
{
    const QList<CorpusEntry> entries = readCorpus(corpusFile("corpus.txt"));
    QSet<QString> statements;
    int withExpectations = 0;
    for (const CorpusEntry& entry : entries) {
        EXPECT_FALSE(entry.description.isEmpty()) << "line " << entry.line;
        EXPECT_FALSE(entry.sql.trimmed().isEmpty()) << entry.description.toStdString();
        EXPECT_FALSE(statements.contains(entry.sql)) << "repeated: " << where(entry).toStdString();
        // An after query is allowed only on entries that also expect a change count.
        EXPECT_TRUE(entry.after.isEmpty() || entry.changes) << "after without changes: " << where(entry).toStdString();
        statements.insert(entry.sql);
        withExpectations += entry.hasExpectations() ? 1 : 0;
    }
    EXPECT_GE(statements.size(), 200);
    EXPECT_GE(withExpectations, 30);
}

TEST_F(SqlCorpusTest, EveryStatementTranslatesAndRuns)
{
    // Each entry runs against the same rows, because earlier writes were not kept.
    for (const CorpusEntry& entry : readCorpus(corpusFile("corpus.txt"))) {
        const Outcome outcome = run(entry);
        EXPECT_TRUE(outcome.error.isEmpty()) << where(entry).toStdString() << "\n  " << outcome.error.toStdString();
    }
}

TEST_F(SqlCorpusTest, ResultsFollowFromTheDemonstrationRows)
{
    for (const CorpusEntry& entry : readCorpus(corpusFile("corpus.txt"))) {
        if (!entry.hasExpectations())
            continue;
        const Outcome outcome = run(entry);
        // This skip keeps a failing statement from being reported a second time.
        if (!outcome.error.isEmpty())
            continue;   // reported by EveryStatementTranslatesAndRuns
        // Each expectation is optional and checked only when the entry gives it. Row count and row
        // contents can both apply to one entry.
        if (entry.changes) {
            EXPECT_EQ(outcome.changes, *entry.changes) << where(entry).toStdString();
        }
        if (entry.rowCount) {
            EXPECT_EQ(outcome.rows.size(), *entry.rowCount) << where(entry).toStdString();
        }
        if (!entry.rows.isEmpty()) {
            QStringList actual;
            for (const QVariantList& row : outcome.rows)
                actual << rowText(row);
            // The rows are compared as a list or as a set, depending on the entry's ordered flag.
            // The actual rows are joined with "; " so the failure message shows them.
            EXPECT_TRUE(rowsMatch(outcome.rows, entry.rows, entry.ordered))
                << where(entry).toStdString() << "\n  rows: " << actual.join(QStringLiteral("; ")).toStdString();
        }
    }
}

} // namespace
