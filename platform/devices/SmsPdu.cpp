/*
 * Reads a number as people write it into an SmsAddress, and turns a text into SMS-SUBMIT PDUs in
 * hex. smsAddress drops separators, accepts full-width digits and a leading plus or 00, then sorts
 * the digits into a home mobile, a service number or a foreign number. encodeSmsSubmit splits the
 * text with splitSmsText, adds a concatenation header when there is more than one part, and has
 * tpdu build each part from the address's semi-octets and the text's big-endian UCS2 units. No
 * state is kept between calls; the caller supplies the reference that ties the parts together.
 */
#include "devices/SmsPdu.h"

#include <algorithm>

namespace kv::devices {

namespace {

constexpr quint8 SubmitWithRelativeValidity = 0x11;
constexpr quint8 UserDataHeaderPresent = 0x40;
constexpr quint8 InternationalNumber = 0x91;
constexpr quint8 NumberAsTyped = 0x81;
constexpr quint8 Ucs2 = 0x08;
constexpr quint8 FourDays = 0xAA;
// The header carries the total and each part's sequence number in a single octet each, which caps
// the parts.
constexpr int MaxParts = 255;

const QString HomeCountry = QStringLiteral("86");

// What people put between the digits of a number.
bool isSeparator(QChar c)
{
    static const QString separators = QStringLiteral("-‐－—()（）.");
    return c.isSpace() || separators.contains(c);
}

// 0-9 for an ASCII or full-width digit, else -1.
int digitOf(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    // Full-width digits are contiguous like ASCII ones, so the offset from full-width zero is the
    // value.
    if (c >= u'０' && c <= u'９')
        return c.unicode() - u'０';
    return -1;
}

// 11 digits, 13x to 19x.
bool isMobile(QStringView digits)
{
    return digits.size() == 11 && digits.at(0) == u'1' && digits.at(1) >= u'3';
}

// 5 or 6 digits starting with 1 or 9: the carriers', the banks' and the public services' numbers.
bool isServiceNumber(QStringView digits)
{
    return (digits.size() == 5 || digits.size() == 6) && (digits.at(0) == u'1' || digits.at(0) == u'9');
}

// Digits as swapped semi-octets, an odd count padded with F.
QByteArray semiOctets(const QString& digits)
{
    QByteArray octets;
    // Each pair is stored with its first digit in the low nibble: "8613800138000" starts with
    // 0x68, 0x31, and its thirteenth digit 0 becomes 0xF0.
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        const int low = digits.at(i).digitValue();
        const int high = i + 1 < digits.size() ? digits.at(i + 1).digitValue() : 0xF;
        octets.append(char(high << 4 | low));
    }
    return octets;
}

QByteArray ucs2(QStringView text)
{
    QByteArray octets;
    octets.reserve(text.size() * 2);
    for (QChar unit : text) {
        // The high byte of each UTF-16 unit comes first; a surrogate pair stays two units, so such
        // a character takes four octets.
        octets.append(char(unit.unicode() >> 8));
        octets.append(char(unit.unicode() & 0xFF));
    }
    return octets;
}

QByteArray tpdu(const SmsAddress& address, const QString& text, const QByteArray& header)
{
    QByteArray octets;
    octets.append(char(header.isEmpty() ? SubmitWithRelativeValidity : SubmitWithRelativeValidity | UserDataHeaderPresent));
    octets.append(char(0));   // message reference: the modem sets it
    // The address length counts digits, not octets: 13 digits announce 13, while semiOctets writes
    // 7 octets.
    octets.append(char(address.digits.size()));
    octets.append(char(address.international ? InternationalNumber : NumberAsTyped));
    octets.append(semiOctets(address.digits));
    octets.append(char(0));   // protocol identifier
    octets.append(char(Ucs2));
    octets.append(char(FourDays));
    // The user data length counts octets, header included: a 70-unit single part is 140, and a
    // 67-unit part is 134 plus the 6-octet header, also 140.
    const QByteArray userData = header + ucs2(text);
    octets.append(char(userData.size()));
    octets.append(userData);
    return octets;
}

} // namespace

bool isDialableNumber(QStringView number)
{
    const QStringView digits = number.startsWith(u'+') ? number.mid(1) : number;
    // The length limit counts the plus, so "+12" passes with two digits; a lone "+" fails because
    // its digits are empty.
    if (number.size() < 3 || number.size() > 20 || digits.isEmpty())
        return false;
    return std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

std::optional<SmsAddress> smsAddress(QStringView written)
{
    QString digits;
    bool plus = false;
    for (const QChar c : written) {
        if (isSeparator(c))
            continue;
        // A plus, ASCII or full-width, counts only before any digit and only once; any later one
        // reaches digitOf, which refuses it.
        if ((c == u'+' || c == u'＋') && digits.isEmpty() && !plus) {
            plus = true;
            continue;
        }
        const int digit = digitOf(c);
        if (digit < 0)
            return std::nullopt;
        digits.append(QChar(u'0' + digit));
    }
    // A leading 00 counts as a plus only when no plus came: "0086 138 0013 8000" drops the 00 and
    // goes on as "8613800138000".
    const bool international = plus || digits.startsWith(QLatin1String("00"));
    if (international && !plus)
        digits.remove(0, 2);
    if (!international && isMobile(digits))
        return SmsAddress{HomeCountry + digits, true};
    if (digits.startsWith(HomeCountry) && isMobile(QStringView(digits).mid(HomeCountry.size())))
        return SmsAddress{digits, true};
    if (international) {
        // Another country's numbers are read as the writer gave them; a home-country one must be a mobile.
        if (digits.startsWith(HomeCountry) || digits.startsWith(u'0') || digits.size() < 7 || digits.size() > 15)
            return std::nullopt;
        return SmsAddress{digits, true};
    }
    if (isServiceNumber(digits))
        return SmsAddress{digits, false};
    return std::nullopt;
}

QStringList splitSmsText(const QString& text, int single, int concatenated)
{
    if (text.size() <= single)
        return {text};
    QStringList parts;
    qsizetype from = 0;
    while (from < text.size() && parts.size() < MaxParts) {
        qsizetype length = std::min<qsizetype>(concatenated, text.size() - from);
        // A part that would end on a high surrogate leaves that unit to the next part; the last
        // part ends at the text's end and is never shortened.
        if (from + length < text.size() && text.at(from + length - 1).isHighSurrogate())
            --length;
        parts << text.mid(from, length);
        from += length;
    }
    return parts;
}

QByteArray ucs2Hex(QStringView text)
{
    return ucs2(text).toHex().toUpper();
}

QList<SmsSubmitPart> encodeSmsSubmit(const SmsAddress& address, const QString& text, quint8 reference)
{
    const QStringList texts = splitSmsText(text);
    QList<SmsSubmitPart> parts;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QByteArray header;
        if (texts.size() > 1) {
            // Concatenated message, 8-bit reference: IEI 00, length 3, reference, total, sequence.
            header = QByteArray::fromRawData("\x05\x00\x03", 3);
            header.append(char(reference));
            header.append(char(texts.size()));
            header.append(char(i + 1));
        }
        const QByteArray octets = tpdu(address, texts.at(i), header);
        parts << SmsSubmitPart{"00" + octets.toHex().toUpper(), int(octets.size())};
    }
    return parts;
}

} // namespace kv::devices
