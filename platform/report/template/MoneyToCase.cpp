#include "report/template/MoneyToCase.h"

namespace kv::report {

namespace {

const QString Digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
// The unit of each digit, counted from the last one (分) to the left.
const QString Units = QStringLiteral("分角圆拾佰仟万拾佰仟亿拾佰仟万拾佰仟万");
const QChar Zero = QChar(0x96F6);       // 零
const QChar Wan = QChar(0x4E07);        // 万
const QChar Yi = QChar(0x4EBF);         // 亿
const QChar Yuan = QChar(0x5706);       // 圆
const QChar Jiao = QChar(0x89D2);       // 角
const QChar Whole = QChar(0x6574);      // 整

bool isGroupUnit(QChar unit)
{
    return unit == Wan || unit == Yuan || unit == Yi;
}

// A zero 万 group right after 亿 would read "亿万": the 亿 already closes the group.
bool closesGroup(const QString& result, QChar unit)
{
    if (unit != Wan)
        return false;
    QStringView text(result);
    if (text.endsWith(Zero))
        text.chop(1);
    return text.endsWith(Yi);
}

void appendZeroDigit(QString& result, QChar unit)
{
    if (isGroupUnit(unit) && !closesGroup(result, unit)) {
        if (result.endsWith(Zero))
            result.chop(1);
        result += unit;
    }
    if (!result.endsWith(Zero))
        result += Zero;
}

void closeEnding(QString& result)
{
    if (result.endsWith(QString(Yuan) + Zero) || result.endsWith(QString(Jiao) + Zero))
        result[result.size() - 1] = Whole;
    else if (result.endsWith(Zero)) {
        result.chop(1);
        result += Yuan;
        result += Whole;
    }
}

} // namespace

QString moneyToCase(Money amount)
{
    const qint64 cents = amount.abs().rounded(2).units() / (Money::UnitsPerWhole / 100);
    // At most 15 whole digits and two decimals: Money holds less than 10^15, the units reach 10^17.
    const QString digits = QString::number(cents / 100) + QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));

    QString result;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const int digit = digits.at(i).digitValue();
        const QChar unit = Units.at(digits.size() - 1 - i);
        if (digit == 0)
            appendZeroDigit(result, unit);
        else {
            result += Digits.at(digit);
            result += unit;
        }
    }
    closeEnding(result);
    return result;
}

} // namespace kv::report
