// Port names to device paths, and the cash drawer on a device file and through a program.
#include "common/TempHome.h"
#include "devices/CashDrawer.h"
#include "devices/DevicePorts.h"
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::devices;
using namespace kv::test;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper returns only from the helper, so the calling test goes on after a
// failed open.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(DevicePorts, NamesMapToTheUsualDevicesUnlessConfigured)
{
    TempHome home;
    // The configured mapping for COM3 overrides the default one.
    SettingsKey::open(QString::fromLatin1(PortSettingsKey)).writeString(QStringLiteral("COM3"), QStringLiteral("/dev/ttyUSB0"));
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},   {"com8", "/dev/ttyS7"}, {" COM2 ", "/dev/ttyS1"},
        {"COM9", "/dev/ttyS8"},   {"COM13", "/dev/ttyS12"},   // two digits
        {"COM14", ""},            {"COM0", ""},           {"COM01", ""},
        {"COM3", "/dev/ttyUSB0"},   // configured
        {"LPT1", "/dev/lp0"},     {"LPT2", "/dev/lp1"},
        {"/dev/usb/lp0", "/dev/usb/lp0"},   // a full path as it is
        {"LPT3", ""},           {"COM", ""}, {"", ""}, {"ttyS0", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(devicePath(QString::fromLatin1(row.name)), QString::fromLatin1(row.path));
    }
}

TEST(PortCashDrawer, WritesThePulseToTheConfiguredPrinterPort)
{
    TempHome home;
    const QString device = home.path(QStringLiteral("lp0"));
    // The device file is created empty first, because pulse does not create a missing file.
    writeFile(device, {});
    SettingsKey::open(QString::fromLatin1(PortSettingsKey)).writeString(QStringLiteral("LPT1"), device);

    PortCashDrawer drawer;
    ASSERT_TRUE(drawer.pulse(QStringLiteral("LPT1")));

    EXPECT_EQ(contents(device).toHex(' '), QByteArray("1b 70 00 3c f0"));
}

TEST(PortCashDrawer, NeitherCreatesNorTruncatesAFile)
{
    TempHome home;
    const QString existing = home.path(QStringLiteral("report.txt"));
    writeFile(existing, "keep me");
    const QString missing = home.path(QStringLiteral("nothing-here"));
    PortCashDrawer drawer;

    // canOpen on an existing file leaves its contents as they were.
    EXPECT_TRUE(drawer.canOpen(existing));
    EXPECT_EQ(contents(existing), QByteArray("keep me"));
    EXPECT_FALSE(drawer.canOpen(missing));
    EXPECT_FALSE(drawer.pulse(missing));
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(drawer.canOpen(home.root()));   // a folder is no device
    EXPECT_FALSE(drawer.canOpen(QStringLiteral("LPT9")));
}

TEST(PortCashDrawer, StartsTheProgramWithoutAShell)
{
    TempHome home;
    const QString folder = home.root();
    PortCashDrawer drawer;
    // A shell would run two commands here and make "a b" two files.
    const QString commandLine =
        QStringLiteral("touch \"%1/a b\" %1/c;touch %1/d").arg(folder);

    ASSERT_TRUE(drawer.startProgram(commandLine));

    // startProgram does not wait for the program, so the test polls for d, the last argument, for
    // up to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder + QStringLiteral("/d")); }, 5000));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/a b")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/c;touch")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/c")));
    // A blank command line or a program that does not exist makes startProgram return false.
    EXPECT_FALSE(drawer.startProgram(QStringLiteral("   ")));
    EXPECT_FALSE(drawer.startProgram(folder + QStringLiteral("/no-such-program")));
}
