#include "text/SqlText.h"

#include "text/JetDate.h"

#include <charconv>
#include <cmath>

namespace kv::sql {

namespace {

const QString& nullLiteral()
{
    static const QString text = QStringLiteral("NULL");
    return text;
}

bool readsWellWithoutExponent(double magnitude)
{
    return magnitude == 0 || (magnitude >= 1e-9 && magnitude < 1e16);
}

} // namespace

QString quote(QStringView text)
{
    QString result;
    result.reserve(text.size() + 2);
    result += u'\'';
    for (QChar c : text) {
        if (c == u'\'')
            result += u'\'';
        result += c;
    }
    result += u'\'';
    return result;
}

QString number(double value)
{
    if (!std::isfinite(value))
        return nullLiteral();
    if (value == 0)
        return QStringLiteral("0"); // also for -0.0
    // Fixed text below 1e16 and down to 1e-9 is at most 1 + 16 + 1 + 26 characters.
    char text[64];
    const auto format = readsWellWithoutExponent(std::fabs(value)) ? std::chars_format::fixed
                                                                    : std::chars_format::scientific;
    const auto [end, error] = std::to_chars(std::begin(text), std::end(text), value, format);
    if (error != std::errc())
        throw std::logic_error("SQL number: no decimal text");
    return QString::fromLatin1(text, end - text);
}

QString number(const Money& amount) { return amount.toString(); }

QString dateLiteral(QDate date)
{
    if (!date.isValid())
        return nullLiteral();
    return u'#' + dateText(date) + u'#';
}

QString dateTimeLiteral(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return nullLiteral();
    return u'#' + dateTimeText(dateTime) + u'#';
}

QString boolean(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace kv::sql
