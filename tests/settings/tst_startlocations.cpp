#include "common/TempHome.h"
#include "settings/Home.h"
#include "settings/StartLocations.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kv;
using kv::test::TempHome;

namespace {

// Runs with the working folder set to folder and puts the previous one back.
class WorkingFolder {
public:
    explicit WorkingFolder(const QString& folder) { QDir::setCurrent(folder); }
    ~WorkingFolder() { QDir::setCurrent(m_previous); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    QString m_previous = QDir::currentPath();
};

} // namespace

TEST(StartLocationsTest, GivenLocationsBecomeTheProcesssHomeAndSettingsFile)
{
    TempHome home;
    const QString otherHome = home.folder() + QStringLiteral("/other");
    const QString otherSettings = home.folder() + QStringLiteral("/other.ini");
    applyStartLocations({otherHome, otherSettings});
    EXPECT_EQ(Home::root(), otherHome);
    EXPECT_EQ(qEnvironmentVariable("KV_SETTINGS"), otherSettings);
}

TEST(StartLocationsTest, RelativeNamesAreFixedAgainstTheWorkingFolderOfTheStart)
{
    TempHome home;
    {
        WorkingFolder start(home.folder());
        applyStartLocations({QStringLiteral("site"), QStringLiteral("conf/kv.ini")});
    }
    EXPECT_EQ(Home::root(), home.folder() + QStringLiteral("/site"));
    EXPECT_EQ(qEnvironmentVariable("KV_SETTINGS"), home.folder() + QStringLiteral("/conf/kv.ini"));
}

TEST(StartLocationsTest, EmptyLocationsKeepTheDefaults)
{
    TempHome home;
    const QString root = Home::root();
    const QString settings = qEnvironmentVariable("KV_SETTINGS");
    applyStartLocations({});
    EXPECT_EQ(Home::root(), root);
    EXPECT_EQ(qEnvironmentVariable("KV_SETTINGS"), settings);
}
