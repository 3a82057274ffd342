/*
 * Builds document numbers from a numbering rule and a counter, steps codes by their digit tail,
 * and tests text for numbers. It also keeps per-key rules and counters in the local Dit_BillID
 * table, where ensureRow gives a key its row before rule or advance reads or updates it.
 */
#include "framework/rules/BillNumbers.h"

#include "db/Database.h"

#include <charconv>
#include <cmath>
#include <string>

namespace kv {

QString formatBillNumber(const BillNumberRule& rule, const QString& operatorCode, QDate day, qint64 counter)
{
    QString number = rule.prefix + operatorCode;
    if (rule.withYear)
        number += day.toString(QStringLiteral("yy"));
    if (rule.withMonthDay)
        number += day.toString(QStringLiteral("MMdd"));
    // The width is a minimum and never cuts: with 3 digits, 42 gives "042" and 12345 stays
    // "12345". A negative minDigits counts as 0.
    return number + QStringLiteral("%1").arg(counter, std::max(rule.minDigits, 0), 10, QLatin1Char('0'));
}

QString incrementCode(const QString& code)
{
    qsizetype digitsStart = code.size();
    // Only ASCII digits count, so any other Unicode digit ends the tail.
    while (digitsStart > 0 && code.at(digitsStart - 1).isDigit() && code.at(digitsStart - 1).unicode() < 128)
        --digitsStart;
    if (digitsStart == code.size())
        return {};
    QString next = code;
    qsizetype position = code.size() - 1;
    // Decimal addition on the text itself, so a tail of any length keeps every digit.
    for (; position >= digitsStart; --position) {
        if (next.at(position) != u'9') {
            next[position] = QChar(next.at(position).unicode() + 1);
            return next;
        }
        next[position] = u'0';
    }
    // Every digit carried over, so a leading 1 goes in front of the tail: "A999" becomes "A1000".
    next.insert(digitsStart, u'1');
    return next;
}

bool isNumberText(const QString& text)
{
    const std::string bytes = text.trimmed().toStdString();
    if (bytes.empty())
        return false;
    const char* first = bytes.data();
    const char* last = first + bytes.size();
    // from_chars takes no plus sign; a second sign after it is no number.
    if (*first == '+' && ++first != last && *first == '-')
        return false;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // The whole trimmed text must be consumed. "inf" and "nan" parse but are not finite, so they
    // fail.
    return error == std::errc() && end == last && std::isfinite(value);
}

void BillNumberCounters::ensureRow(const QString& key)
{
    db::Statement insert = m_local.prepare(
        u"insert into Dit_BillID(TableName,Prex,LastID,iLen) select ?1,'',0,0 "
        u"where not exists (select 1 from Dit_BillID where TableName=?1)");
    insert.bind(1, key);
    insert.execute();
}

BillNumberRule BillNumberCounters::rule(const QString& key)
{
    ensureRow(key);
    db::Statement select =
        m_local.prepare(u"select Prex,iLen,is_Year,is_Date from Dit_BillID where TableName=? limit 1");
    select.bind(1, key);
    BillNumberRule rule;
    if (select.step()) {
        rule.prefix = select.value(0).toString();
        rule.minDigits = select.value(1).toInt();
        rule.withYear = select.value(2).toLongLong() != 0;
        rule.withMonthDay = select.value(3).toLongLong() != 0;
    }
    return rule;
}

qint64 BillNumberCounters::advance(const QString& key)
{
    ensureRow(key);
    db::Statement update = m_local.prepare(
        u"update Dit_BillID set LastID=coalesce(LastID,0)+1 where TableName=? returning LastID");
    update.bind(1, key);
    // Takes the counter from the first returned row, or 0 when no row was updated. The loop steps
    // through any further rows so the statement runs to its end.
    const qint64 counter = update.step() ? update.value(0).toLongLong() : 0;
    while (update.step()) {
    }
    return counter;
}

} // namespace kv
