#include "core/Autostart.h"
#include "core/CommandQuoting.h"
#include "core/ServerCommandLine.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv::server;

namespace {

struct ParseCase {
    const char* name;
    QStringList arguments;
    bool valid;
    ServerStartOptions expected;
};

ServerStartOptions make(std::function<void(ServerStartOptions&)> set)
{
    ServerStartOptions options;
    set(options);
    return options;
}

} // namespace

TEST(ServerCommandLineTest, SwitchesAndOptions)
{
    const ParseCase cases[] = {
        {"nothing", {}, true, {}},
        {"service", {"--service"}, true, make([](auto& o) { o.service = true; })},
        {"home and settings", {"--home", "/h", "--settings", "/s.ini"}, true,
         make([](auto& o) { o.home = "/h"; o.settings = "/s.ini"; })},
        {"/INSTALL", {"/INSTALL"}, true, make([](auto& o) { o.install = true; })},
        {"-install", {"-install"}, true, make([](auto& o) { o.install = true; })},
        {"/UnInstall", {"/UnInstall"}, true, make([](auto& o) { o.uninstall = true; })},
        {"-UNINSTALL", {"-UNINSTALL"}, true, make([](auto& o) { o.uninstall = true; })},
        {"help", {"--help"}, true, make([](auto& o) { o.help = true; })},
        {"home without value", {"--home"}, false, {}},
        {"empty settings", {"--settings", ""}, false, {}},
        {"unknown", {"--port", "1"}, false, {}},
        {"--install is no switch", {"--install"}, false, {}},
        {"both switches", {"/INSTALL", "/UNINSTALL"}, false, {}},
    };
    for (const ParseCase& test : cases) {
        SCOPED_TRACE(test.name);
        QString error;
        const auto options = parseServerArguments(QStringList{"kvserver"} + test.arguments, &error);
        ASSERT_EQ(options.has_value(), test.valid) << qPrintable(error);
        if (!options) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(options->home, test.expected.home);
        EXPECT_EQ(options->settings, test.expected.settings);
        EXPECT_EQ(options->service, test.expected.service);
        EXPECT_EQ(options->install, test.expected.install);
        EXPECT_EQ(options->uninstall, test.expected.uninstall);
        EXPECT_EQ(options->help, test.expected.help);
    }
}

TEST(CommandQuotingTest, EveryArgumentStaysOneArgument)
{
    const QStringList arguments{"/opt/kv/kvserver", "--home", "/srv/a b/100%", "--settings", "/x/\"q\"$HOME\\y"};
    EXPECT_EQ(systemdCommandLine(arguments),
              QStringLiteral("\"/opt/kv/kvserver\" \"--home\" \"/srv/a b/100%%\" \"--settings\" \"/x/\\\"q\\\"$$HOME\\\\y\""));
    EXPECT_EQ(desktopEntryCommandLine(arguments),
              QStringLiteral("\"/opt/kv/kvserver\" \"--home\" \"/srv/a b/100%%\" \"--settings\" "
                             "\"/x/\\\\\"q\\\\\"\\\\$HOME\\\\\\\\y\""));
}

TEST(AutostartTest, EntryIsWrittenAndRemoved)
{
    QTemporaryDir folder;
    Autostart autostart(folder.path() + "/autostart");
    EXPECT_FALSE(autostart.isEnabled());
    ASSERT_TRUE(autostart.enable({"/opt/kv/kvserver", "--home", "/srv/kv"}));
    EXPECT_TRUE(autostart.isEnabled());
    QFile entry(autostart.entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("Exec=\"/opt/kv/kvserver\" \"--home\" \"/srv/kv\"\n")) << qPrintable(text);
    ASSERT_TRUE(autostart.disable());
    EXPECT_FALSE(autostart.isEnabled());
    EXPECT_TRUE(autostart.disable()) << "removing a missing entry succeeds";
}

TEST(AutostartTest, DefaultFolderFollowsXdgConfigHome)
{
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/kv-config");
    EXPECT_EQ(Autostart::defaultFolder(), QStringLiteral("/tmp/kv-config/autostart"));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_TRUE(Autostart::defaultFolder().endsWith("/.config/autostart"));
    if (!previous.isEmpty())
        qputenv("XDG_CONFIG_HOME", previous);
}
