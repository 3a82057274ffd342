/*
 * Sets up the two roles that serve a head office database, and checks a serving connection against
 * them. establishLeastPrivilege takes both role names from the connection's current database
 * through rolesOf. It makes or renews each role with ensureRole and gives the owner a fresh random
 * password through setPassword. It then hands every public table to the owner and grants the
 * reader its reads, with all of these steps inside one transaction. leastPrivilegeProblem runs
 * later on the connection that serves branches and reports a superuser login or a missing reader
 * membership. The helpers expect a superuser connection.
 */
#include "headoffice/HeadOfficeRoles.h"

#include "pg/Identifiers.h"
#include "pg/PgError.h"

#include <QRandomGenerator>

namespace kv::headoffice {

namespace {

// What a branch may see of L_FD: never the registration password, the GUID or the credential.
const QStringList PublicBranchColumns = {QStringLiteral("l_id"), QStringLiteral("l_name"), QStringLiteral("isreg"),
                                         QStringLiteral("updatatime"), QStringLiteral("ttype")};

// The predefined roles that reach the server's files and programs.
const QStringList ServerAccessRoles = {QStringLiteral("pg_read_server_files"), QStringLiteral("pg_write_server_files"),
                                       QStringLiteral("pg_execute_server_program")};

// Each of the 32 characters is drawn by the system generator from 56 symbols (I, O, l, o, 0 and 1
// are left out), about 186 bits in all. sizeof counts the terminating NUL, so the bound is one
// less and the NUL is never picked.
QString newPassword()
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    QString password;
    for (int i = 0; i < 32; ++i)
        password += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet) - 1)]);
    return password;
}

