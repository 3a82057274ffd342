/*
 * Decodes a hexadecimal SMS-SUBMIT PDU into a DecodedSubmit. The text is turned into octets, and
 * an Octets reader then walks the fields in their fixed order. A read past the end only raises a
 * flag, which is checked once after the user data. On success the result holds the destination
 * digits, the text (UCS2 or 7-bit septets) and, when the header flag is set, the concatenation
 * reference, total and sequence. Every failure returns a result with ok false and the reason.
 */
#include "modemfake/PduDecoder.h"

namespace kv::modemfake {

namespace {

// Reads octets front to back and remembers the first read past the end.
class Octets {
public:
    explicit Octets(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    int take()
    {
        // Past the end this yields 0 and sets the flag, so parsing can go on and be judged once at
        // the end.
        if (m_at >= m_bytes.size()) {
            m_short = true;
            return 0;
        }
        return quint8(m_bytes.at(m_at++));
    }
    QByteArray take(int count)
    {
        // A negative count, or one reaching beyond the end, reads nothing, sets the flag and
        // leaves the position where it was.
        if (count < 0 || m_at + count > m_bytes.size()) {
            m_short = true;
            return {};
        }
        const QByteArray part = m_bytes.mid(m_at, count);
        m_at += count;
        return part;
    }
    bool tooShort() const { return m_short; }
    qsizetype position() const { return m_at; }
    qsizetype size() const { return m_bytes.size(); }

private:
    QByteArray m_bytes;
    qsizetype m_at = 0;
    bool m_short = false;
};

// Each octet holds two digits with the low nibble first, so octets 21 F3 with digitCount 3 give
// "123". Digits beyond digitCount, such as the F filler of an odd count, are dropped. A nibble
// above 9 inside the count becomes '?'.
QString swappedDigits(const QByteArray& octets, int digitCount)
{
    QString digits;
    for (char octet : octets) {
        for (int nibble : {quint8(octet) & 0xF, quint8(octet) >> 4}) {
            if (digits.size() < digitCount)
                digits.append(nibble < 10 ? QChar(u'0' + nibble) : QChar(u'?'));
        }
    }
    return digits;
}

// The octet at index, 0 past the end.
int octetAt(const QByteArray& octets, qsizetype index)
{
    return index >= 0 && index < octets.size() ? quint8(octets.at(index)) : 0;
}

QString fromUcs2(const QByteArray& octets)
{
    QString text;
    for (qsizetype i = 0; i + 1 < octets.size(); i += 2)
        text.append(QChar(char16_t(quint8(octets.at(i)) << 8 | quint8(octets.at(i + 1)))));
    return text;
}

// Septets packed into octets; only the ASCII-like part of the default alphabet is mapped.
QString fromSeptets(const QByteArray& octets, int septets, int skipBits)
{
    QString text;
    for (int i = 0; i < septets; ++i) {
        // Septet i starts skipBits + 7i bits in, counting from the low bit of each octet. With
        // skipBits 0, septet 1 starts at bit 7: index 0, shift 7. Its low bit is the top bit of
        // octet 0, and its other six bits come from octet 1 shifted left by 1.
        const int bit = skipBits + i * 7;
        const int index = bit / 8;
        const int shift = bit % 8;
        int value = octetAt(octets, index) >> shift;
        // A shift of 0 or 1 leaves at least seven bits in the same octet; any larger shift spills
        // into the next one.
        if (shift > 1)
            value |= octetAt(octets, index + 1) << (8 - shift);
        value &= 0x7F;
        // Septet 0 is '@' in the default alphabet; every other value passes through as the same
        // code point.
        text.append(value == 0 ? QChar(u'@') : QChar(char16_t(value)));
    }
    return text;
}

DecodedSubmit failed(const QString& why)
{
    DecodedSubmit result;
    result.error = why;
    return result;
}

} // namespace

DecodedSubmit decodeSubmitPdu(const QByteArray& hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    // Printing the octets back as hex and comparing rejects any text that is not exactly hex
    // digits. Only surrounding whitespace is allowed, and empty input is refused.
    if (bytes.isEmpty() || bytes.toHex().compare(hex.trimmed(), Qt::CaseInsensitive) != 0)
        return failed(QStringLiteral("not hexadecimal"));
    Octets pdu(bytes);
    // The first octet is the length of the SMS centre part, and that many octets are skipped; 0
    // means the part is absent.
    pdu.take(pdu.take());   // the SMS centre part
    // Kept so that tpduLength counts from the first octet on.
    const qsizetype tpduStart = pdu.position();
    const int first = pdu.take();
    // The two low bits are the message type, and 01 is SMS-SUBMIT.
    if ((first & 0x03) != 0x01)
        return failed(QStringLiteral("not an SMS-SUBMIT"));
    const bool header = first & 0x40;
    // The validity period format decides the skip below: 0 means no period, 2 a one-octet relative
    // period, and 1 or 3 seven octets.
    const int validityFormat = (first >> 3) & 0x03;
    pdu.take();   // message reference
    const int digitCount = pdu.take();
    const int type = pdu.take();
    DecodedSubmit result;
    // digitCount counts semi-octets, so 11 digits take (11+1)/2 = 6 octets, the last one padded
    // with F. Type 0x91 marks an international number and gets a leading '+'.
    result.number = (type == 0x91 ? QStringLiteral("+") : QString()) + swappedDigits(pdu.take((digitCount + 1) / 2), digitCount);
    pdu.take();   // protocol identifier
    const int scheme = pdu.take();
    pdu.take(validityFormat == 2 ? 1 : validityFormat == 0 ? 0 : 7);
    const int userDataLength = pdu.take();
    // Bits 2–3 of the scheme select the alphabet: 10 is UCS2 and 00 the 7-bit alphabet. The values
    // 01 (8-bit) and 11 are refused.
    const bool ucs2 = (scheme & 0x0C) == 0x08;
    if (!ucs2 && (scheme & 0x0C) != 0)
        return failed(QStringLiteral("data coding scheme %1 is not read here").arg(scheme, 2, 16, QLatin1Char('0')));
    // For UCS2 the length counts octets. For 7-bit text it counts septets, rounded up to whole
    // octets: 160 septets need 140 octets, and 5 septets (35 bits) need 5.
    const int userDataOctets = ucs2 ? userDataLength : (userDataLength * 7 + 7) / 8;
    const QByteArray userData = pdu.take(userDataOctets);
    // This is checked only now, after the last field, because every earlier short read merely set
    // the flag.
    if (pdu.tooShort())
        return failed(QStringLiteral("shorter than its lengths say"));
    if (pdu.position() != pdu.size())
        return failed(QStringLiteral("%1 octets more than its lengths say").arg(pdu.size() - pdu.position()));
    int headerOctets = 0;
    if (header) {
        // The first header octet gives the header's length without itself, so UDHL 5 makes a
        // 6-octet header.
        headerOctets = 1 + octetAt(userData, 0);
        // Concatenation with an 8-bit reference (IEI 00) or a 16-bit one (IEI 08).
        for (int at = 1; at + 1 < headerOctets;) {
            const int id = octetAt(userData, at);
            const int length = octetAt(userData, at + 1);
            if (id == 0x00 && length == 3) {
                result.reference = octetAt(userData, at + 2);
                result.total = octetAt(userData, at + 3);
                result.sequence = octetAt(userData, at + 4);
            } else if (id == 0x08 && length == 4) {
                result.reference = octetAt(userData, at + 2) << 8 | octetAt(userData, at + 3);
                result.total = octetAt(userData, at + 4);
                result.sequence = octetAt(userData, at + 5);
            }
            // Elements other than the two concatenation forms are stepped over by their length.
            // The loop condition keeps both the id and the length octet inside the header.
            at += 2 + length;
        }
    }
    if (ucs2) {
        result.text = fromUcs2(userData.mid(headerOctets));
    } else {
        // The text starts after the header, padded to a septet boundary. A 6-octet header is 48
        // bits, rounded up to 7 septets (49 bits). Those 7 septets are part of the user data
        // length, so they are subtracted from it.
        const int headerSeptets = (headerOctets * 8 + 6) / 7;
        result.text = fromSeptets(userData, userDataLength - headerSeptets, headerSeptets * 7);
    }
    // Counts the octets from the first octet to the end, leaving out the SMS centre part.
    result.tpduLength = int(pdu.size() - tpduStart);
    result.ok = true;
    return result;
}

} // namespace kv::modemfake
