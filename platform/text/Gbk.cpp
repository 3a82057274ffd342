#include "text/Gbk.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace kv {
namespace {

// One iconv descriptor per call: descriptors are not thread-safe and conversions are short.
class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Iconv() { iconv_close(m_cd); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts in; returns false when the input holds a sequence it cannot convert.
    bool convert(QByteArrayView in, QByteArray& out)
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        out.resize(in.size() * 4 + 8);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = size_t(in.size());
        char* dst = out.data();
        size_t dstLeft = size_t(out.size());
        const size_t rc = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
        out.resize(out.size() - qsizetype(dstLeft));
        return rc != size_t(-1) && srcLeft == 0;
    }

private:
    iconv_t m_cd;
};

bool isAscii(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

GbkEncoding encodeGbk(QStringView text)
{
    GbkEncoding result;
    if (isAscii(text)) {
        result.bytes = text.toLatin1();
        return result;
    }
    // Character by character so that one unmappable character costs only itself.
    Iconv conv("GBK", "UTF-8");
    QByteArray piece;
    result.bytes.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len = (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        const QStringView ch = text.mid(i, len);
        if (ch.size() == 1 && ch[0].unicode() < 0x80) {
            result.bytes.append(char(ch[0].unicode()));
        } else if (conv.convert(ch.toUtf8(), piece) && !piece.isEmpty()) {
            result.bytes.append(piece);
        } else {
            result.bytes.append('?');
            result.unmappable.append(i);
        }
        i += len;
    }
    return result;
}

QByteArray toGbk(QStringView text)
{
    return encodeGbk(text).bytes;
}

bool isGbkEncodable(QStringView text)
{
    return encodeGbk(text).lossless();
}

QString fromGbk(QByteArrayView bytes)
{
    QString result;
    result.reserve(bytes.size());
    Iconv conv("UTF-8", "GBK");
    QByteArray piece;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            result.append(QChar(b));
            ++i;
            continue;
        }
        // A lead byte takes one trail byte; an invalid pair yields one replacement character
        // for the lead byte, and decoding resumes at the next byte.
        if (b != 0x80 && b != 0xFF && i + 1 < bytes.size() && conv.convert(bytes.sliced(i, 2), piece)) {
            result.append(QString::fromUtf8(piece));
            i += 2;
        } else {
            result.append(QChar(0xFFFD));
            ++i;
        }
    }
    return result;
}

} // namespace kv
