#pragma once
// The member and technician card reader, under the calls the windows make: open a reader on a
// port, close it, ask which chip the card carries, read and write the card's text. A card holds
// one text (a member number with a time stamp, a technician code); fewer than three characters
// read back mean that no card was read.
#include <QString>
#include <QStringList>

namespace kv::devices {

// The chip types of the workstation options, by index; 0 is an unknown chip.
enum CardChip {
    UnknownChip = 0,
    AT24C01A, AT24C02, AT24C04, AT24C08, AT24C16, AT24C64, AT45D041,
    SLE4432, SLE4442, SLE4418, SLE4428,
    CardChipCount
};

// The captions of the chip types, in index order.
QStringList cardChipNames();

// The most GBK bytes a card text may have.
inline constexpr int CardTextCapacity = 127;

class CardReader {
public:
    virtual ~CardReader() = default;
    // Opens the reader of port 0..7 (COM1..COM8 in the options). Returns a handle above 0, or 0
    // when the reader did not open. mode is passed as the callers give it.
    virtual int InitCardDev(int port, int mode) = 0;
    virtual void closeCardDev(int handle, int mode) = 0;
    // The chip type of the card in the reader, 0 when unknown or when there is no card.
    virtual int testCardType(int handle) = 0;
    // The card's text; empty when no card could be read. The last two numbers are passed as the
    // callers give them.
    virtual QString readcard(int handle, int chipType, int option1, int option2) = 0;
    // 0 when written, below 0 on failure (no card, reader not open, text too long).
    virtual int writecard(int handle, int chipType, const QString& text, int option1, int option2) = 0;
};

} // namespace kv::devices
