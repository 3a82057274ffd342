#pragma once
// The texts and the motion of the status areas: the clocks of the main window and the lock
// screen, and the company text that scrolls through the main window's status bar.
#include <QDateTime>
#include <QString>

namespace kv {

struct SessionFields;

// "YYYY年MM月DD日 HH:MM:SS", as the main window shows the time.
QString mainClockText(const QDateTime& now);
// The same with two blanks before the time, as the lock screen and the cashier show it.
QString lockClockText(const QDateTime& now);

// The company's name, telephone and fax, then this branch's name, telephone, fax and address,
// two blanks apart.
QString marqueeText(const SessionFields& session);

// The marquee label's next left edge: a label that has left the panel on the left starts again
// at its right edge; every step moves it 3 pixels to the left.
int nextMarqueeLeft(int left, int labelWidth, int panelWidth);

// The marquee refreshes when the tick count passes this, and counts from 0 again.
inline constexpr int MarqueeRefreshTicks = 600;

} // namespace kv
