#include "text/JetDate.h"
#include "text/ProcessTuning.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace kv;

namespace {

// Puts the TZ variable back as it was before the test, set or not.
class ZoneVariableRestorer {
public:
    ZoneVariableRestorer() : m_wasSet(qEnvironmentVariableIsSet("TZ")), m_saved(qgetenv("TZ")) {}
    ~ZoneVariableRestorer()
    {
        if (m_wasSet)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_wasSet = false;
    QByteArray m_saved;
};

// Local times of a winter and a summer day, which differ wherever the clocks change.
QList<qint64> localMoments()
{
    return {fromJetDays(45306.5).toMSecsSinceEpoch(), fromJetDays(45488.5).toMSecsSinceEpoch()};
}

} // namespace

TEST(ProcessTuning, keepsTheZoneOfTheSystemOrTheOneChosen)
{
    const ZoneVariableRestorer restorer;
    qunsetenv("TZ");
    tzset();
    const QList<qint64> systemMoments = localMoments();
    tuneProcess();
    EXPECT_TRUE(qEnvironmentVariableIsSet("TZ"));
    EXPECT_EQ(localMoments(), systemMoments) << "the system's zone still applies";

    qputenv("TZ", "Asia/Shanghai");
    tuneProcess();
    EXPECT_EQ(qgetenv("TZ"), QByteArray("Asia/Shanghai")) << "a zone chosen for the program is kept";
}
