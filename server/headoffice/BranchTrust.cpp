#include "headoffice/BranchTrust.h"

#include "apply/ApplyRule.h"
#include "headoffice/PgApplyEngine.h"
#include "pg/Identifiers.h"
#include "pg/PgError.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QUuid>

namespace kv::headoffice {

using remote::ChangeKind;
using remote::Delta;
using remote::RowChange;

namespace {

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString columnOf(const remote::FieldDef& field)
{
    return field.baseColumn.isEmpty() ? field.name : field.baseColumn;
}

QString sqlColumn(const QString& column)
{
    return pg::quoteIdentifier(column.toLower());
}

bool isBracedGuid(const QString& guid)
{
    return guid.size() == 38 && guid.startsWith(u'{') && !QUuid::fromString(guid).isNull();
}

QString newCredential()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray newSalt()
{
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
    return salt;
}

// ---- what a branch may write ----

enum ChangeKinds { Inserts = 1, Modifies = 2 };

// One table the steps write: the kinds of change they make there, and how a row names the branch
// it belongs to: by columns holding the branch's name (for bill heads either the sending or the
// receiving branch will do: an acceptance or a claim updates the head of a bill it received), or
// for bill lines by their head.
struct WriteRule {
    QString table;
    int kinds = 0;
    QStringList branchColumns;
    bool eitherOne = false;
    bool ofBillHead = false;
    QStringList writable;   // a modify writes only these; empty: any
};

const QList<WriteRule>& writeRules()
{
    const QStringList none;
    const QStringList branchName = {QStringLiteral("L_ID")};
    const QStringList membersBranch = {QStringLiteral("F_ID")};
    static const QList<WriteRule> rules = {
        {QStringLiteral("L_SaleOut"), Inserts | Modifies, {QStringLiteral("L_ID"), QStringLiteral("IL_ID")}, true, false, none},
        {QStringLiteral("L_SaleOutDetail"), Inserts | Modifies, none, false, true, none},
        {QStringLiteral("L_StoreGoodsSum"), Inserts | Modifies, branchName, false, false, none},
        {QStringLiteral("L_BillFlow"), Inserts, branchName, false, false, none},
        {QStringLiteral("L_PBillFlow"), Inserts, branchName, false, false, none},
        {QStringLiteral("P_VIPGoodsList"), Inserts, membersBranch, false, false, none},
        {QStringLiteral("P_VIPAddRecord"), Inserts, membersBranch, false, false, none},
        {QStringLiteral("P_VIPMoney"), Inserts, {QStringLiteral("F_Name"), QStringLiteral("F_ID")}, false, false, none},
        // Members are the whole company's: the member upload edits them, never adds one.
        {QStringLiteral("P_VIP"), Modifies, none, false, false, none},
        // The branch's own row takes the time of its last sales upload, and nothing else.
        {QStringLiteral("L_FD"), Modifies, {QStringLiteral("L_Name")}, false, false, {QStringLiteral("upDataTime")}},
    };
    return rules;
}

const WriteRule* ruleOf(const QString& table)
{
    for (const WriteRule& rule : writeRules()) {
        if (sameName(rule.table, table))
            return &rule;
    }
    return nullptr;
}

class WriteCheck {
public:
    WriteCheck(pg::Connection& connection, PgTableCatalog& catalog, const BoundBranch& branch)
        : m_connection(connection), m_catalog(catalog), m_branch(branch)
    {
    }

    std::optional<QString> refused(const Delta& delta)
    {
        collectInsertedHeads(delta);
        return check(delta);
    }

private:
    // The bill heads this request inserts that name the branch, by number: lines nested under
    // them belong to the branch although the head is not stored yet. Numbers compare exactly, as
    // heads and lines are joined: a head of another letter case is another bill.
    void collectInsertedHeads(const Delta& delta)
    {
        const bool heads = sameName(server::updateTableOf(delta), QStringLiteral("L_SaleOut"));
        const int number = fieldOf(delta, QStringLiteral("O_ID"));
        for (const RowChange& row : delta.rows) {
            if (heads && number >= 0 && row.kind == ChangeKind::Insert
                && namesBranch(*ruleOf(QStringLiteral("L_SaleOut")), delta, row.current))
                m_insertedHeads.insert(row.current.value(number).toString());
            for (const Delta& nested : row.details)
                collectInsertedHeads(nested);
        }
    }

