#pragma once
// SMS-SUBMIT messages in PDU form (GSM 03.40) for a modem in PDU mode: the text as UCS2
// (DCS 08), one message of up to 70 UTF-16 units, longer texts in parts of 67 units that carry
// one reference in their user data header, so the phone joins them again.
#include <QByteArray>
#include <QList>
#include <QString>

namespace kv::devices {

// A number a modem command may carry: digits with an optional leading "+", 3 to 20 characters.
// Anything else (a quote, a line break, letters) could end the command and start another.
bool isDialableNumber(QStringView number);

// How a number is addressed: the digits sent and whether they are international (type 0x91)
// or as typed (0x81). A leading "+" or "00" marks an international number; a number that starts
// with no "0" is one of the home country and gets countryCode in front (none when it is empty);
// one that starts with a single "0" is dialled as typed.
struct SmsAddress {
    QString digits;
    bool international = false;
};
SmsAddress smsAddress(const QString& number, const QString& countryCode);

struct SmsSubmitPart {
    QByteArray hex;          // the PDU as the modem takes it: "00" (the stored SMS centre) + TPDU
    int tpduLength = 0;      // octets after the SMS centre octet: the length AT+CMGS announces
};

inline constexpr int SinglePartUnits = 70;
inline constexpr int ConcatenatedPartUnits = 67;

// The parts of text to the address; one part without a header when it fits, else parts of 67
// units (never splitting a surrogate pair), all with the given reference. At most 255 parts are
// made; a longer text is cut there.
QList<SmsSubmitPart> encodeSmsSubmit(const SmsAddress& address, const QString& text, quint8 reference);

// The text split as encodeSmsSubmit splits it.
QStringList splitSmsText(const QString& text);

} // namespace kv::devices
