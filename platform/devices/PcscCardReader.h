#pragma once
// The card reader over PC/SC (pcsc-lite): port index n is the n-th reader pcscd lists. The card
// keeps its text in one transparent file (FID 4B56 under the master file), read with READ BINARY
// and written with UPDATE BINARY; a card without that file reads as empty and gets the file at
// the first write (CREATE FILE). The text is GBK, ended by a zero byte.
#include "devices/CardReader.h"

#include <QByteArray>
#include <QMap>

#include <memory>

namespace kv::devices {

// The chip type a card's answer-to-reset names; UnknownChip for a processor card or an answer
// not in the table (synchronous memory cards answer with four fixed bytes).
int chipTypeOfAtr(const QByteArray& atr);

class PcscCardReader : public CardReader {
public:
    PcscCardReader();
    ~PcscCardReader() override;
    PcscCardReader(const PcscCardReader&) = delete;
    PcscCardReader& operator=(const PcscCardReader&) = delete;

    int InitCardDev(int port, int mode) override;
    void closeCardDev(int handle, int mode) override;
    int testCardType(int handle) override;
    QString readcard(int handle, int chipType, int option1, int option2) override;
    int writecard(int handle, int chipType, const QString& text, int option1, int option2) override;

    // What the last failed call met, for the log.
    QString lastError() const { return m_lastError; }

private:
    struct Reader;
    Reader* reader(int handle);

    QMap<int, std::shared_ptr<Reader>> m_readers;
    int m_lastHandle = 0;
    QString m_lastError;
};

} // namespace kv::devices
