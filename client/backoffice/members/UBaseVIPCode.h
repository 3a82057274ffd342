#pragma once
// Waits for one card: a keyboard-wedge reader types the card's text and Enter into a box the
// operator never sees, and the card reader device is polled every half second. The reader is
// never asked twice at once: the timer is stopped around each read.
#include "members/InputBoxDialog.h"

#include <optional>

class QLabel;
class QTimer;

namespace kv {

class TCanYinPublic;

namespace members {

// The text of a read that counts as a card.
inline constexpr int MinimumCardTextLength = 3;
// The two numbers every read and write of a member card passes to the reader, as they stand.
inline constexpr int CardOption1 = 30;
inline constexpr int CardOption2 = 50;

class TFrmBaseVIPCode : public InputBoxDialog {
    Q_OBJECT
public:
    explicit TFrmBaseVIPCode(TCanYinPublic& session, QWidget* parent = nullptr);

    bool bSwiped = false;
    QString CardText;   // as read or typed, not trimmed

    QLabel* Label1 = nullptr;   // the blinking prompt
    QTimer* Timer1 = nullptr;

    // One tick of Timer1: the prompt blinks, the box takes the focus, and the card reader (when
    // the workstation uses one and it is open) is read once.
    void Timer1Timer();

protected:
    void FormShow() override;
    void textEntered(const QString& text) override { take(text); }

private:
    void take(const QString& text);
};

// Shows the swipe dialog; the card's text, or nullopt when it was closed without one.
// enterAsShortcut: KVTech's form (InputBoxDialog::setEnterAsShortcut).
std::optional<QString> swipeCard(TCanYinPublic& session, QWidget* parent = nullptr, bool enterAsShortcut = false);

} // namespace members
} // namespace kv
