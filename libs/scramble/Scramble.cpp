#include "scramble/Scramble.h"

#include "settings/SettingsStore.h"
#include "text/Gbk.h"

#include <QtDebug>

#include <mutex>
#include <random>
#include <stdexcept>

namespace kv {
namespace {

// Used when the site has not set its own key; a site that shares a database with others keeps
// one key for all its programs.
constexpr char kDefaultKey[] = "qxmkvsal4719";

constexpr char kHexDigits[] = "0123456789ABCDEF";

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The byte a pair of hex digits stands for; -1 when either is not a hex digit.
int hexPair(QByteArrayView text, qsizetype at)
{
    const int high = hexValue(text[at]);
    const int low = hexValue(text[at + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

void appendHex(QByteArray& out, int byte)
{
    out.append(kHexDigits[byte >> 4]);
    out.append(kHexDigits[byte & 0x0F]);
}

void requireKey(QByteArrayView key)
{
    if (key.isEmpty())
        throw std::invalid_argument("the scramble key is empty");
}

// The result buffer of one exported function on one thread; a failure gives "" rather than
// letting an exception cross the C boundary.
template <typename Convert>
const char* callWithResultBuffer(QByteArray& buffer, const char* argument, Convert convert) noexcept
{
    try {
        buffer = argument ? convert(QByteArrayView(argument)) : QByteArray();
        return buffer.constData();
    } catch (...) {
        return "";
    }
}

} // namespace

bool isValidScrambleKey(QByteArrayView key)
{
    if (key.size() != 12)
        return false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char c = key[i];
        const bool fits = i < 8 ? (c >= 'a' && c <= 'z') : (c >= '0' && c <= '9');
        if (!fits)
            return false;
    }
    return true;
}

QByteArray siteScrambleKey()
{
    const std::optional<QString> configured =
        SettingsKey::open(QString::fromLatin1(kScrambleKeyPath), false).value(QString::fromLatin1(kScrambleKeyValue));
    if (!configured)
        return QByteArray(kDefaultKey);
    const QByteArray key = configured->toLatin1();
    if (isValidScrambleKey(key))
        return key;
    qWarning("The scramble key setting %s\\%s is not eight lower-case letters and four digits; the built-in key is used",
             kScrambleKeyPath, kScrambleKeyValue);
    return QByteArray(kDefaultKey);
}

quint8 randomScrambleSalt()
{
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    static std::uniform_int_distribution<int> byte(0, 255);
    const std::lock_guard lock(mutex);
    return quint8(byte(generator));
}

QByteArray scrambleBytes(QByteArrayView plainGbk, quint8 salt, QByteArrayView key)
{
    requireKey(key);
    QByteArray out;
    out.reserve(2 + 2 * plainGbk.size());
    int r = salt;
    appendHex(out, r);
    for (qsizetype i = 0; i < plainGbk.size(); ++i) {
        const int c = quint8(plainGbk[i]);
        const int k = quint8(key[i % key.size()]);
        r = ((r + c) % 255) ^ k;
        appendHex(out, r);
    }
    return out;
}

std::optional<QByteArray> tryUnscrambleBytes(QByteArrayView text, QByteArrayView key)
{
    requireKey(key);
    if (text.size() < 2)
        return std::nullopt;
    int previous = hexPair(text, 0);
    if (previous < 0)
        return std::nullopt;
    QByteArray out;
    out.reserve(text.size() / 2);
    for (qsizetype at = 2, index = 0; at + 1 < text.size(); at += 2, ++index) {
        const int v = hexPair(text, at);
        if (v < 0)
            return std::nullopt;
        const int t = v ^ quint8(key[index % key.size()]);
        const int plain = t > previous ? t - previous : t + 255 - previous;
        // Plain 255 after a scrambled 255 comes out as 0; no stored text holds a zero byte.
        out.append(char(plain == 0 ? 255 : plain));
        previous = v;
    }
    return out;
}

QByteArray unscrambleBytes(QByteArrayView text, QByteArrayView key)
{
    return tryUnscrambleBytes(text, key).value_or(text.toByteArray());
}

std::optional<QString> scramblePassword(const QString& password)
{
    const GbkEncoding gbk = encodeGbk(password);
    if (!gbk.lossless())
        return std::nullopt;
    return QString::fromLatin1(scrambleBytes(gbk.bytes, randomScrambleSalt(), siteScrambleKey()));
}

QString unscramblePassword(const QString& stored)
{
    // A character outside Latin-1 becomes '?', which is no hex digit, so such text stays as it is.
    const std::optional<QByteArray> plain = tryUnscrambleBytes(stored.toLatin1(), siteScrambleKey());
    return plain ? fromGbk(*plain) : stored;
}

} // namespace kv

extern "C" const char* EncrypKeydll(const char* plain)
{
    thread_local QByteArray result;
    return kv::callWithResultBuffer(result, plain, [](QByteArrayView text) {
        return kv::scrambleBytes(text, kv::randomScrambleSalt(), kv::siteScrambleKey());
    });
}

extern "C" const char* UncrypKeydll(const char* scrambled)
{
    thread_local QByteArray result;
    return kv::callWithResultBuffer(result, scrambled, [](QByteArrayView text) {
        return kv::unscrambleBytes(text, kv::siteScrambleKey());
    });
}
