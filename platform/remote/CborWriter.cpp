#include "remote/CborWriter.h"

#include <QtEndian>

#include <cstring>

namespace kv::remote {

void CborWriter::append(qint64 number)
{
    if (number >= 0)
        appendHead(Major::Unsigned, quint64(number));
    else
        appendHead(Major::Negative, quint64(-1 - number));
}

// Always the 64-bit form, so day numbers and amounts keep every bit.
void CborWriter::append(double number)
{
    char item[1 + sizeof(double)] = {char(Simple::Double)};
    qToBigEndian(number, item + 1);
    m_bytes.append(item, sizeof item);
}

// Our keys and op names, which are ASCII.
void CborWriter::append(QLatin1String key)
{
    appendHead(Major::Text, quint64(key.size()));
    m_bytes.append(key.data(), key.size());
}

void CborWriter::append(QByteArrayView bytes)
{
    appendHead(Major::Bytes, quint64(bytes.size()));
    m_bytes.append(bytes);
}

char* CborWriter::appendByteString(qsizetype length)
{
    appendHead(Major::Bytes, quint64(length));
    const qsizetype start = m_bytes.size();
    m_bytes.resize(start + length);
    return m_bytes.data() + start;
}

// The UTF-8 goes straight into the message: room for its longest form is made first, and the
// text moves up behind its head once its length is known.
void CborWriter::append(QStringView text)
{
    const qsizetype start = m_bytes.size();
    const qsizetype longest = m_utf8.requiredSpace(text.size());
    const int roomForHead = headSize(quint64(longest));
    m_bytes.resize(start + roomForHead + longest);
    char* const body = m_bytes.data() + start + roomForHead;
    const qsizetype length = m_utf8.appendToBuffer(body, text) - body;
    const int head = writeHead(m_bytes.data() + start, Major::Text, quint64(length));
    if (head != roomForHead)
        std::memmove(m_bytes.data() + start + head, body, size_t(length));
    m_bytes.resize(start + head + length);
}

int CborWriter::headSize(quint64 value)
{
    if (value < 24)
        return 1;
    if (value <= 0xff)
        return 2;
    if (value <= 0xffff)
        return 3;
    return value <= 0xffffffff ? 5 : 9;
}

// The initial byte and the big-endian argument that follows it; returns their size.
int CborWriter::writeHead(char* out, Major major, quint64 value)
{
    const auto type = quint8(quint8(major) << 5);
    if (value < 24) {
        out[0] = char(type | value);
        return 1;
    }
    if (value <= 0xff) {
        out[0] = char(type | 24);
        out[1] = char(value);
        return 2;
    }
    if (value <= 0xffff) {
        out[0] = char(type | 25);
        qToBigEndian(quint16(value), out + 1);
        return 3;
    }
    if (value <= 0xffffffff) {
        out[0] = char(type | 26);
        qToBigEndian(quint32(value), out + 1);
        return 5;
    }
    out[0] = char(type | 27);
    qToBigEndian(value, out + 1);
    return 9;
}

void CborWriter::appendHead(Major major, quint64 value)
{
    char head[9];
    m_bytes.append(head, writeHead(head, major, value));
}

} // namespace kv::remote
