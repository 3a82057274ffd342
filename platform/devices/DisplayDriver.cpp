/*
 * Turns a set of display lines into bytes for the 8-digit LED pole display, and picks a driver by
 * the kind name read from CUST.txt.
 */
#include "devices/DisplayDriver.h"

#include <QRegularExpression>

namespace kv::devices {

namespace {

const QString Led8Name = QStringLiteral("通用LED8");

char indicatorOf(QString caption)
{
    caption = caption.trimmed();
    // Strips any number of trailing ASCII or full-width colons, so "找赎:" matches the change
    // caption.
    while (caption.endsWith(u':') || caption.endsWith(u'：'))
        caption.chop(1);
    if (caption == u"单价")
        return '1';
    if (caption == u"合计" || caption == u"总计")
        return '2';
    if (caption == u"收款")
        return '3';
    if (caption == u"找赎" || caption == u"找零")
        return '4';
    return '0';
}

bool isDisplayNumber(const QString& text)
{
    // Takes "800.08", "-5", "12." and ".5"; rejects empty text, "1,000" and a leading plus.
    static const QRegularExpression number(QStringLiteral(R"(^-?(\d+\.?\d*|\.\d+)$)"));
    return number.match(text).hasMatch();
}

} // namespace

QByteArray Led8DisplayDriver::opening() const
{
    return QByteArray("\x1b\x40", 2);
}

QByteArray Led8DisplayDriver::frame(const DisplayLines& lines) const
{
    QString shown = QStringLiteral("0");
    // The first value that is a number wins; if neither is, the display shows 0.
    for (const QString& value : {lines.value1.trimmed(), lines.value2.trimmed()}) {
        if (isDisplayNumber(value)) {
            shown = value;
            break;
        }
    }
    QByteArray bytes("\x1bs", 2);
    bytes += indicatorOf(lines.caption);
    bytes += QByteArray("\x1bQA", 3);
    // Caption 合计 with 800.08 and 100.01 gives ESC s '2', ESC Q A, "800.08", CR.
    bytes += shown.toLatin1();
    bytes += '\r';
    return bytes;
}

std::unique_ptr<DisplayDriver> makeDisplayDriver(const QString& kindName)
{
    // Compared after trimming, so trailing spaces in CUST.txt still select the driver.
    if (kindName.trimmed() == Led8Name)
        return std::make_unique<Led8DisplayDriver>();
    return nullptr;
}

QStringList displayDriverNames()
{
    return {Led8Name};
}

} // namespace kv::devices
