#include "db/Database.h"

#include "db/Identifiers.h"
#include "db/JetFunctions.h"
#include "db/JetSqlOperators.h"
#include "db/JetTranslator.h"
#include "text/JetDate.h"
#include "text/Money.h"

#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <sqlite3.h>

#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

namespace kv::db {

namespace {

// SQLite's message for the connection's last failure, with the SQL it failed on: for client SQL
// the client's own text and functions, never what it was translated to.
DbError sqliteError(sqlite3* db, QStringView sql, const TranslatedStatement* translation = nullptr)
{
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    if (translation)
        return DbError(sqlite3_extended_errcode(db),
                       QStringLiteral("%1 (SQL: %2)").arg(translation->clientMessage(message), translation->jetSql));
    return DbError(sqlite3_extended_errcode(db), QStringLiteral("%1 (SQL: %2)").arg(message, sql));
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// True when [pos, end) holds nothing SQLite would run: blanks, semicolons and comments.
bool isOnlyTrailing(const char* pos, const char* end)
{
    const std::string_view rest(pos, size_t(end - pos));
    size_t i = 0;
    while (i < rest.size()) {
        if (isBlank(rest[i]) || rest[i] == ';') {
            ++i;
        } else if (rest.substr(i, 2) == "--") {
            const size_t lineEnd = rest.find('\n', i);
            i = lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1;
        } else if (rest.substr(i, 2) == "/*") {
            // An unclosed comment runs to the end of the text, as SQLite reads it.
            const size_t close = rest.find("*/", i + 2);
            i = close == std::string_view::npos ? rest.size() : close + 2;
        } else {
            return false;
        }
    }
    return true;
}

// Used where throwing is not allowed (destructors): the failure is reported, never raised.
void runQuietly(sqlite3* db, const QString& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK)
        qWarning("database: %s failed: %s", qUtf8Printable(sql), message ? message : "");
    sqlite3_free(message);
}

int openFlags(OpenMode mode)
{
    switch (mode) {
    case OpenMode::ReadOnly:
        return SQLITE_OPEN_READONLY;
    case OpenMode::Create:
        return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    case OpenMode::ReadWrite:
        break;
    }
    return SQLITE_OPEN_READWRITE;
}

} // namespace

// ---- DbError ----

DbError::DbError(int code, const QString& message) : std::runtime_error(message.toStdString()), m_code(code) {}

bool DbError::isBusy() const
{
    return (m_code & 0xff) == SQLITE_BUSY;
}

bool DbError::isConstraint() const
{
    return (m_code & 0xff) == SQLITE_CONSTRAINT;
}

// ---- Statement ----

Statement::Statement(Statement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_stmt(std::exchange(other.m_stmt, nullptr)),
      m_translation(std::move(other.m_translation))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    std::swap(m_db, other.m_db);
    std::swap(m_stmt, other.m_stmt);
    std::swap(m_translation, other.m_translation);
    return *this;
}

DbError Statement::lastError() const
{
    return sqliteError(m_db, sql(), m_translation.get());
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Statement& Statement::bind(int index, const QVariant& value)
{
    reset();
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<Money>())
        return bind(index, value.value<Money>());

    int rc = SQLITE_OK;
    switch (type.id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        rc = sqlite3_bind_null(m_stmt, index);
        break;
    case QMetaType::Bool:
        rc = sqlite3_bind_int(m_stmt, index, value.toBool() ? -1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
        break;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            throw DbError(SQLITE_RANGE, QStringLiteral("the value %1 for parameter %2 does not fit a 64-bit integer (SQL: %3)")
                                            .arg(value.toULongLong()).arg(index).arg(sql()));
        rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
        break;
    case QMetaType::QString:
    case QMetaType::QChar: {
        // Bound from a real buffer even when empty: a null pointer would bind NULL, not ''.
        const QByteArray utf8 = value.toString().toUtf8();
        rc = sqlite3_bind_text(m_stmt, index, utf8.isEmpty() ? "" : utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        rc = bytes.isEmpty() ? sqlite3_bind_zeroblob(m_stmt, index, 0)
                             : sqlite3_bind_blob(m_stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime: {
        const double days = type.id() == QMetaType::QDateTime ? toJetDays(value.toDateTime())
                            : type.id() == QMetaType::QDate   ? toJetDays(value.toDate())
                                                              : toJetDays(value.toTime());
        rc = std::isnan(days) ? sqlite3_bind_null(m_stmt, index) : sqlite3_bind_double(m_stmt, index, days);
        break;
    }
    default:
        throw DbError(SQLITE_MISMATCH, QStringLiteral("a %1 cannot be bound to parameter %2 (SQL: %3)")
                                           .arg(QString::fromLatin1(type.name())).arg(index).arg(sql()));
    }
    if (rc != SQLITE_OK)
        throw lastError();
    return *this;
}

Statement& Statement::bind(int index, const Money& value)
{
    reset();
    if (sqlite3_bind_double(m_stmt, index, value.toDouble()) != SQLITE_OK)
        throw lastError();
    return *this;
}

Statement& Statement::bindAll(const QVariantList& values)
{
    // A parameter left unbound would silently be NULL.
    const int expected = sqlite3_bind_parameter_count(m_stmt);
    if (values.size() != expected)
        throw DbError(SQLITE_RANGE, QStringLiteral("%1 values given for %2 parameters (SQL: %3)")
                                        .arg(values.size()).arg(expected).arg(sql()));
    for (int i = 0; i < expected; ++i)
        bind(i + 1, values.at(i));
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const DbError error = lastError();
    sqlite3_reset(m_stmt);
    throw error;
}

int Statement::execute()
{
    reset();
    // sqlite3_changes() keeps the count of the last INSERT/UPDATE/DELETE, so a statement that
    // changed nothing (DDL, a SELECT) is told apart by the running total.
    const sqlite3_int64 before = sqlite3_total_changes64(m_db);
    while (step()) {
    }
    return sqlite3_total_changes64(m_db) == before ? 0 : sqlite3_changes(m_db);
}

void Statement::reset()
{
    // The result repeats the last step's failure, which step() has already reported.
    sqlite3_reset(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

ResultColumn Statement::column(int index) const
{
    if (index < 0 || index >= columnCount())
        throw DbError(SQLITE_RANGE, QStringLiteral("no result column %1 (SQL: %2)").arg(index).arg(sql()));
    ResultColumn column;
    column.name = QString::fromUtf8(sqlite3_column_name(m_stmt, index));
    const char* table = sqlite3_column_table_name(m_stmt, index);
    const char* origin = sqlite3_column_origin_name(m_stmt, index);
    if (!table || !origin) {
        // Types that do not line up with the columns (a * over a table the catalog missed) would
        // type the wrong ones.
        if (m_translation && m_translation->resultTypes.size() == columnCount())
            column.type = m_translation->resultTypes.at(index);
        return column;
    }
    column.baseTable = QString::fromUtf8(table);
    column.baseColumn = QString::fromUtf8(origin);

    const char* declared = nullptr;
    int notNull = 0;
    int primaryKey = 0;
    int autoIncrement = 0;
    if (sqlite3_table_column_metadata(m_db, sqlite3_column_database_name(m_stmt, index), table, origin, &declared,
                                      nullptr, &notNull, &primaryKey, &autoIncrement)
        != SQLITE_OK)
        declared = sqlite3_column_decltype(m_stmt, index);
    column.type = columnTypeFromDeclared(QString::fromUtf8(declared), autoIncrement != 0);
    column.primaryKey = primaryKey != 0;
    column.autoIncrement = autoIncrement != 0;
    // An auto-number is never NULL in a stored row, though SQLite does not declare it NOT NULL.
    column.nullable = notNull == 0 && autoIncrement == 0;
    return column;
}

QList<ResultColumn> Statement::columns() const
{
    QList<ResultColumn> result;
    for (int i = 0; i < columnCount(); ++i)
        result << column(i);
    return result;
}

QVariant Statement::value(int index) const
{
    // The column is looked up once; reading its value then costs no further checks, where each
    // sqlite3_column_ call looks it up again.
    sqlite3_value* const stored = sqlite3_column_value(m_stmt, index);
    switch (sqlite3_value_type(stored)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_value_int64(stored)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(stored));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(stored));
        return QVariant(QString::fromUtf8(text, sqlite3_value_bytes(stored)));
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_value_blob(stored));
        return QVariant(QByteArray(bytes, sqlite3_value_bytes(stored)));
    }
    default:
        return {};
    }
}

bool Statement::isNull(int index) const
{
    return sqlite3_column_type(m_stmt, index) == SQLITE_NULL;
}

bool Statement::returnsRows() const
{
    return columnCount() > 0;
}

QString Statement::sql() const
{
    return QString::fromUtf8(sqlite3_sql(m_stmt));
}

// ---- Database ----

struct Database::CatalogCache {
    int schemaVersion = 0;
    Catalog catalog;
};

Database Database::open(const QString& path, OpenMode mode, int busyTimeoutMs, Journal journal)
{
    // SQLite takes an empty name for a private temporary file: a missing setting, never a database.
    if (path.isEmpty())
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("no database file given"));
    sqlite3* handle = nullptr;
    // One connection per thread, so SQLite's own mutexes would only cost time.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, openFlags(mode) | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    Database db(handle, path);
    if (rc != SQLITE_OK) {
        if (mode != OpenMode::Create && !QFileInfo::exists(path))
            throw DbError(rc, QStringLiteral("the database file %1 does not exist").arg(path));
        throw DbError(rc, QStringLiteral("cannot open the database file %1: %2")
                              .arg(path, QString::fromUtf8(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc))));
    }
    try {
        db.configure(mode, busyTimeoutMs, journal);
    } catch (const DbError& error) {
        throw DbError(error.code(), QStringLiteral("%1: %2").arg(path, error.message()));
    }
    return db;
}

void Database::configure(OpenMode mode, int busyTimeoutMs, Journal journal)
{
    sqlite3_extended_result_codes(m_db, 1);
    setBusyTimeout(busyTimeoutMs);
    if (mode != OpenMode::ReadOnly) {
        // SQLite opens a file it may not write read-only without saying so.
        if (sqlite3_db_readonly(m_db, "main") == 1)
            throw DbError(SQLITE_READONLY, QStringLiteral("the database file is read-only"));
        switchJournal(QStringLiteral("main"), journal);
    }
    // Our rounding triggers update the row that fired them; recursion would fire them again.
    exec(u"PRAGMA recursive_triggers = OFF; PRAGMA foreign_keys = OFF;");
    registerJetFunctions(m_db);
    registerJetOperators(m_db);
}

void Database::switchJournal(const QString& schemaName, Journal journal)
{
    // Readers and the one writer of the server's many connections must not block each other;
    // files that commit together keep a rollback journal.
    const bool writeAhead = journal == Journal::WriteAheadLog;
    Statement pragma = prepare(QStringLiteral("PRAGMA %1.journal_mode = %2")
                                   .arg(schemaName, writeAhead ? QStringLiteral("WAL") : QStringLiteral("DELETE")));
    const QString mode = pragma.step() ? pragma.value(0).toString().toLower() : QString();
    if (mode == u"memory" || mode == (writeAhead ? u"wal" : u"delete"))
        return;
    throw DbError(0, writeAhead ? QStringLiteral("cannot switch to write-ahead logging; the journal mode stays %1").arg(mode)
                                : QStringLiteral("cannot leave write-ahead logging while another connection has the file "
                                                 "open; the journal mode stays %1").arg(mode));
}

void Database::attach(const QString& path, const QString& schemaName, Journal journal)
{
    if (!QFileInfo::exists(path))
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("the database file %1 does not exist").arg(path));
    prepare(QStringLiteral("ATTACH DATABASE ? AS %1").arg(schemaName)).bind(1, path).execute();
    try {
        switchJournal(schemaName, journal);
    } catch (const DbError& error) {
        exec(QStringLiteral("DETACH DATABASE %1").arg(schemaName));
        throw DbError(error.code(), QStringLiteral("%1: %2").arg(path, error.message()));
    }
}

