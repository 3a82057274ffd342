/*
 * Simulates a card reader: handles map to port numbers, and the card is a UTF-8 file that is
 * present while it exists. InitCardDev hands out increasing handles for ports 0 to 7. Reads and
 * writes need an open handle and the chip type given at construction, and each failures flag makes
 * its own call fail.
 */
#include "devices/SimulatedCardReader.h"

#include "text/Gbk.h"

#include <QFile>
#include <QSaveFile>

namespace kv::devices {

namespace {
constexpr int PortCount = 8;
}

SimulatedCardReader::SimulatedCardReader(QString cardFile, int chipType)
    : m_cardFile(std::move(cardFile))
    , m_chipType(chipType)
{
}

bool SimulatedCardReader::cardPresent() const
{
    return QFile::exists(m_cardFile);
}

int SimulatedCardReader::InitCardDev(int port, int /*mode*/)
{
    if (failures.open || port < 0 || port >= PortCount)
        return 0;
    // Handles start at 1, so 0 stays free as the failure result.
    m_ports.insert(++m_lastHandle, port);
    return m_lastHandle;
}

void SimulatedCardReader::closeCardDev(int handle, int /*mode*/)
{
    m_ports.remove(handle);
}

int SimulatedCardReader::testCardType(int handle)
{
    return m_ports.contains(handle) && cardPresent() ? m_chipType : UnknownChip;
}

QString SimulatedCardReader::readcard(int handle, int chipType, int /*option1*/, int /*option2*/)
{
    // A memory card read as the wrong chip gives nothing useful, as on a real reader.
    if (failures.read || !m_ports.contains(handle) || chipType != m_chipType)
        return {};
    QFile card(m_cardFile);
    if (!card.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(card.readAll());
}

int SimulatedCardReader::writecard(int handle, int chipType, const QString& text, int /*option1*/, int /*option2*/)
{
    if (failures.write || !m_ports.contains(handle) || chipType != m_chipType || !cardPresent())
        return -1;
    // The limit counts GBK bytes while the file holds UTF-8; QSaveFile replaces the file only on
    // commit, so a failed write keeps the old text.
    if (toGbk(text).size() > CardTextCapacity)
        return -1;
    QSaveFile card(m_cardFile);
    if (!card.open(QIODevice::WriteOnly) || card.write(text.toUtf8()) < 0 || !card.commit())
        return -1;
    return 0;
}

} // namespace kv::devices
