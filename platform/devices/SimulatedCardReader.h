#pragma once
// A card reader without hardware: the card in the reader is a file holding its text (UTF-8),
// present while the file exists, of one chip type. Failures can be switched on to see what the
// windows do when the reader, a read or a write fails.
#include "devices/CardReader.h"

#include <QMap>

namespace kv::devices {

class SimulatedCardReader : public CardReader {
public:
    explicit SimulatedCardReader(QString cardFile, int chipType = UnknownChip);

    struct Failures {
        bool open = false;
        bool read = false;
        bool write = false;
    };
    Failures failures;

    QString cardFile() const { return m_cardFile; }
    int chipType() const { return m_chipType; }
    // The ports of the open handles.
    QList<int> openPorts() const { return m_ports.values(); }

    int InitCardDev(int port, int mode) override;
    void closeCardDev(int handle, int mode) override;
    int testCardType(int handle) override;
    QString readcard(int handle, int chipType, int option1, int option2) override;
    int writecard(int handle, int chipType, const QString& text, int option1, int option2) override;

private:
    bool cardPresent() const;

    QString m_cardFile;
    int m_chipType = UnknownChip;
    int m_lastHandle = 0;
    QMap<int, int> m_ports;   // handle -> port
};

} // namespace kv::devices
