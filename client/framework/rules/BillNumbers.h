#pragma once
// Readable document numbers and codes: the numbering rule of a document kind (kept per
// workstation in the local Dit_BillID) and the next code after a given one. The server lookups
// that skip taken numbers are the caller's (TCanYinPublic::NewBillNo, NextFreeCode).
#include <QDate>
#include <QString>

namespace kv {

namespace db {
class Database;
}

struct BillNumberRule {
    QString prefix;
    int minDigits = 0;          // the counter is zero-padded to at least this many digits
    bool withYear = false;      // "YY" after the operator code
    bool withMonthDay = false;  // "MMDD" after that
};

// prefix + operator code + [YY] + [MMDD] + counter: "XF" "01" "24" "0305" "0042".
QString formatBillNumber(const BillNumberRule& rule, const QString& operatorCode, QDate day, qint64 counter);

// The trailing run of digits plus one, its width kept ("G0099" -> "G0100", "A999" -> "A1000",
// "0009" -> "0010"); empty when code is empty or does not end in a digit.
QString incrementCode(const QString& code);

// True when text reads as a number: blanks around, a sign, digits with '.' as the decimal
// point, an exponent; never infinities or NaN, whatever the process locale.
bool isNumberText(const QString& text);

// The counters of the local Dit_BillID. A key without a row gets one (counter 0, no prefix, no
// flags) the first time it is asked for.
class BillNumberCounters {
public:
    explicit BillNumberCounters(db::Database& local) : m_local(local) {}

    BillNumberRule rule(const QString& key);
    // Adds one to the key's counter, stores it at once and returns it: a number that turns out to
    // be taken is used up as well.
    qint64 advance(const QString& key);

private:
    void ensureRow(const QString& key);
    db::Database& m_local;
};

} // namespace kv
