#pragma once
// What the tests of the console's database tools share: a site with a company database full of
// demonstration rows and a repair template, a client that writes rows in a loop on a thread of its
// own, and quick looks into database files.
#include "ServerTestSupport.h"

#include "common/ScriptedInteraction.h"

#include "db/Database.h"
#include "remote/Connection.h"
#include "schema/CompanyDatabase.h"
#include "settings/Home.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace kv::test {

inline const QString AdministratorPassword = QStringLiteral("admin-pass");

// A site with the company database (demonstration rows, administrator "00" with
// AdministratorPassword) and the repair template, and the settings store a controller needs.
class MaintenanceSite {
public:
    MaintenanceSite()
    {
        QDir().mkpath(QFileInfo(live()).absolutePath());
        schema::CompanyDatabaseOptions options;
        options.demoRows = true;
        options.adminPassword = AdministratorPassword;
        schema::createCompanyDatabase(live(), options);
        schema::createRepairTemplate(Home::pathForWriting(QString::fromUtf16(schema::RepairTemplateName)));
    }

    QString live() const { return site.databasePath(); }
    QString file(const QString& relative) const { return site.home().path(relative); }

    ServerSite site{false};
};

// The first column of the first row, or an invalid value when there is none.
inline QVariant scalar(const QString& path, const QString& sql)
{
    db::Database database = db::Database::open(path, db::OpenMode::ReadOnly);
    db::Statement statement = database.prepare(sql);
    return statement.step() ? statement.value(0) : QVariant();
}

inline qint64 countRows(const QString& path, const QString& table)
{
    return scalar(path, QStringLiteral("SELECT count(*) FROM %1").arg(table)).toLongLong();
}

// The first column of every row.
inline QStringList column(const QString& path, const QString& sql)
{
    db::Database database = db::Database::open(path, db::OpenMode::ReadOnly);
    db::Statement statement = database.prepare(sql);
    QStringList values;
    while (statement.step())
        values.append(statement.value(0).toString());
    return values;
}

// A client that inserts one employee row per call, each its own committed statement, until
// stopped or disconnected; it remembers the codes the server confirmed.
class LoopingWriter {
public:
    using Connect = std::function<std::unique_ptr<remote::Connection>()>;

    explicit LoopingWriter(Connect connect)
        : m_thread(QThread::create([this, connect = std::move(connect)] { write(connect); }))
    {
        m_thread->start();
    }
    ~LoopingWriter() { stop(); }

    // Waits (processing events) until at least count rows are confirmed.
    bool waitForConfirmed(int count) const
    {
        return QTest::qWaitFor([&] { return confirmedCount() >= count; }, 20000);
    }
    void stop()
    {
        m_stop = true;
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_thread->isFinished(); }, 20000)) << "the writer did not stop";
        m_thread->wait();
    }
    bool waitUntilEnded() const { return QTest::qWaitFor([&] { return m_thread->isFinished(); }, 20000); }

    QStringList confirmed() const
    {
        QMutexLocker lock(&m_mutex);
        return m_confirmed;
    }
    int confirmedCount() const { return int(confirmed().size()); }
    bool failed() const { return m_failed; }

private:
    void write(const Connect& connect)
    {
        try {
            std::unique_ptr<remote::Connection> connection = connect();
            for (int number = 1; !m_stop; ++number) {
                const QString code = QStringLiteral("W%1").arg(number);
                connection->execute(QStringLiteral("DPSQL"),
                                    QStringLiteral("insert into B_Emp (EID, EName) values ('%1', 'writer')").arg(code));
                QMutexLocker lock(&m_mutex);
                m_confirmed.append(code);
            }
        } catch (const std::exception&) {
            m_failed = true;
        }
    }

    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    mutable QMutex m_mutex;
    QStringList m_confirmed;
};

} // namespace kv::test