Database::Database(sqlite3* db, QString path) : m_db(db), m_path(std::move(path)) {}

Database::Database(Database&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_path(std::move(other.m_path)), m_catalog(std::move(other.m_catalog)),
      m_schemaVersion(std::move(other.m_schemaVersion))
{
}

Database& Database::operator=(Database&& other) noexcept
{
    std::swap(m_db, other.m_db);
    std::swap(m_path, other.m_path);
    std::swap(m_catalog, other.m_catalog);
    std::swap(m_schemaVersion, other.m_schemaVersion);
    return *this;
}

Database::~Database()
{
    m_schemaVersion.reset();
    // close_v2 defers the close until statements that outlive us are finalized.
    sqlite3_close_v2(m_db);
}

Statement Database::prepare(QStringView sql)
{
    return prepare(sql, nullptr);
}

Statement Database::prepare(QStringView sql, const TranslatedStatement* translation)
{
    const QByteArray utf8 = sql.toUtf8();
    const char* end = utf8.constData() + utf8.size();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, &tail);
    Statement statement(m_db, stmt);
    if (rc != SQLITE_OK)
        throw sqliteError(m_db, sql, translation);
    if (!stmt)
        throw DbError(0, QStringLiteral("no SQL statement in: %1").arg(sql));
    // A second statement would run unseen by whoever checked the first.
    if (!isOnlyTrailing(tail, end))
        throw DbError(0, QStringLiteral("only one SQL statement may be given: %1").arg(sql));
    return statement;
}

