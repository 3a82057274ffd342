#include "framework/grids/AmountEdit.h"

#include <QRegularExpressionValidator>

namespace kv {

AmountEdit::AmountEdit(QWidget* parent, std::optional<NumberKind> kind)
    : QLineEdit(parent)
    , m_kind(kind)
{
    const int digits = kind ? numberBound(*kind).integerDigits : 10;
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,%1}(\\.\\d{0,4})?").arg(digits)), this));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

Money AmountEdit::amount() const
{
    return Money::parse(text()).value_or(Money());
}

void AmountEdit::setAmount(Money amount)
{
    setText(amount.format(u"0.00##"));
}

} // namespace kv