// The role is created only when absent, but ALTER ROLE runs either way, so a renewed role is
// brought back to the given attributes. Any membership of a server-access role that shows up is
// then revoked.
void ensureRole(pg::Connection& superuser, const QString& role, const QString& attributes)
{
    const QString name = pg::quoteIdentifier(role);
    // The lookup binds the plain name; the DDL needs the quoted identifier, because identifiers
    // cannot be bound.
    if (superuser.query(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = $1"), {role}).rowCount() == 0)
        superuser.execute(QStringLiteral("CREATE ROLE %1").arg(name));
    superuser.execute(QStringLiteral("ALTER ROLE %1 %2").arg(name, attributes));
    for (const QString& access : ServerAccessRoles) {
        // pg_has_role's boolean comes back as the text "t" or "f".
        if (superuser.query(QStringLiteral("SELECT pg_has_role($1, $2, 'MEMBER')"), {role, access}).text(0, 0) == u"t")
            superuser.execute(QStringLiteral("REVOKE %1 FROM %2").arg(access, name));
    }
}

// A password cannot be bound; PostgreSQL's own format() quotes it as a literal.
void setPassword(pg::Connection& superuser, const QString& role, const QString& password)
{
    const QString statement =
        superuser.query(QStringLiteral("SELECT format('ALTER ROLE %I PASSWORD %L', $1::text, $2::text)"), {role, password})
            .text(0, 0);
    superuser.execute(statement);
}

} // namespace

// For the database "kvho" this gives the roles "kvho_owner" and "kvho_reader".
HeadOfficeRoles rolesOf(const QString& database)
{
    return {database + QStringLiteral("_owner"), database + QStringLiteral("_reader")};
}

QString establishLeastPrivilege(pg::Connection& superuser)
{
    const QString database = superuser.query(QStringLiteral("SELECT current_database()")).text(0, 0);
    const HeadOfficeRoles roles = rolesOf(database);
    const QString owner = pg::quoteIdentifier(roles.owner);
    const QString reader = pg::quoteIdentifier(roles.reader);
    // The password is drawn before the transaction starts; it is the value returned once
    // everything commits.
    const QString password = newPassword();
    pg::Transaction transaction(superuser);
    const QString limits = QStringLiteral("NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS");
    // NOINHERIT keeps the reader's grants from applying to the owner on their own; the owner
    // reaches them only by SET ROLE, which the grant of the reader to it below allows.
    ensureRole(superuser, roles.owner, QStringLiteral("LOGIN NOINHERIT ") + limits);
    ensureRole(superuser, roles.reader, QStringLiteral("NOLOGIN ") + limits);
    setPassword(superuser, roles.owner, password);
    superuser.execute(QStringLiteral("GRANT %1 TO %2").arg(reader, owner));
    const QString name = pg::quoteIdentifier(database);
    // After this, only the owner may connect, and no role but those granted USAGE may use the
    // public schema.
    superuser.execute(QStringLiteral("REVOKE ALL ON DATABASE %1 FROM PUBLIC").arg(name));
    superuser.execute(QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(name, owner));
    superuser.execute(QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC"));
    superuser.execute(QStringLiteral("GRANT USAGE ON SCHEMA public TO %1, %2").arg(owner, reader));
    const pg::Result tables =
        superuser.query(QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = 'public' ORDER BY tablename"));
    for (int row = 0; row < tables.rowCount(); ++row)
        superuser.execute(QStringLiteral("ALTER TABLE %1 OWNER TO %2").arg(pg::quoteIdentifier(tables.text(row, 0)), owner));
    // The reader's table grants are reset before they are given again, so a renewal leaves nothing
    // from an earlier run.
    superuser.execute(QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM %1").arg(reader));
    superuser.execute(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(reader));
    // A table-wide SELECT would cover every column, so it is taken back before the column list is
    // granted.
    superuser.execute(QStringLiteral("REVOKE SELECT ON l_fd FROM %1").arg(reader));
    superuser.execute(QStringLiteral("GRANT SELECT (%1) ON l_fd TO %2").arg(PublicBranchColumns.join(QStringLiteral(", ")), reader));
    superuser.execute(QStringLiteral("ALTER TABLE l_transferbatch ENABLE ROW LEVEL SECURITY"));
    // The policy is dropped first so that a second run can create it again. current_setting(...,
    // true) yields NULL when the setting is unset, so the reader then sees no batch. The owner, as
    // the table's owner, is not filtered.
    superuser.execute(QStringLiteral("DROP POLICY IF EXISTS kv_own_batches ON l_transferbatch"));
    superuser.execute(QStringLiteral("CREATE POLICY kv_own_batches ON l_transferbatch FOR SELECT TO %1 USING "
                                     "(lower(branchguid) = lower(current_setting('%2', true)))")
                          .arg(reader, QString::fromLatin1(BranchGuidSetting)));
    // The reader loses set_config, so while it is the current role it cannot change the branch
    // setting that the policy reads.
    superuser.execute(QStringLiteral("REVOKE EXECUTE ON FUNCTION pg_catalog.set_config(text, text, boolean) FROM PUBLIC"));
    superuser.execute(QStringLiteral("GRANT EXECUTE ON FUNCTION pg_catalog.set_config(text, text, boolean) TO %1").arg(owner));
    transaction.commit();
    return password;
}

// An empty answer means the connection is fit.
QString leastPrivilegeProblem(pg::Connection& connection)
{
    const pg::Result self = connection.query(
        QStringLiteral("SELECT r.rolsuper, current_database(), current_user FROM pg_roles r WHERE r.rolname = current_user"));
    // A superuser would bypass every grant and policy above.
    if (self.rowCount() == 1 && self.text(0, 0) == u"t")
        return QStringLiteral("the head office connects to PostgreSQL as the superuser %1; run kvdb create --head-office "
                              "once to make its own role")
            .arg(self.text(0, 2));
    const QString reader = rolesOf(self.text(0, 1)).reader;
    const pg::Result member = connection.query(
        QStringLiteral("SELECT pg_has_role(current_user, r.oid, 'MEMBER') FROM pg_roles r WHERE r.rolname = $1"), {reader});
    // Membership in the reader role is what lets the session's SET LOCAL ROLE work.
    if (member.rowCount() != 1 || member.text(0, 0) != u"t")
        return QStringLiteral("the head office's role cannot read as %1; run kvdb create --head-office once").arg(reader);
    return {};
}

} // namespace kv::headoffice
