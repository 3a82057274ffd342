#pragma once
// The rules of the business bill list without its window: the statement over the branch's bill
// headers and separately settled room rows, the period condition, the row colours and reopening
// a settled bill after a manager signed off.
#include "frontdesk/checkout/CheckoutBill.h"

#include <QColor>
#include <QDate>
#include <QPalette>
#include <QTime>

#include <functional>

namespace kv {

class TCanYinPublic;
class TDM;

namespace frontdesk {

// Every header of the branch and every room row settled on its own, with its settlement kind's
// name; kinds without a name are not listed. The source is the derived table "(...) DD".
QString billListSource(const QString& branch);
QString billListStatement(const QString& branch);

// The bills opened (or settled) from begin to end, both to the second.
QString billPeriodCondition(bool bySettling, const QDateTime& begin, const QDateTime& end);
// What the list shows when it opens: the bills opened from the first day up to the end of the
// second.
QString billFirstShowCondition(QDate first, QDate second);

// Member credit red, free bills blue, sign-off bills in the highlight colour, others black.
QColor billRowColour(int gType, const QPalette& palette);

class BillReopening {
public:
    enum class Outcome { Reopened, Cancelled, Refused };

    BillReopening(TCanYinPublic& session, TDM& dm, std::function<std::optional<ManagerSignature>()> signOff);

    // After 2099; a bill with a member card (2100) and a bill merged into another (9342) are
    // refused before the manager is asked. In one transaction the bill and its room rows are open
    // again without their payment, and the log keeps the manager, the old kind and the old amount
    // collected. 9200 when the bill is no longer settled.
    Outcome reopen(const QString& billNo);

    // Called after each step inside the transaction; a test throws from it.
    std::function<void(const QString& step)> afterStep;

private:
    TCanYinPublic& m_session;
    TDM& m_dm;
    std::function<std::optional<ManagerSignature>()> m_signOff;
};

} // namespace frontdesk
} // namespace kv
