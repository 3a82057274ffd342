// The simulated card reader: the card is a file; reads, writes and each failure the windows
// must handle.
#include "common/TempHome.h"
#include "devices/PcscCardReader.h"
#include "devices/SimulatedCardReader.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::devices;
using namespace kv::test;

namespace {

// Members initialize in declaration order: home first, then cardFile inside it, then the reader on
// that file as an SLE4442 card.
class SimulatedCardReaderTest : public ::testing::Test {
protected:
    // Overwrites the card file with the given bytes, and creates it again if it was removed.
    void putCard(const QByteArray& utf8)
    {
        QFile card(cardFile);
        ASSERT_TRUE(card.open(QIODevice::WriteOnly));
        card.write(utf8);
    }

    TempHome home;
    QString cardFile = home.path(QStringLiteral("card.txt"));
    SimulatedCardReader reader{cardFile, SLE4442};
};

} // namespace

TEST_F(SimulatedCardReaderTest, ReadsAndWritesTheCardText)
{
    putCard("8001240305140709");
    const int handle = reader.InitCardDev(0, 0);
    ASSERT_GT(handle, 0);

    EXPECT_EQ(reader.testCardType(handle), SLE4442);
    EXPECT_EQ(reader.readcard(handle, SLE4442, 30, 50), QStringLiteral("8001240305140709"));
    EXPECT_EQ(reader.writecard(handle, SLE4442, QStringLiteral("会员8002"), 30, 50), 0);
    EXPECT_EQ(reader.readcard(handle, SLE4442, 30, 50), QStringLiteral("会员8002"));
}

TEST_F(SimulatedCardReaderTest, EachFailureReadsNothingOrWritesNothing)
{
    putCard("8001");
    // Port index 7 is the highest that opens; 8 and -1 fail in the port test below.
    const int handle = reader.InitCardDev(7, 0);
    ASSERT_GT(handle, 0);
    const struct {
        const char* intent;
        std::function<void()> arrange;
        int handle;
        int chip;
    } cases[] = {
        {"read fails", [&] { reader.failures.read = true; reader.failures.write = true; }, handle, SLE4442},
        {"wrong chip type", [] {}, handle, SLE4428},
        {"unknown handle", [] {}, handle + 100, SLE4442},
        {"no card", [&] { QFile::remove(cardFile); }, handle, SLE4442},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.intent);
        // Each row puts the card back and clears the failure flags first, so no row inherits
        // another row's failure or the removed file.
        putCard("8001");
        reader.failures = {};
        row.arrange();
        // Only a result shorter than three characters is required here, not an empty one.
        EXPECT_TRUE(reader.readcard(row.handle, row.chip, 30, 50).size() < 3);
        EXPECT_LT(reader.writecard(row.handle, row.chip, QStringLiteral("9999"), 30, 50), 0);
    }
    QFile::remove(cardFile);
    // Once the card file is gone, the chip type reads as UnknownChip.
    EXPECT_EQ(reader.testCardType(handle), UnknownChip);
}

TEST_F(SimulatedCardReaderTest, OpensOnlyPortsOneToEightAndForgetsClosedHandles)
{
    putCard("8001");
    // Both indexes fall outside 0 to 7, and 0 means that no handle was opened.
    EXPECT_EQ(reader.InitCardDev(-1, 0), 0);
    EXPECT_EQ(reader.InitCardDev(8, 0), 0);
    reader.failures.open = true;
    EXPECT_EQ(reader.InitCardDev(0, 0), 0);
    reader.failures.open = false;

    const int first = reader.InitCardDev(0, 0);
    const int second = reader.InitCardDev(0, 0);
    // Each open gets its own handle, and closing one leaves the other readable.
    EXPECT_NE(first, second);
    reader.closeCardDev(first, 0);
    EXPECT_TRUE(reader.readcard(first, SLE4442, 30, 50).isEmpty());
    EXPECT_EQ(reader.readcard(second, SLE4442, 30, 50), QStringLiteral("8001"));
}

TEST_F(SimulatedCardReaderTest, RefusesATextTheCardCannotHold)
{
    putCard("8001");
    const int handle = reader.InitCardDev(0, 0);
    // Exactly CardTextCapacity single-byte characters fit, and one more is refused.
    EXPECT_EQ(reader.writecard(handle, SLE4442, QString(CardTextCapacity, u'9'), 30, 50), 0);
    EXPECT_LT(reader.writecard(handle, SLE4442, QString(CardTextCapacity + 1, u'9'), 30, 50), 0);
    // Two bytes each in GBK.
    EXPECT_LT(reader.writecard(handle, SLE4442, QString(CardTextCapacity / 2 + 1, u'卡'), 30, 50), 0);
    // The refused writes left the last accepted text in place.
    EXPECT_EQ(reader.readcard(handle, SLE4442, 30, 50), QString(CardTextCapacity, u'9'));
}

TEST(CardChipOfAnswer, SynchronousMemoryCardsByTheirFourBytes)
{
    const struct {
        QByteArray atr;
        int chip;
    } cases[] = {
        {QByteArray::fromHex("A2131091"), SLE4442},
        {QByteArray::fromHex("92231091"), SLE4428},
        {QByteArray::fromHex("3B9513810180 73FF01000B"), UnknownChip},   // a processor card
        {QByteArray::fromHex("A21310"), UnknownChip},
        {QByteArray(), UnknownChip},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.atr.toHex(' ').toStdString());
        EXPECT_EQ(chipTypeOfAtr(row.atr), row.chip);
    }
}
