/*
 * Creates the amount entry field and reads and writes its value. With a bounded kind it uses that
 * kind's validator. Without one, it uses a pattern that allows up to ten digits, an optional point
 * and up to four decimals, with no sign.
 */
#include "framework/grids/AmountEdit.h"

#include "framework/grids/EditorBounds.h"

#include <QRegularExpressionValidator>

namespace kv {

AmountEdit::AmountEdit(QWidget* parent, std::optional<NumberKind> kind)
    : QLineEdit(parent)
    , m_kind(kind)
{
    if (kind)
        setValidator(boundedNumberValidator(*kind, this, false));
    else
        setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,10}(\\.\\d{0,4})?")), this));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

Money AmountEdit::amount() const
{
    // Empty or unparsable text gives a default Money instead of failing.
    return Money::parse(text()).value_or(Money());
}

void AmountEdit::setAmount(Money amount)
{
    setText(amount.format(u"0.00##"));
}

} // namespace kv
