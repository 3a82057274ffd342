#pragma once
// The bill lines every benchmark reads and writes: D_XFDetail rows as the front desk fills them
// (texts with Chinese names, money, a date-time, integers, booleans, some NULLs), written the
// same way into the company database and into PostgreSQL.
#include "db/Database.h"
#include "remote/Protocol.h"
#include "text/Money.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantList>

namespace kv::bench {

// The columns a bill line is saved with.
inline const QStringList LineColumns = {"BNo",  "XFAut_ID", "R_ID",   "AG_ID", "GType",     "G_ID",
                                        "G_Name", "G_Unit", "S_Price", "Amount", "Total", "EName",
                                        "BeginDate", "UseTime", "DMemo", "isCal", "EFD"};

inline QVariantList lineValues(const QString& bill, int line)
{
    const QDateTime begin(QDate(2024, 5, 1), QTime(19, 30).addSecs(line % 3600));
    return {bill,
            QVariant::fromValue(qint64(line / 8 + 1)),
            QStringLiteral("V%1").arg(line % 40, 2, 10, QLatin1Char('0')),
            QVariant::fromValue(qint64(line % 300 + 1)),
            QStringLiteral("酒水"),
            QStringLiteral("G%1").arg(line % 300, 4, 10, QLatin1Char('0')),
            QStringLiteral("青岛啤酒 %1").arg(line % 300),
            QStringLiteral("瓶"),
            QVariant::fromValue(Money::fromUnits(125000 + line % 7 * 2500)),
            QVariant::fromValue(Money::fromWhole(line % 5 + 1)),
            QVariant::fromValue(Money::fromUnits((125000 + line % 7 * 2500) * (line % 5 + 1))),
            QStringLiteral("技师%1").arg(line % 25),
            begin,
            QVariant::fromValue(qint64(line % 90)),
            line % 3 == 0 ? QVariant() : QVariant(QStringLiteral("加冰")),
            line % 2 == 0,
            QStringLiteral("01")};
}

inline QString insertLineSql()
{
    QStringList marks;
    for (qsizetype i = 0; i < LineColumns.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("insert into D_XFDetail (%1) values (%2)").arg(LineColumns.join(u','), marks.join(u','));
}

// rows lines of one bill, or of bills of linesPerBill lines each named bill + a number.
inline void insertLines(db::Database& database, const QString& bill, int rows, int linesPerBill = 0)
{
    db::Transaction transaction(database);
    db::Statement insert = database.prepare(insertLineSql());
    for (int line = 0; line < rows; ++line) {
        const QString name = linesPerBill > 0 ? bill + QString::number(line / linesPerBill) : bill;
        insert.bindAll(lineValues(name, line));
        insert.execute();
    }
    transaction.commit();
}

// An apply that inserts rows lines of the bill into the table whose fields an empty open gave.
inline remote::Delta insertDelta(const QList<remote::FieldDef>& fields, const QString& bill, int rows)
{
    remote::Delta delta;
    delta.fields = fields;
    for (int line = 0; line < rows; ++line) {
        remote::RowChange change;
        change.current = QVariantList(fields.size());
        change.assigned = QList<bool>(fields.size(), false);
        const QVariantList values = lineValues(bill, line);
        for (qsizetype column = 0; column < LineColumns.size(); ++column) {
            int index = -1;
            for (qsizetype i = 0; i < fields.size() && index < 0; ++i) {
                if (fields[i].name.compare(LineColumns[column], Qt::CaseInsensitive) == 0)
                    index = int(i);
            }
            change.current[index] = values[column];
            change.assigned[index] = true;
        }
        delta.rows.append(change);
    }
    return delta;
}

} // namespace kv::bench
