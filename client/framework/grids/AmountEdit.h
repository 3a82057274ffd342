#pragma once
// The entry field of an amount, price, quantity or rate of an editor: digits with up to four
// decimals and never a sign, so a typed letter never reaches a save; empty reads as 0.
#include "text/Money.h"

#include <QLineEdit>

namespace kv {

class AmountEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit AmountEdit(QWidget* parent = nullptr);

    Money amount() const;
    // Shown with at least two decimals ("1.00", "2.575").
    void setAmount(Money amount);
};

} // namespace kv