void Database::exec(QStringView script)
{
    const QByteArray utf8 = script.toUtf8();
    const char* pos = utf8.constData();
    const char* end = pos + utf8.size();
    while (pos < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, pos, int(end - pos), &stmt, &tail);
        Statement statement(m_db, stmt);
        if (rc != SQLITE_OK)
            throw sqliteError(m_db, QString::fromUtf8(pos, end - pos));
        if (stmt)
            statement.execute();
        if (!tail || tail <= pos)
            break;
        pos = tail;
    }
}

Statement Database::prepareJet(QStringView jetSql)
{
    const TranslatedStatement translated = translateJetStatement(jetSql);
    if (translated.makeTable)
        throw DbError(0, QStringLiteral("a make-table query is no one statement: %1").arg(jetSql));
    return prepare(translated.crosstab ? pivoted(translated) : translated);
}

QString Database::translateJet(QStringView jetSql)
{
    return kv::db::translateJet(jetSql, catalog());
}

TranslatedStatement Database::translateJetStatement(QStringView jetSql)
{
    return kv::db::translateJetStatement(jetSql, catalog());
}

Statement Database::prepare(const TranslatedStatement& translated)
{
    auto translation = std::make_shared<const TranslatedStatement>(translated);
    Statement statement = prepare(translated.sql, translation.get());
    statement.m_translation = std::move(translation);
    return statement;
}

