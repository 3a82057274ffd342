#pragma once
// Literals for the Jet SQL text the client windows compose: the one place where values become SQL
// text, so quoting and the decimal point never depend on the caller or the process locale.
#include "text/Money.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <concepts>
#include <type_traits>

namespace kv::sql {

// 'text' with every single quote doubled; nothing else needs escaping inside a Jet string.
QString quote(QStringView text);

// Shortest text that reads back as the same double, '.' as decimal point, an exponent only for
// magnitudes below 1e-9 or from 1e16 on. NaN and infinities have no SQL form and give NULL.
QString number(double value);
QString number(const Money& amount);

template <std::integral Integer>
    requires(!std::same_as<Integer, bool>)
QString number(Integer value)
{
    if constexpr (std::is_signed_v<Integer>)
        return QString::number(qlonglong(value));
    else
        return QString::number(qulonglong(value));
}

// #2024-05-01# and #2024-05-01 10:00:00#; NULL for an invalid value.
QString dateLiteral(QDate date);
QString dateTimeLiteral(const QDateTime& dateTime);

// Jet's true and false.
QString boolean(bool value);

} // namespace kv::sql
