/*
 * Builds the selection of stored-value cards for a batch top-up, narrowed by class, by an
 * inclusive member-number range, or by both. It returns a message code instead of a statement when
 * the conditions cannot select.
 */
#include "members/MemberSelection.h"

#include "framework/rules/MemberWords.h"

#include <QStringList>

namespace kv::members {

MemberQuery storedValueCardsQuery(const QString& memberClass, const QString& numberFrom, const QString& numberTo)
{
    MemberQuery query;
    if (memberClass.isEmpty() && numberFrom.isEmpty() && numberTo.isEmpty()) {
        query.refusal = QStringLiteral("2053");
        return query;
    }
    // Both ends of the range, or neither. Because P_VIP is compared as text, "100" to "200" also
    // takes "1500".
    if (numberFrom.isEmpty() != numberTo.isEmpty()) {
        query.refusal = QStringLiteral("2052");
        return query;
    }
    QStringList conditions{QStringLiteral("VIPType=?")};
    query.params << StoredValueCard;
    if (!memberClass.isEmpty()) {
        conditions << QStringLiteral("VIPClass=?");
        query.params << memberClass;
    }
    if (!numberFrom.isEmpty()) {
        conditions << QStringLiteral("P_VIP>=? and P_VIP<=?");
        query.params << numberFrom << numberTo;
    }
    query.sql = QStringLiteral("select * from P_VIP where ") + conditions.join(QStringLiteral(" and "));
    return query;
}

} // namespace kv::members
