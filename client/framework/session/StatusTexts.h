#pragma once
// The texts of the status areas: the clocks of the main window and the lock screen, and the
// company text of the main window's status bar.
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

// This branch's name, telephone and fax, two blanks apart, as the lock screen and the cashier
// show them.
QString localCompanyLine(const SessionFields& session);

// The start of the company text that the status bar always shows whole: the company's name and
// telephone.
QString marqueeLead(const SessionFields& session);

// The marquee refreshes when the tick count passes this, and counts from 0 again.
inline constexpr int MarqueeRefreshTicks = 600;

} // namespace kv
