#include "framework/grids/EditorBounds.h"

#include "framework/rules/NumberBounds.h"
#include "remote/Protocol.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QValidator>

namespace kv {

namespace {

// Digits Money holds before the point, with room to spare for sums of a few of them.
constexpr int MoneyDigits = 12;
constexpr int IntegerDigits = 9;   // a long integer column holds any nine digits
constexpr int DoubleDigits = 15;
constexpr int DoubleDecimals = 6;

class NumberValidator : public QValidator {
public:
    NumberValidator(int integerDigits, int decimals, bool negative, QObject* parent)
        : QValidator(parent)
        , m_pattern(QRegularExpression::anchoredPattern(
              (negative ? QStringLiteral("-?") : QString())
              + (decimals > 0 ? QStringLiteral("\\d{0,%1}(\\.\\d{0,%2})?").arg(integerDigits).arg(decimals)
                              : QStringLiteral("\\d{0,%1}").arg(integerDigits))))
    {
    }

    State validate(QString& input, int& /*position*/) const override
    {
        if (input.isEmpty())
            return Acceptable;
        if (!m_pattern.match(input).hasMatch())
            return Invalid;
        return input.contains(QRegularExpression(QStringLiteral("\\d"))) ? Acceptable : Intermediate;
    }

private:
    QRegularExpression m_pattern;
};

} // namespace

QValidator* numberValidator(int integerDigits, int decimals, QObject* parent)
{
    return new NumberValidator(integerDigits, decimals, true, parent);
}

QValidator* moneyValidator(QObject* parent)
{
    return numberValidator(MoneyDigits, 4, parent);
}

QValidator* boundedNumberValidator(NumberKind kind, QObject* parent)
{
    const NumberBound& bound = numberBound(kind);
    return new NumberValidator(bound.integerDigits, 4, bound.negativeAllowed, parent);
}

QValidator* boundedMoneyValidator(const QString& column, QObject* parent)
{
    const std::optional<NumberKind> kind = numberKindOfColumn(column);
    return kind ? boundedNumberValidator(*kind, parent) : moneyValidator(parent);
}

void boundEditorToField(QLineEdit& editor, const remote::FieldDef& field, qsizetype shownLength)
{
    using remote::FieldType;
    // A length the window set for typing must not cut a stored value it shows: saving the record
    // would write the cut value back (a balance of 19989.1408 in a box of nine characters).
    if (editor.maxLength() < shownLength)
        editor.setMaxLength(int(shownLength));
    switch (field.type) {
    case FieldType::Text:
        if (field.width > 0)
            editor.setMaxLength(int(std::max<qsizetype>(field.width, shownLength)));
        return;
    case FieldType::Money:
        if (!editor.validator())
            editor.setValidator(boundedMoneyValidator(field.baseColumn.isEmpty() ? field.name : field.baseColumn, &editor));
        return;
    case FieldType::Integer:
        if (!editor.validator())
            editor.setValidator(numberValidator(IntegerDigits, 0, &editor));
        return;
    case FieldType::Double:
        if (!editor.validator())
            editor.setValidator(numberValidator(DoubleDigits, DoubleDecimals, &editor));
        return;
    default:
        return;
    }
}

} // namespace kv
