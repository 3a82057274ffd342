#pragma once
// The on-screen keypad for touch screens and mouse-only entry of quantities, amounts and short
// codes; in amount mode it holds the number to a minimum or a maximum.
#include "framework/widgets/UFrmBase.h"
#include "text/Money.h"

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace kv {

class TCanYinPublic;

class TFrmKeyboard : public TFrmBase {
    Q_OBJECT
public:
    explicit TFrmKeyboard(TCanYinPublic& session, QWidget* parent = nullptr);

    // Inputs, set before showing: amount mode hides the letters and checks the number against
    // Limit (> 0 the smallest value, < 0 minus the largest, 0 none).
    void setAmountMode(bool amountMode);
    Money Limit;

    // Outputs.
    bool Confirmed = false;
    QString ResultText;

    QLineEdit* entry() const { return m_entry; }
    // The button that types or does text ("1", "00", "20", "a", "删除", "清除全部", ...), or null.
    QPushButton* key(const QString& text) const;

    void typeKey(const QString& text);
    void quickAmount(const QString& amount);
    void deleteOne();
    void clearAll();
    // OK or Enter in the entry box.
    void confirm();

    bool enterPressed(QWidget* focus) override;

private:
    QPushButton* addKey(QWidget* page, const QString& caption, const QString& typed);
    bool wholeTextSelected() const;
    void setEntry(const QString& text);

    TCanYinPublic& m_session;
    bool m_amountMode = false;
    QLineEdit* m_entry = nullptr;
    QTabWidget* m_pages = nullptr;
    QList<QPushButton*> m_keys;
};

} // namespace kv
