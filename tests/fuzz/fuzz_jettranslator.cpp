// libFuzzer target of the Jet translator and the Jet functions: any client text must end in SQLite
// SQL or a JetSyntaxError, and whatever translates must prepare and run, or fail with a DbError,
// against the company schema.
#include "db/Database.h"
#include "db/JetTranslator.h"
#include "remote/Codec.h"
#include "schema/CompanySchema.h"
#include "schema/Ddl.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>

namespace {

// An empty company database in memory, limited as the server limits its connections: statements
// run for their expressions, and every write is rolled back so that one input never changes what
// the next one sees.
kv::db::Database& companyDatabase()
{
    static kv::db::Database database = [] {
        kv::db::Database created = kv::db::Database::open(QStringLiteral(":memory:"), kv::db::OpenMode::Create);
        kv::schema::createSchema(created, kv::schema::companyTables());
        sqlite3_limit(created.handle(), SQLITE_LIMIT_LENGTH, int(kv::remote::MaxFrameSize));
        return created;
    }();
    return database;
}

// Rows are capped: a cross join of a fuzzed FROM list is not what is being tested.
constexpr int RowLimit = 64;

void runTranslated(kv::db::Database& database, const QString& sql)
{
    try {
        kv::db::Statement statement = database.prepare(sql);
        kv::db::Transaction discarded(database);
        for (int rows = 0; rows < RowLimit && statement.step(); ++rows) {
        }
    } catch (const kv::db::DbError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kv::db::Database& database = companyDatabase();
    QString sql;
    try {
        sql = database.translateJet(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const kv::db::JetSyntaxError&) {
        return 0;
    }
    runTranslated(database, sql);
    return 0;
}