    std::optional<QString> check(const Delta& delta)
    {
        const QString table = server::updateTableOf(delta);
        const WriteRule* rule = ruleOf(table);
        if (!rule)
            return QStringLiteral("分店不能写入表 %1").arg(table);
        if (delta.inColumns())
            return checkColumns(*rule, delta);
        for (qsizetype index = 0; index < delta.rows.size(); ++index) {
            const RowChange& row = delta.rows[index];
            if (auto why = checkRow(*rule, delta, row))
                return QStringLiteral("%1 第 %2 行：%3").arg(table).arg(index + 1).arg(*why);
            for (const Delta& nested : row.details) {
                if (auto why = check(nested))
                    return why;
            }
        }
        return std::nullopt;
    }

    std::optional<QString> checkRow(const WriteRule& rule, const Delta& delta, const RowChange& row)
    {
        if (row.kind == ChangeKind::Delete)
            return QStringLiteral("分店不能删除总部的数据");
        if (row.kind == ChangeKind::Insert) {
            if (!(rule.kinds & Inserts))
                return QStringLiteral("分店不能新增这个表的数据");
            return checkOwner(rule, delta, row.current);
        }
        if (!(rule.kinds & Modifies))
            return QStringLiteral("分店不能修改这个表的数据");
        for (int i = 0; i < delta.fields.size(); ++i) {
            if (row.assigned.value(i) && !rule.writable.isEmpty()
                && !rule.writable.contains(columnOf(delta.fields[i]), Qt::CaseInsensitive))
                return QStringLiteral("分店不能修改列 %1").arg(columnOf(delta.fields[i]));
        }
        if (auto why = checkStoredRow(rule, delta, row))
            return why;
        // What it writes must still name the branch.
        if (rule.ofBillHead || !rule.branchColumns.isEmpty()) {
            for (int i = 0; i < delta.fields.size(); ++i) {
                if (row.assigned.value(i) && isOwnerColumn(rule, columnOf(delta.fields[i])))
                    return checkOwner(rule, delta, row.current);
            }
        }
        return std::nullopt;
    }

    // New rows in column form: each must name the branch in its branch columns. Lines of bills,
    // which belong to the branch by their heads, come as row changes only.
    std::optional<QString> checkColumns(const WriteRule& rule, const Delta& delta)
    {
        const QString table = server::updateTableOf(delta);
        if (!(rule.kinds & Inserts))
            return QStringLiteral("%1：分店不能新增这个表的数据").arg(table);
        if (rule.ofBillHead)
            return QStringLiteral("%1：这个表的数据不能按列上传").arg(table);
        QList<int> owners;
        for (const QString& column : rule.branchColumns) {
            owners.append(fieldOf(delta, column));
            if (owners.last() < 0)
                return QStringLiteral("%1：缺少分店列 %2").arg(table, column);
            if (delta.fields[owners.last()].type != remote::FieldType::Text)
                return QStringLiteral("%1：分店列 %2 的类型不对").arg(table, column);
        }
        qsizetype first = 0;
        for (const remote::DataPacket& part : delta.insertedParts) {
            for (qsizetype row = 0; row < part.rowCount(); ++row) {
                int named = 0;
                for (const int owner : std::as_const(owners)) {
                    const remote::Column& column = part.column(owner);
                    if (!column.isNull(row) && sameName(column.textAt(row).trimmed(), m_branch.name))
                        ++named;
                }
                if (rule.eitherOne ? named == 0 : named < owners.size())
                    return QStringLiteral("%1 第 %2 行：不是本店的数据").arg(table).arg(first + row + 1);
            }
            first += part.rowCount();
        }
        return std::nullopt;
    }

    static bool isOwnerColumn(const WriteRule& rule, const QString& column)
    {
        return rule.ofBillHead ? sameName(column, QStringLiteral("O_ID")) : rule.branchColumns.contains(column, Qt::CaseInsensitive);
    }

