#pragma once
// The stored-value cards a batch top-up chooses: by class, by a range of member numbers (compared
// as text), or both.
#include <QString>
#include <QVariantList>

namespace kv::members {

struct MemberQuery {
    QString refusal;   // the message code when the conditions cannot select, else empty
    QString sql;       // Jet SQL with the conditions bound
    QVariantList params;
};

// 2053 without any condition, 2052 with one end of the range only.
MemberQuery storedValueCardsQuery(const QString& memberClass, const QString& numberFrom, const QString& numberTo);

} // namespace kv::members
