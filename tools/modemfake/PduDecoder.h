#pragma once
// The fake modem's reading of SMS-SUBMIT PDUs (GSM 03.40), written apart from the program's
// encoder so that a test compares the encoder with an independent reading: the destination, the
// text (UCS2 or the 7-bit default alphabet's ASCII part) and the concatenation header.
#include <QByteArray>
#include <QString>

namespace kv::modemfake {

struct DecodedSubmit {
    bool ok = false;
    QString error;            // why the PDU could not be read
    QString number;           // "+" and the digits of an international number
    QString text;
    int tpduLength = 0;       // octets after the SMS centre part
    int reference = -1;       // of a concatenated part, else -1
    int total = 1;
    int sequence = 1;
};

// hex: the PDU as written after the prompt (the SMS centre part first), without Ctrl-Z.
DecodedSubmit decodeSubmitPdu(const QByteArray& hex);

} // namespace kv::modemfake
