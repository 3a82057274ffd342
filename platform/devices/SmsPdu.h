#pragma once
// SMS-SUBMIT messages in PDU form (GSM 03.40) for a modem in PDU mode: the text as UCS2
// (DCS 08), one message of up to 70 UTF-16 units, longer texts in parts of 67 units that carry
// one reference in their user data header, so the phone joins them again.
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kv::devices {

// A number a modem command may carry: digits with an optional leading "+", 3 to 20 characters.
// Anything else (a quote, a line break, letters) could end the command and start another.
bool isDialableNumber(QStringView number);

// How a number is addressed: the digits sent and whether they are international (type 0x91)
// or as written (0x81).
struct SmsAddress {
    QString digits;
    bool international = false;
    // "+8613800138000" or "10086": the number as a text-mode command names it.
    QString dialString() const { return international ? u'+' + digits : digits; }
};

// A number as people write it, read for a modem in China. Spaces, dashes and brackets are
// dropped. A mobile number (11 digits, 13 to 19) goes out international with one country code 86,
// whether it was written with 86, +86, 0086 or without; a service number (5 or 6 digits starting
// with 1 or 9, as 10086 or 95555) goes out as written; another country's number written with "+"
// or "00" goes out as it stands. nullopt for anything else (a landline, a number of the wrong
// length, letters): no message can reach it.
std::optional<SmsAddress> smsAddress(QStringView written);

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

// The text split as encodeSmsSubmit splits it: one part of up to single units, else parts of up
// to concatenated units, never splitting a surrogate pair; at most 255 parts.
QStringList splitSmsText(const QString& text, int single = SinglePartUnits, int concatenated = ConcatenatedPartUnits);

// UTF-16 units as hexadecimal UCS2, four digits each, as text mode with the UCS2 character set
// takes texts and numbers.
QByteArray ucs2Hex(QStringView text);

} // namespace kv::devices
