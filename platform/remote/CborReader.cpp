/*
 * Wraps QCborStreamReader to read one message strictly: each typed read checks the current item's
 * kind, takes its value, moves past it and turns any stream error into ProtocolError. Containers
 * are entered and left through enter() and leave(), which count nesting against MaxNesting
 * starting from the depth given at construction. Texts are gathered chunk by chunk into one buffer
 * reused for every text, so a view from utf8Text lasts only until the next text is read. Byte
 * strings of known length can come back as views into the message's own bytes rather than copies.
 */
#include "remote/CborReader.h"

#include "remote/Codec.h"

#include <algorithm>
#include <limits>

namespace kv::remote {

namespace {

// Far deeper than any message of ours nests (a bill's rooms inside a delta inside a request); a
// peer that nests further is refused before the stack runs out.
constexpr int MaxNesting = 64;

[[noreturn]] void fail(const QString& reason)
{
    throw ProtocolError(reason.toStdString());
}

[[noreturn]] void outOfRange(QAnyStringView what)
{
    fail(QStringLiteral("%1 is out of range").arg(what.toString()));
}

} // namespace

// A reader started on a slice of a message takes the depth where that slice lies, so its nesting
// still counts toward the same limit.
CborReader::CborReader(QByteArrayView bytes, int depth)
    : m_bytes(bytes), m_reader(bytes.data(), bytes.size()), m_depth(depth)
{
}

void CborReader::next()
{
    m_reader.next();
    // Checking after every move reports a malformed item before any value of it is used.
    check();
}

qint64 CborReader::integer(QAnyStringView what)
{
    qint64 number = 0;
    if (m_reader.isUnsignedInteger()) {
        const quint64 value = m_reader.toUnsignedInteger();
        // Unsigned values above qint64's maximum cannot be held.
        if (value > quint64(std::numeric_limits<qint64>::max()))
            outOfRange(what);
        number = qint64(value);
    } else if (m_reader.isNegativeInteger()) {
        // The magnitude of the number; 0 stands for 2^64.
        const auto magnitude = quint64(m_reader.toNegativeInteger());
        // Magnitude 1 gives -1 and magnitude 2^63 gives qint64's minimum, the lowest that fits;
        // anything larger, or 0 for 2^64, is out of range.
        if (magnitude == 0 || magnitude > quint64(1) << 63)
            outOfRange(what);
        number = qint64(0 - magnitude);
    } else {
        wrongType(what, "an integer");
    }
    next();
    return number;
}

int CborReader::smallInteger(QAnyStringView what)
{
    const qint64 number = integer(what);
    // Values that fit qint64 but not int are refused rather than cut down.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        outOfRange(what);
    return int(number);
}

int CborReader::code(QAnyStringView what, int lowest, int highest)
{
    const int number = smallInteger(what);
    // A number outside the inclusive range is refused: code(what, 0, 3) on 4 throws and names the
    // value.
    if (number < lowest || number > highest)
        fail(QStringLiteral("%1 %2 is not a known code").arg(what.toString()).arg(number));
    return number;
}

double CborReader::floating(QAnyStringView what)
{
    double number = 0;
    // Floating-point values of any of the three CBOR widths are accepted and widened to double.
    if (m_reader.isDouble())
        number = m_reader.toDouble();
    else if (m_reader.isFloat())
        number = m_reader.toFloat();
    else if (m_reader.isFloat16())
        number = m_reader.toFloat16();
    else
        wrongType(what, "a floating-point number");
    next();
    return number;
}

bool CborReader::boolean(QAnyStringView what)
{
    if (!m_reader.isBool())
        wrongType(what, "a boolean");
    const bool flag = m_reader.toBool();
    next();
    return flag;
}

// The UTF-8 is gathered in a buffer kept for the whole message and converted once: one
// allocation per text, where QCborStreamReader::readString() took several. The text is never a
// null QString, so empty text stays apart from NULL even for code that tests QString::isNull.
QString CborReader::text(QAnyStringView what)
{
    const QByteArrayView utf8 = utf8Text(what);
    const QString text = QString::fromUtf8(utf8.data(), utf8.size());
    return text.isNull() ? QStringLiteral("") : text;
}

QByteArrayView CborReader::utf8Text(QAnyStringView what)
{
    if (!m_reader.isString())
        wrongType(what, "text");
    qsizetype length = 0;
    for (;;) {
        const qsizetype chunk = m_reader.currentStringChunkSize();
        // A chunk announced as larger than the whole message cannot be real, so the buffer is
        // never grown past the message's size.
        if (chunk > m_bytes.size())
            broken();
        // Room for this chunk on top of the texts gathered so far; a negative size makes no room.
        m_utf8.resize(length + std::max<qsizetype>(chunk, 0));
        const auto read = m_reader.readStringChunk(m_utf8.data() + length, m_utf8.size() - length);
        // The end of the string is tested before the status, since that round reads nothing.
        if (read.status == QCborStreamReader::EndOfString)
            break;
        if (read.status != QCborStreamReader::Ok)
            broken();
        // Each chunk must be whole UTF-8 of its own: no character may span two.
        if (!QByteArrayView(m_utf8.data() + length, read.data).isValidUtf8())
            fail(QStringLiteral("%1 is not UTF-8 text").arg(what.toString()));
        // length grows by each chunk, so the view returned covers every chunk in order.
        length += read.data;
    }
    return QByteArrayView(m_utf8.data(), length);
}

QByteArray CborReader::bytes(QAnyStringView what)
{
    if (!m_reader.isByteArray())
        wrongType(what, "a byte string");
    QByteArray bytes;
    auto chunk = m_reader.readByteArray();
    for (; chunk.status == QCborStreamReader::Ok; chunk = m_reader.readByteArray()) {
        if (bytes.isNull())
            bytes = std::move(chunk.data);
        else
            bytes += chunk.data;
    }
    if (chunk.status != QCborStreamReader::EndOfString)
        broken();
    return bytes;
}

QByteArray CborReader::bytesInPlace(QAnyStringView what)
{
    if (!m_reader.isByteArray())
        wrongType(what, "a byte string");
    // A string sent in chunks has no single span in the message to point at, so it is copied chunk
    // by chunk.
    if (!m_reader.isLengthKnown())
        return bytes(what);
    const qsizetype start = offset();
    // The head's low five bits tell how many length bytes follow: none below 24, then one, two,
    // four or eight; a 300-byte string has info 25 and a head of 3 bytes.
    const int info = quint8(m_bytes[start]) & 0x1f;
    const qsizetype head = info < 24 ? 1 : info == 24 ? 2 : info == 25 ? 3 : info == 26 ? 5 : 9;
    const quint64 length = m_reader.length();
    // Both the head and the announced length must lie inside the message, so the view never
    // reaches past its end.
    if (head > m_bytes.size() - start || length > quint64(m_bytes.size() - start - head))
        broken();
    // fromRawData makes no copy: the array points into the message and lives no longer than its
    // bytes.
    QByteArray inPlace = QByteArray::fromRawData(m_bytes.data() + start + head, qsizetype(length));
    // next() moves past the whole string, since its bytes were taken directly from the message.
    next();
    return inPlace;
}

QCborTag CborReader::tag()
{
    const QCborTag tag = m_reader.toTag();
    next();
    return tag;
}

void CborReader::skip()
{
    // Tags may wrap each other without limit, so they are passed in a loop.
    while (m_reader.isTag())
        next();
    // Containers are entered through enter(), so skipping deep nesting hits the same limit as
    // reading it.
    if (m_reader.isArray() || m_reader.isMap()) {
        enter();
        while (m_reader.hasNext())
            skip();
        leave();
    } else if (m_reader.isString()) {
        // Texts and byte strings are skipped by reading them, so bad UTF-8 or a cut-short string
        // is refused even when its value is unwanted.
        utf8Text(u"text");
    } else if (m_reader.isByteArray()) {
        bytesInPlace(u"a byte string");
    } else if (m_reader.isValid()) {
        next();
    } else {
        // An invalid item here means the bytes ran out or are not CBOR.
        broken();
    }
}

qsizetype CborReader::itemsAnnounced()
{
    // An array of unannounced length reserves nothing.
    if (!m_reader.isLengthKnown())
        return 0;
    // Every item takes at least one byte, so no array can hold more items than the message has
    // bytes: one announcing 2^40 items in a 100-byte message reserves 100.
    return qsizetype(std::min<quint64>(m_reader.length(), quint64(m_bytes.size())));
}

void CborReader::expectEnd()
{
    check();
    // Bytes left after the message's one top-level value are refused.
    if (m_reader.currentOffset() != m_bytes.size())
        fail(QStringLiteral("the message has bytes after its end"));
}

void CborReader::check()
{
    if (m_reader.lastError() != QCborError::NoError)
        fail(QStringLiteral("the message is not CBOR: %1").arg(m_reader.lastError().toString()));
}

void CborReader::broken()
{
    // A CBOR error, when there is one, is reported with its reason; otherwise the bytes simply ran
    // out.
    check();
    fail(QStringLiteral("the message ends early"));
}

void CborReader::wrongType(QAnyStringView what, const char* expected)
{
    // An invalid current item is reported as a broken message rather than as a value of the wrong
    // type.
    if (!m_reader.isValid())
        broken();
    fail(QStringLiteral("%1 is not %2").arg(what.toString(), QLatin1String(expected)));
}

void CborReader::enter()
{
    // The depth goes up before entering, so the container that would pass MaxNesting is refused
    // before any of it is read.
    if (++m_depth > MaxNesting)
        fail(QStringLiteral("the message nests deeper than %1 levels").arg(MaxNesting));
    m_reader.enterContainer();
    check();
}

void CborReader::leave()
{
    // The first check reports an error met inside the container, the second one in closing it.
    check();
    m_reader.leaveContainer();
    check();
    --m_depth;
}

} // namespace kv::remote
