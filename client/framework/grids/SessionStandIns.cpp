/*
 * Numbering and uniqueness checks done as plain queries. taken and ValueExists look for a row
 * holding a value through the current data module's socket connection. NewBillNo keeps its
 * counters in the Dit_BillID table of the local settings database, and both number generators step
 * a counter until taken finds no row.
 */
#include "framework/grids/SessionStandIns.h"

#include "dataset/ClientDataset.h"
#include "db/Database.h"
#include "framework/UCanYinPublic.h"
#include "framework/UDM.h"

#include <QRegularExpression>

namespace kv::standin {

namespace {

bool taken(const QString& value, const QString& table, const QString& column)
{
    ClientDataset rows;
    rows.setConnection(&TDM::current().SocketCon());
    rows.open(QStringLiteral("Select ") + column + QStringLiteral(" from ") + table + QStringLiteral(" where ") + column
                  + QStringLiteral("=?"),
              {value});
    return !rows.isEmpty();
}

} // namespace

QString NewBillNo(TCanYinPublic& session, const QString& key, const QString& table, const QString& column)
{
    db::Database& settings = TDM::current().DBDitCon();
    db::Statement find = settings.prepare(u"select Prex,LastID,iLen,is_Year,is_Date from Dit_BillID where TableName=?");
    find.bindAll({key});
    QString prefix;
    qint64 last = 0;
    int width = 0;
    bool year = false;
    bool date = false;
    // A key without a row gets one with LastID 0, and its settings stay at their defaults: no
    // prefix, width 0, no date parts.
    if (find.step()) {
        prefix = find.value(0).toString();
        last = find.value(1).toLongLong();
        width = find.value(2).toInt();
        year = find.value(3).toInt() != 0;
        date = find.value(4).toInt() != 0;
    } else {
        db::Statement insert = settings.prepare(u"insert into Dit_BillID(TableName,LastID) values(?,0)");
        insert.bindAll({key});
        insert.execute();
    }
    const QDate today = QDate::currentDate();
    QString number;
    do {
        // The counter is written back on every attempt, so a number skipped because it was taken
        // is not offered again.
        ++last;
        db::Statement store = settings.prepare(u"update Dit_BillID set LastID=? where TableName=?");
        store.bindAll({last, key});
        store.execute();
        QString datePart;
        if (year)
            datePart += today.toString(QStringLiteral("yy"));
        if (date)
            datePart += today.toString(QStringLiteral("MMdd"));
        // Example: prefix AB, width 4 and LastID 41 give AB, the user's ID, the two-digit year and
        // MMdd where enabled, then 0042; rightJustified only pads, so a longer number stays whole.
        number = prefix + session.UserID + datePart + QString::number(last).rightJustified(width, u'0');
    } while (taken(number, table, column));
    return number;
}

QString NextFreeCode(TCanYinPublic&, const QString& start, const QString& table, const QString& column)
{
    // The lazy first group leaves the whole trailing run of digits to the second, so A009 splits
    // into A and 009.
    static const QRegularExpression tail(QStringLiteral("^(.*?)(\\d+)$"));
    const QRegularExpressionMatch match = tail.match(start);
    // A start without trailing digits gives an empty result instead of a code.
    if (start.isEmpty() || !match.hasMatch())
        return {};
    const QString head = match.captured(1);
    const int digits = int(match.captured(2).size());
    qint64 value = match.captured(2).toLongLong();
    QString candidate;
    do {
        // The digit count is kept, so 009 becomes 010, while 99 becomes 100 because padding never
        // shortens.
        candidate = head + QString::number(++value).rightJustified(digits, u'0');
    } while (taken(candidate, table, column));
    return candidate;
}

bool ValueExists(TCanYinPublic&, const QString& keyFieldName, const QVariant& keyValue, const QString& table,
                 const QString& extra, const QString& value, const QString& column)
{
    QString sql = QStringLiteral("select ") + column + QStringLiteral(" from ") + table + QStringLiteral(" where ")
                  + column + QStringLiteral("=?");
    QVariantList params{value};
    // The key condition is added only for a valid, non-null key, so a record without a key is
    // checked against every row.
    if (!keyFieldName.isEmpty() && keyValue.isValid() && !keyValue.isNull()) {
        sql += QStringLiteral(" and ") + keyFieldName + QStringLiteral("<>?");
        params << keyValue;
    }
    // extra is wrapped in parentheses so that an OR inside it cannot widen the other conditions.
    if (!extra.isEmpty())
        sql += QStringLiteral(" and (") + extra + u')';
    ClientDataset rows;
    rows.setConnection(&TDM::current().SocketCon());
    rows.open(sql, params);
    return !rows.isEmpty();
}

} // namespace kv::standin
