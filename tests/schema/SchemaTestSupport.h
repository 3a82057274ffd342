#pragma once
// A fresh company database in a temporary home, and small readers for the tests of the schema.
#include "common/TempHome.h"
#include "db/Database.h"
#include "schema/CompanyDatabase.h"

#include <QString>
#include <gtest/gtest.h>
#include <QVariant>

namespace kv::test {

inline constexpr char16_t TestPassword[] = u"开门123";

inline QVariant scalar(db::Database& database, const QString& sql)
{
    db::Statement statement = database.prepare(sql);
    return statement.step() ? statement.value(0) : QVariant();
}

inline QVariantList column(db::Database& database, const QString& sql)
{
    db::Statement statement = database.prepare(sql);
    QVariantList values;
    while (statement.step())
        values << statement.value(0);
    return values;
}

class CompanyDatabaseTest : public ::testing::Test {
protected:
    QString databasePath() const { return m_home.path(QStringLiteral("Data/VIZuvo.db")); }

    db::Database createAndOpen(bool demoRows = false)
    {
        schema::CompanyDatabaseOptions options;
        options.demoRows = demoRows;
        options.adminPassword = QString::fromUtf16(TestPassword);
        schema::createCompanyDatabase(databasePath(), options);
        return db::Database::open(databasePath());
    }

    TempHome m_home;
};

} // namespace kv::test