// Jet's limit of a result's columns, which a pivot over many values reaches.
constexpr int MaxCrosstabColumns = 255;

TranslatedStatement Database::pivoted(const TranslatedStatement& crosstab, const QVariantList& params)
{
    TranslatedStatement pass = crosstab;
    pass.sql = crosstab.crosstab->valuesSql;
    pass.crosstab.reset();
    pass.resultTypes.clear();
    Statement values = prepare(pass);
    // The values' statement holds only the parameters of the WHERE.
    const int parameters = sqlite3_bind_parameter_count(values.handle());
    for (int i = 0; i < params.size() && i < parameters; ++i)
        values.bind(i + 1, params[i]);
    QVariantList pivots;
    QStringList names;
    while (values.step()) {
        pivots.append(values.value(0));
        names.append(values.value(1).toString());
    }
    const qsizetype columns = crosstab.crosstab->rowTypes.size() + pivots.size();
    if (columns > MaxCrosstabColumns)
        throw DbError(0, QStringLiteral("Too many crosstab column headers (%1). (SQL: %2)").arg(pivots.size()).arg(crosstab.jetSql));
    return crosstab.pivoted(pivots, names);
}

int Database::schemaVersion()
{
    if (!m_schemaVersion)
        m_schemaVersion = std::make_unique<Statement>(prepare(u"PRAGMA main.schema_version"));
    const int version = m_schemaVersion->step() ? int(m_schemaVersion->value(0).toLongLong()) : 0;
    m_schemaVersion->reset();
    return version;
}

const Catalog& Database::catalog()
{
    // Read before the tables, so a change made in between is caught by the next call.
    const int version = schemaVersion();
    if (!m_catalog)
        m_catalog = std::make_unique<CatalogCache>(CatalogCache{version, Catalog::read(m_db)});
    else if (m_catalog->schemaVersion != version)
        *m_catalog = CatalogCache{version, Catalog::read(m_db)};
    return m_catalog->catalog;
}

qint64 Database::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Database::changes() const
{
    return sqlite3_changes(m_db);
}

bool Database::inTransaction() const
{
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

void Database::setBusyTimeout(int ms)
{
    sqlite3_busy_timeout(m_db, ms);
}

// ---- Transaction ----

Transaction::Transaction(Database& db) : m_db(db)
{
    // IMMEDIATE takes the write lock now, so a busy database fails here rather than mid-way.
    m_db.exec(u"BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    if (m_open && m_db.inTransaction())
        runQuietly(m_db.handle(), QStringLiteral("ROLLBACK"));
}

void Transaction::commit()
{
    if (!m_open)
        throw DbError(0, QStringLiteral("the transaction was already committed"));
    m_db.exec(u"COMMIT");
    m_open = false;
}

// ---- Savepoint ----

Savepoint::Savepoint(Database& db, QString name) : m_db(db), m_name(std::move(name))
{
    if (!isPlainIdentifier(m_name))
        throw DbError(0, QStringLiteral("invalid savepoint name: %1").arg(m_name));
    m_db.exec(QStringLiteral("SAVEPOINT ") + quoteIdentifier(m_name));
}

Savepoint::~Savepoint()
{
    if (m_open && m_db.inTransaction())
        runQuietly(m_db.handle(), QStringLiteral("ROLLBACK TO %1; RELEASE %1").arg(quoteIdentifier(m_name)));
}

void Savepoint::release()
{
    if (!m_open)
        throw DbError(0, QStringLiteral("the savepoint %1 was already released").arg(m_name));
    m_db.exec(QStringLiteral("RELEASE ") + quoteIdentifier(m_name));
    m_open = false;
}

} // namespace kv::db
