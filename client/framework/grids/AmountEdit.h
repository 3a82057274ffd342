#pragma once
// The entry field of an amount, price, quantity or rate of an editor: digits with up to four
// decimals and never a sign, so a typed letter never reaches a save; empty reads as 0. A field of
// a bounded kind refuses a digit past its bound, or a sign, with a message that names the bound.
#include "framework/rules/NumberBounds.h"
#include "text/Money.h"

#include <QLineEdit>

#include <optional>

namespace kv {

class AmountEdit : public QLineEdit {
    Q_OBJECT
public:
    // kind nullopt: a rate or a number of no bounded kind.
    explicit AmountEdit(QWidget* parent = nullptr, std::optional<NumberKind> kind = NumberKind::Amount);

    std::optional<NumberKind> kind() const { return m_kind; }

    Money amount() const;
    // Shown with at least two decimals ("1.00", "2.575").
    void setAmount(Money amount);

private:
    std::optional<NumberKind> m_kind;
};

} // namespace kv
