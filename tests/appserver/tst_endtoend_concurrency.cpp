/*
 * Eight threads, each with its own connection to one test server, repeatedly add one to a shared
 * B_Goods row and to a row of their own. They alternate between single applies and transactions.
 * Afterwards the row totals must show that no increment was lost: 160 on SHARED and 20 on each own
 * row. All threads share one deadline, and missing it is treated as a deadlock. Conflicts are
 * summed through an atomic and reported, not asserted.
 */
#include "SessionTestSupport.h"
#include "common/server/TestServer.h"

#include <QMutex>
#include <QThread>

#include <atomic>

using namespace kv;
using namespace kv::remote;
using namespace kv::test;

namespace {

constexpr int Clients = 8;
constexpr int Rounds = 20;
// One deadline is shared by all threads in the wait loop, so this is the bound for the whole run,
// not per thread.
constexpr int FinishWithinMs = 90 * 1000;
const QString Provider = QStringLiteral("DPSQL");

QString goodsRow(const QString& code)
{
    return QStringLiteral("select AG_ID, G_ID, XNum from B_Goods where G_ID = '%1'").arg(code);
}

// One client's work: every round adds one to the shared row and one to its own, half the rounds
// by single applies (a where-all conflict is retried after reading again), half inside DBTran.
class Incrementer {
public:
    Incrementer(Connection& connection, QString ownCode) : m_connection(connection), m_ownCode(std::move(ownCode)) {}

    void run()
    {
        for (int round = 0; round < Rounds; ++round) {
            // Even rounds 0, 2, …, 18 use single applies and the ten odd rounds use transactions;
            // either way each round adds exactly one to each row.
            if (round % 2 == 0) {
                incrementUntilSaved(QStringLiteral("SHARED"));
                incrementUntilSaved(m_ownCode);
            } else {
                incrementBothInOneTransaction();
            }
        }
    }

    int conflicts() const { return m_conflicts; }

private:
    // False when the row had changed since it was read.
    bool increment(const QString& code, const QString& provider)
    {
        // Each attempt reads afresh, so a retry builds its delta from the latest value, e.g.
        // reading 7 and writing 8.
        const DataPacket row = m_connection.open(Provider, goodsRow(code));
        const qint64 number = valueOf(row, 0, u"XNum").toLongLong();
        const Delta delta = DeltaBuilder(row).modify(0, {{QStringLiteral("XNum"), QVariant::fromValue(number + 1)}}).delta();
        // A reply with any error counts as a lost race and is counted, even inside a transaction.
        const bool saved = m_connection.apply(provider, delta).errorCount == 0;
        if (!saved)
            ++m_conflicts;
        return saved;
    }

    void incrementUntilSaved(const QString& code)
    {
        // The loop only ends once one apply is saved, so each call adds exactly one.
        while (!increment(code, QStringLiteral("DPSQL1"))) {
        }
    }

    void incrementBothInOneTransaction()
    {
        for (;;) {
            m_connection.dbTran();
            // If SHARED is not saved, the short-circuit skips the own row; a failure of either
            // rolls back both before the next try.
            if (increment(QStringLiteral("SHARED"), QStringLiteral("DPSQL2"))
                && increment(m_ownCode, QStringLiteral("DPSQL3"))) {
                m_connection.dbComit();
                return;
            }
            m_connection.dbRoll();
        }
    }

    // Held by reference: the connection must outlive the Incrementer.
    Connection& m_connection;
    QString m_ownCode;
    int m_conflicts = 0;
};

} // namespace

TEST(EndToEndConcurrencyTest, EightClientsIncrementingSharedAndOwnRowsLoseNoUpdate)
{
    TestServer server;
    auto setup = server.connect();
    // The codes are SHARED first, then OWN0 to OWN7; thread n takes codes[n + 1].
    QStringList codes = {QStringLiteral("SHARED")};
    for (int client = 0; client < Clients; ++client)
        codes << QStringLiteral("OWN%1").arg(client);
    for (const QString& code : codes)
        setup->execute(Provider, QStringLiteral("insert into B_Goods (G_ID, XNum) values ('%1', 0)").arg(code));

    QMutex mutex;
    QStringList failures;
    std::atomic<int> conflicts{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int client = 0; client < Clients; ++client) {
        threads.emplace_back(QThread::create([&, code = codes[client + 1]] {
            try {
                // The connection is made inside the thread, so no connection is used by two
                // threads.
                auto connection = server.connect();
                Incrementer incrementer(*connection, code);
                incrementer.run();
                conflicts += incrementer.conflicts();
            } catch (const std::exception& error) {
                // Threads can fail together, so appends to the shared list are serialised.
                QMutexLocker lock(&mutex);
                failures << QStringLiteral("%1: %2").arg(code, QString::fromUtf8(error.what()));
            }
        }));
        threads.back()->start();
    }
    QDeadlineTimer deadline(FinishWithinMs);
    for (const auto& thread : threads) {
        // qFatal ends the process instead of destroying QThreads that still run.
        if (!thread->wait(deadline))
            qFatal("the clients did not finish within %d ms: a deadlock", FinishWithinMs);
    }

    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    const DataPacket totals = setup->open(Provider, QStringLiteral("select G_ID, XNum from B_Goods order by G_ID"));
    // One SHARED row plus eight own rows: nine.
    ASSERT_EQ(totals.rowCount(), codes.size());
    for (int row = 0; row < totals.rowCount(); ++row) {
        const QString code = valueOf(totals, row, u"G_ID").toString();
        const qint64 expected = code == QStringLiteral("SHARED") ? Clients * Rounds : Rounds;
        EXPECT_EQ(valueOf(totals, row, u"XNum").toLongLong(), expected) << code.toStdString();
    }
    RecordProperty("whereAllConflicts", conflicts.load());
}
