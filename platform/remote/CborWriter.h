#pragma once
// Writes the CBOR items of one message straight into its bytes, for the codec. QCborStreamWriter
// passes every item through a QIODevice and converts every text into a buffer of its own, which
// took most of the time of encoding a packet of many rows.
#include <QByteArray>
#include <QByteArrayView>
#include <QtCore/qcborcommon.h>
#include <QLatin1StringView>
#include <QStringEncoder>
#include <QStringView>

namespace kv::remote {

class CborWriter {
public:
    explicit CborWriter(QByteArray& bytes) : m_bytes(bytes) {}
    CborWriter(const CborWriter&) = delete;
    CborWriter& operator=(const CborWriter&) = delete;

    // Arrays and maps are written with their lengths, as every reader of ours expects them.
    void startArray(quint64 count) { appendHead(Major::Array, count); }
    void startMap(quint64 count) { appendHead(Major::Map, count); }
    void append(QCborTag tag) { appendHead(Major::Tag, quint64(tag)); }
    void appendNull() { m_bytes.append(char(Simple::Null)); }
    void append(bool flag) { m_bytes.append(char(flag ? Simple::True : Simple::False)); }
    void append(qint64 number);
    void append(double number);
    void append(QLatin1String key);
    void append(QByteArrayView bytes);
    void append(const QByteArray& bytes) { append(QByteArrayView(bytes)); }
    // Room for a byte string of length bytes, filled by the caller.
    char* appendByteString(qsizetype length);
    void append(QStringView text);

private:
    enum class Major : quint8 { Unsigned = 0, Negative = 1, Bytes = 2, Text = 3, Array = 4, Map = 5, Tag = 6 };
    enum class Simple : quint8 { False = 0xf4, True = 0xf5, Null = 0xf6, Double = 0xfb };

    static int headSize(quint64 value);
    static int writeHead(char* out, Major major, quint64 value);
    void appendHead(Major major, quint64 value);

    QByteArray& m_bytes;
    QStringEncoder m_utf8{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
};

} // namespace kv::remote
