// The customer display: the LED driver's frames, and the serial display read on the other end of
// a pseudo-terminal.
#include "common/PseudoTerminal.h"
#include "common/TempHome.h"
#include "devices/DisplayDriver.h"
#include "devices/SerialCustomerDisplay.h"
#include "text/Gbk.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::devices;
using namespace kv::test;

namespace {

// Passed as the list of display kinds, so kind index 0 names the LED driver.
QStringList led8Only()
{
    return {QStringLiteral("通用LED8")};
}

} // namespace

TEST(Led8DisplayDriver, LightsTheCaptionsIndicatorAndShowsTheFirstNumber)
{
    // Each row gives the four display lines and the exact frame expected. The indicator byte
    // follows the caption: 合计 with or without a colon gives s2, 找赎: gives s4, and any other
    // caption gives s0. The number shown is the first line after the caption that parses as one,
    // so the customer name is skipped, and a line with no number at all shows 0.
    const struct {
        const char* intent;
        DisplayLines lines;
        const char* frame;
    } cases[] = {
        {"total", {QStringLiteral("合计"), QStringLiteral("800.08"), QStringLiteral("100.01"), QStringLiteral("欢迎光临")},
         "\x1bs2\x1bQA800.08\r"},
        {"total with colon", {QStringLiteral("合计:"), QStringLiteral("56.00"), QString(), QString()}, "\x1bs2\x1bQA56.00\r"},
        {"customer name first", {QStringLiteral("合计"), QStringLiteral("张先生"), QStringLiteral("0.00"), QString()},
         "\x1bs2\x1bQA0.00\r"},
        {"change", {QStringLiteral("找赎:"), QStringLiteral(".00"), QStringLiteral("100"), QString()}, "\x1bs4\x1bQA.00\r"},
        {"no number at all", {QStringLiteral("合计"), QStringLiteral("-"), QString(), QString()}, "\x1bs2\x1bQA0\r"},
        {"other caption", {QStringLiteral("欢迎"), QStringLiteral("-12.5"), QString(), QString()}, "\x1bs0\x1bQA-12.5\r"},
    };
    // One driver serves every row, so each frame must follow from its own lines alone.
    Led8DisplayDriver driver;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.intent);
        EXPECT_EQ(driver.frame(row.lines), QByteArray(row.frame));
    }
    EXPECT_EQ(driver.opening(), QByteArray("\x1b@"));
}

TEST(SerialCustomerDisplay, SendsTheTestLinesToThePort)
{
    TempHome home;
    PseudoTerminal line;
    ASSERT_TRUE(line.isOpen());
    SerialCustomerDisplay display(led8Only);

    // The display writes to the pseudo-terminal's slave side, and the test reads what arrives on
    // the other end.
    ASSERT_TRUE(display.OpenCom(0, line.slaveName()));
    display.SendCom(line.slaveName(), 0, QStringLiteral("合计"), QStringLiteral("800.08"), QStringLiteral("100.01"),
                    QStringLiteral("欢迎光临"));
    display.CloseCom(0);

    // The opening bytes come first, then the frame for the four lines.
    const QByteArray expected("\x1b@\x1bs2\x1bQA800.08\r");
    EXPECT_EQ(line.read(expected.size()).toHex(' '), expected.toHex(' '));
    EXPECT_FALSE(display.isOpen(0));
}

TEST(SerialCustomerDisplay, DoesNotOpenWithoutAPortADriverOrAKind)
{
    TempHome home;
    PseudoTerminal line;
    ASSERT_TRUE(line.isOpen());
    // Index 1 names a kind with no driver, and index 2 is past the end of the list.
    SerialCustomerDisplay display([] { return QStringList{QStringLiteral("通用LED8"), QStringLiteral("某种VFD")}; });

    EXPECT_FALSE(display.OpenCom(0, home.path(QStringLiteral("no-such-port"))));
    // COM14 maps to no device path, as the port-name test shows.
    EXPECT_FALSE(display.OpenCom(0, QStringLiteral("COM14")));
    EXPECT_FALSE(display.OpenCom(1, line.slaveName()));    // no driver of that name
    EXPECT_FALSE(display.OpenCom(2, line.slaveName()));    // no such kind
    EXPECT_FALSE(display.OpenCom(-1, line.slaveName()));   // "no device"
    // Sending to a display that is not open does nothing.
    display.SendCom(line.slaveName(), 0, QStringLiteral("合计"), QStringLiteral("1"), QString(), QString());
    // Reading a single byte and getting nothing shows that no frame was written.
    EXPECT_TRUE(line.read(1).isEmpty());
}

// The file is GBK text with CRLF line ends; the blank line stays as an empty entry, so the third
// kind keeps index 2, and a missing file gives an empty list.
TEST(DisplayKinds, AreTheLinesOfTheKindFile)
{
    TempHome home;
    const QString path = home.path(QStringLiteral("CUST.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(toGbk(u"通用LED8\r\n\r\n两行中文屏\r\n"));
    }
    EXPECT_EQ(readDisplayKinds(path),
              (QStringList{QStringLiteral("通用LED8"), QString(), QStringLiteral("两行中文屏")}));
    EXPECT_TRUE(readDisplayKinds(home.path(QStringLiteral("missing.txt"))).isEmpty());
}