    std::optional<QString> checkOwner(const WriteRule& rule, const Delta& delta, const QVariantList& values)
    {
        if (rule.ofBillHead) {
            const int number = fieldOf(delta, QStringLiteral("O_ID"));
            if (number < 0 || server::isNullInDelta(values.value(number)))
                return QStringLiteral("明细没有单号");
            return headOfBranch(values.value(number).toString()) ? std::nullopt
                                                                  : std::optional(QStringLiteral("单据 %1 不是本店的单据")
                                                                                      .arg(values.value(number).toString()));
        }
        if (rule.branchColumns.isEmpty())
            return std::nullopt;
        for (const QString& column : rule.branchColumns) {
            if (fieldOf(delta, column) < 0)
                return QStringLiteral("缺少分店列 %1").arg(column);
        }
        if (namesBranch(rule, delta, values))
            return std::nullopt;
        QStringList foreign;
        for (const QString& column : rule.branchColumns)
            foreign << QStringLiteral("%1 = %2").arg(column, values.value(fieldOf(delta, column)).toString());
        return QStringLiteral("不是本店的数据（%1）").arg(foreign.join(QStringLiteral(", ")));
    }

    bool namesBranch(const WriteRule& rule, const Delta& delta, const QVariantList& values)
    {
        int named = 0;
        for (const QString& column : rule.branchColumns) {
            const QVariant value = values.value(fieldOf(delta, column));
            if (!server::isNullInDelta(value) && sameName(value.toString().trimmed(), m_branch.name))
                ++named;
        }
        return rule.eitherOne ? named > 0 : named == rule.branchColumns.size();
    }

    bool headOfBranch(const QString& number)
    {
        if (m_insertedHeads.contains(number))
            return true;
        return m_connection
                   .query(QStringLiteral("SELECT 1 FROM l_saleout WHERE o_id = $1 AND "
                                         "(lower(trim(l_id)) = lower($2) OR lower(trim(il_id)) = lower($2)) FOR UPDATE"),
                          {number, m_branch.name})
                   .rowCount()
            > 0;
    }

    // The rows the modify's key finds, as stored: each must be the branch's. The delta must carry
    // the whole key, so that the apply finds its row by the same values.
    std::optional<QString> checkStoredRow(const WriteRule& rule, const Delta& delta, const RowChange& row)
    {
        const PgTable& table = m_catalog.table(server::updateTableOf(delta));
        QStringList conditions;
        QVariantList keys;
        for (const PgColumn& column : table.columns) {
            if (!column.key)
                continue;
            const int field = fieldOf(delta, column.name);
            if (field < 0 || server::isNullInDelta(row.original.value(field)))
                return QStringLiteral("修改没有给出键 %1").arg(column.name);
            keys.append(row.original.value(field).toString());
            conditions << QStringLiteral("lower(%1::text) = lower($%2::text)").arg(sqlColumn(column.name)).arg(keys.size());
        }
        if (conditions.isEmpty())
            return QStringLiteral("表 %1 没有主键").arg(table.name);
        QStringList owners = rule.ofBillHead ? QStringList{QStringLiteral("O_ID")} : rule.branchColumns;
        if (owners.isEmpty())
            owners = {table.columns.first().name};
        QStringList selected;
        for (const QString& owner : owners)
            selected << sqlColumn(owner);
        const pg::Result stored =
            m_connection.query(QStringLiteral("SELECT %1 FROM %2 WHERE %3 FOR UPDATE")
                                   .arg(selected.join(QStringLiteral(", ")), table.sqlName, conditions.join(QStringLiteral(" AND "))),
                               keys);
        if (stored.rowCount() == 0)
            return QStringLiteral("总部没有这一行");
        if (rule.ofBillHead) {
            for (int found = 0; found < stored.rowCount(); ++found) {
                if (!headOfBranch(stored.text(found, 0)))
                    return QStringLiteral("单据 %1 不是本店的单据").arg(stored.text(found, 0));
            }
            return std::nullopt;
        }
        if (rule.branchColumns.isEmpty())
            return std::nullopt;
        for (int found = 0; found < stored.rowCount(); ++found) {
            int named = 0;
            for (int column = 0; column < rule.branchColumns.size(); ++column) {
                if (sameName(stored.text(found, column).trimmed(), m_branch.name))
                    ++named;
            }
            if (rule.eitherOne ? named == 0 : named < rule.branchColumns.size())
                return QStringLiteral("总部的这一行不是本店的数据");
        }
        return std::nullopt;
    }

