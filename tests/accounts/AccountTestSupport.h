#pragma once
// What the account-set tests share: the run's cluster with the catalogue and the template
// installed and no set left from an earlier test, a fresh home (for tmp/Temp.db and the settings),
// and quick looks into a set.
#include "common/TempHome.h"
#include "common/postgres/PostgresSupport.h"

#include "core/AccountSetInstallation.h"
#include "core/AccountSets.h"

#include "pg/Identifiers.h"
#include "schema/AccountSetSchema.h"

#include <gtest/gtest.h>

#include <memory>

namespace kv::test {

inline const QString SetPassword = QStringLiteral("set-pass");

class AccountSetsTest : public PostgresTest {
protected:
    void SetUp() override
    {
        PostgresTest::SetUp();
        if (HasFatalFailure())
            return;
        sets = std::make_unique<accounts::AccountSets>(postgresValues(QString()));
        accounts::installAccountSets(*sets);
        for (const QString& database : setDatabases())
            dropDatabase(database);
        catalogue().execute(QStringLiteral("DELETE FROM account"));
    }

    static pg::Connection catalogue() { return connectPostgres(QString::fromUtf16(schema::AccountCatalogueName)); }

    // The databases of sets and of repairs.
    static QStringList setDatabases()
    {
        const pg::Result rows = connectPostgres().query(QStringLiteral(
            "SELECT datname FROM pg_database WHERE datname LIKE 'tovcrm%' OR datname LIKE 'tovmis%' ORDER BY datname"));
        QStringList names;
        for (int row = 0; row < rows.rowCount(); ++row)
            names.append(rows.text(row, u"datname"));
        return names;
    }

    accounts::AccountSet createSet(const QString& name, const QString& company = QStringLiteral("示范休闲会所"))
    {
        const server::MaintenanceResult created =
            sets->create({name, name, company, QStringLiteral("管理员"), SetPassword});
        EXPECT_TRUE(created.succeeded) << created.message.toStdString();
        return setNamed(name);
    }

    accounts::AccountSet setNamed(const QString& name) const
    {
        for (const accounts::AccountSet& set : sets->list()) {
            if (set.name == name)
                return set;
        }
        ADD_FAILURE() << "no set " << name.toStdString();
        return {};
    }

    // Runs statements on the set and waits until their session has ended, as another program that
    // was done with the set would have.
    void executeOn(const accounts::AccountSet& set, const QString& script) const
    {
        pg::Connection connection = connectPostgres(set.database);
        connection.executeScript(script);
        sets->closeSession(std::move(connection));
    }

    // The first column of the first row of a statement on the set's database.
    static QVariant scalar(const accounts::AccountSet& set, const QString& sql, const QVariantList& values = {})
    {
        const pg::Result rows = connectPostgres(set.database).query(sql, values);
        return rows.rowCount() > 0 ? rows.value(0, 0) : QVariant();
    }
    static qint64 count(const accounts::AccountSet& set, const QString& table)
    {
        return scalar(set, QStringLiteral("SELECT count(*) FROM ") + table).toLongLong();
    }

    TempHome home;
    std::unique_ptr<accounts::AccountSets> sets;
};

} // namespace kv::test
