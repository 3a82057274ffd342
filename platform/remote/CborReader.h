#pragma once
// Strict reading of one message's CBOR, value by value, for the codec: a value of another type
// than the one asked for, bytes that are malformed or cut short, and nesting deeper than any
// message of ours all end in ProtocolError (Codec.h).
#include <QAnyStringView>
#include <QByteArray>
#include <QByteArrayView>
#include <QCborStreamReader>
#include <QString>
#include <QVarLengthArray>

namespace kv::remote {

class CborReader {
public:
    // depth: how deep in a message the bytes start, for a reader that comes back to a value.
    explicit CborReader(QByteArrayView bytes, int depth = 0);
    CborReader(const CborReader&) = delete;
    CborReader& operator=(const CborReader&) = delete;

    bool isNull() const { return m_reader.isNull(); }
    bool isBool() const { return m_reader.isBool(); }
    bool isInteger() const { return m_reader.isInteger(); }
    bool isFloating() const { return m_reader.isDouble() || m_reader.isFloat() || m_reader.isFloat16(); }
    bool isText() const { return m_reader.isString(); }
    bool isBytes() const { return m_reader.isByteArray(); }
    bool isArray() const { return m_reader.isArray(); }
    bool isMap() const { return m_reader.isMap(); }
    bool isTag() const { return m_reader.isTag(); }

    // Each reads the value it names and moves past it; what names the value in an error.
    qint64 integer(QAnyStringView what);
    int smallInteger(QAnyStringView what);
    int code(QAnyStringView what, int lowest, int highest);
    double floating(QAnyStringView what);
    bool boolean(QAnyStringView what);
    QString text(QAnyStringView what);
    // The text's UTF-8, checked, valid until the next text is read.
    QByteArrayView utf8Text(QAnyStringView what);
    QByteArray bytes(QAnyStringView what);
    // A byte string without copying it where it lies in the message whole: valid as long as the
    // message's bytes are.
    QByteArray bytesInPlace(QAnyStringView what);
    QCborTag tag();   // moves to the value the tag wraps
    void next();      // moves past a null
    void skip();      // moves past a value of any kind

    // The number of items an array announces, as far as the bytes could hold them: an announced
    // length is never trusted further when reserving room.
    qsizetype itemsAnnounced();

    // Calls each(index) on each item of an array in turn; each reads the item.
    template <typename Each>
    void forEachItem(QAnyStringView what, Each each)
    {
        if (!m_reader.isArray())
            wrongType(what, "an array");
        enter();
        for (qsizetype index = 0; m_reader.hasNext(); ++index)
            each(index);
        leave();
    }

    // Calls each(key) on each entry of a map with the key's UTF-8 (valid during the call); each
    // reads the value. Keys other than text name nothing of ours and are passed over with their
    // values.
    template <typename Each>
    void forEachEntry(QAnyStringView what, Each each)
    {
        if (!m_reader.isMap())
            wrongType(what, "a map");
        enter();
        while (m_reader.hasNext()) {
            if (m_reader.isString()) {
                // The value may hold texts of its own, which reuse the buffer the key came in.
                const QByteArrayView utf8 = utf8Text(u"a key");
                const QVarLengthArray<char, 32> key(utf8.begin(), utf8.end());
                each(QByteArrayView(key.data(), key.size()));
            } else {
                skip();
                skip();
            }
        }
        leave();
    }

    // Where the current value starts, and the bytes from there, for a reader that comes back to it.
    qsizetype offset() const { return qsizetype(m_reader.currentOffset()); }
    QByteArrayView bytesFrom(qsizetype offset) const { return m_bytes.sliced(offset); }
    int depth() const { return m_depth; }

    void expectEnd();   // nothing may follow the message
    void check();       // throws when the bytes so far are not CBOR

private:
    [[noreturn]] void broken();
    [[noreturn]] void wrongType(QAnyStringView what, const char* expected);
    void enter();
    void leave();

    QByteArrayView m_bytes;
    QCborStreamReader m_reader;
    int m_depth = 0;
    QVarLengthArray<char, 256> m_utf8;   // one text at a time, as it came
};

} // namespace kv::remote