    // Looked up once per delta: an upload checks thousands of rows of the same fields.
    int fieldOf(const Delta& delta, const QString& column)
    {
        const QPair<const void*, QString> key(&delta, column.toLower());
        if (const auto found = m_fields.constFind(key); found != m_fields.cend())
            return *found;
        int index = -1;
        for (int i = 0; i < delta.fields.size() && index < 0; ++i) {
            if (sameName(columnOf(delta.fields[i]), column))
                index = i;
        }
        m_fields.insert(key, index);
        return index;
    }

    pg::Connection& m_connection;
    PgTableCatalog& m_catalog;
    const BoundBranch& m_branch;
    QSet<QString> m_insertedHeads;
    QHash<QPair<const void*, QString>, int> m_fields;
};

} // namespace

QString credentialHash(const QString& credential, const QByteArray& salt)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt);
    hash.addData(credential.toUtf8());
    return QStringLiteral("sha256:%1:%2").arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(hash.result().toHex()));
}

bool credentialMatches(const QString& credential, const QString& stored)
{
    const QStringList parts = stored.split(u':');
    if (parts.size() != 3 || parts[0] != QLatin1String("sha256") || credential.isEmpty())
        return false;
    const QByteArray expected = stored.toLatin1();
    const QByteArray given = credentialHash(credential, QByteArray::fromHex(parts[1].toLatin1())).toLatin1();
    if (given.size() != expected.size())
        return false;
    // Every byte is compared, so that the time taken tells nothing of where they differ.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}

std::optional<Registration> registerBranch(pg::Connection& connection, const QString& number, const QString& password,
                                           const QString& guid)
{
    if (number.trimmed().isEmpty() || password.isEmpty() || !isBracedGuid(guid))
        return std::nullopt;
    PgWriteScope scope(connection);
    // One GUID is one branch.
    if (connection
            .query(QStringLiteral("SELECT 1 FROM l_fd WHERE lower(guid) = lower($1) AND isreg = 1 AND "
                                  "lower(l_id) <> lower($2)"),
                   {guid, number.trimmed()})
            .rowCount()
        > 0)
        return std::nullopt;
    const QString credential = newCredential();
    const pg::Result registered = connection.query(
        QStringLiteral("UPDATE l_fd SET isreg = 1, guid = $3, credentialhash = $4 "
                       "WHERE lower(l_id) = lower($1) AND pwd = $2 AND pwd <> '' AND "
                       "(isreg = 0 OR (lower(guid) = lower($3) AND coalesce(credentialhash, '') = '')) "
                       "RETURNING l_id, l_name"),
        {number.trimmed(), password, guid, credentialHash(credential, newSalt())});
    if (registered.rowCount() != 1)
        return std::nullopt;
    scope.commit();
    return Registration{{registered.text(0, 0), registered.text(0, 1), guid}, credential};
}

std::optional<BoundBranch> loginBranch(pg::Connection& connection, const QString& guid, const QString& credential)
{
    if (!isBracedGuid(guid) || credential.isEmpty())
        return std::nullopt;
    const pg::Result branch = connection.query(
        QStringLiteral("SELECT l_id, l_name, credentialhash FROM l_fd WHERE lower(guid) = lower($1) AND isreg = 1"), {guid});
    if (branch.rowCount() != 1 || !credentialMatches(credential, branch.text(0, 2)))
        return std::nullopt;
    return BoundBranch{branch.text(0, 0), branch.text(0, 1), guid};
}

std::optional<BoundBranch> currentBranch(pg::Connection& connection, const BoundBranch& branch)
{
    const pg::Result current = connection.query(
        QStringLiteral("SELECT l_id, l_name FROM l_fd WHERE lower(guid) = lower($1) AND isreg = 1"), {branch.guid});
    if (current.rowCount() != 1)
        return std::nullopt;
    return BoundBranch{current.text(0, 0), current.text(0, 1), branch.guid};
}

std::optional<QString> refusedBranchWrite(pg::Connection& connection, PgTableCatalog& catalog, const BoundBranch& branch,
                                          const Delta& delta)
{
    return WriteCheck(connection, catalog, branch).refused(delta);
}

qint64 removeWithdrawnBill(pg::Connection& connection, const BoundBranch& branch, const QString& billNumber)
{
    PgWriteScope scope(connection);
    const qint64 removed = connection.execute(
        QStringLiteral("DELETE FROM l_billflow WHERE lower(l_id) = lower($1) AND lower(billno) = lower($2)"),
        {branch.name, billNumber});
    scope.commit();
    return removed;
}

} // namespace kv::headoffice
