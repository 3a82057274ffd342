// The session's bill numbers, codes and value checks.
#include "framework/session/UCanYinPublic.h"

#include "dataset/ClientDataset.h"
#include "framework/session/UDM.h"
#include "framework/rules/BillNumbers.h"

namespace kv {

namespace {

// Table, column and extra condition are names and SQL of the calling code; only the value comes
// from the operator, so only the value is bound.
bool valueTaken(remote::Connection& server, const QString& table, const QString& column, const QString& value)
{
    const QString sql = QStringLiteral("Select %1 from %2 where %1=?").arg(column, table);
    return !server.open(QStringLiteral("DPSQL"), sql, {value}).isEmpty();
}

} // namespace

QString TCanYinPublic::NewBillNo(const QString& key, const QString& table, const QString& column)
{
    BillNumberCounters counters(dm().DBDitCon());
    const BillNumberRule rule = counters.rule(key);
    for (;;) {
        const qint64 counter = counters.advance(key);
        const QString number = formatBillNumber(rule, UserID, now().date(), counter);
        if (!valueTaken(dm().SocketCon(), table, column, number))
            return number;
    }
}

QString TCanYinPublic::NextFreeCode(const QString& start, const QString& table, const QString& column)
{
    QString candidate = incrementCode(start);
    while (!candidate.isEmpty() && valueTaken(dm().SocketCon(), table, column, candidate))
        candidate = incrementCode(candidate);
    return candidate;
}

bool TCanYinPublic::ValueExists(const FieldReader* keyField, const QString& table, const QString& extra,
                                const QString& value, const QString& column)
{
    if (!keyField)
        return ValueExists(QString(), QVariant(), table, extra, value, column);
    return ValueExists(keyField->name(), keyField->value(), table, extra, value, column);
}

bool TCanYinPublic::ValueExists(const QString& keyFieldName, const QVariant& keyValue, const QString& table,
                                const QString& extra, const QString& value, const QString& column)
{
    QString sql = QStringLiteral("select %1 from %2 where %1=?").arg(column, table);
    QVariantList params{value};
    // An edited record is left out by its own key, so that a code changed to the code of another
    // record is found even when the edited record's stored row still holds its old code.
    if (!keyFieldName.isEmpty() && keyValue.isValid()) {
        sql += QStringLiteral(" and not (%1=?)").arg(keyFieldName);
        params << keyValue;
    }
    if (!extra.isEmpty())
        sql += QStringLiteral(" and (%1)").arg(extra);
    return !dm().SocketCon().open(QStringLiteral("DPSQL"), sql, params).isEmpty();
}

int TCanYinPublic::GetMaxYWKID()
{
    ClientDataset maximum;
    maximum.setConnection(&dm().SocketCon());
    maximum.open(QStringLiteral("Select Max(KID) as ICount from D_YW"));
    return int(maximum.field(QStringLiteral("ICount")).asInteger());
}

} // namespace kv
