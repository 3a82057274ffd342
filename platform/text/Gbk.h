#pragma once
// GBK (code page 936) at the file and device boundaries; inside the programs text is QString.
#include <QByteArray>
#include <QList>
#include <QString>

namespace kv {

struct GbkEncoding {
    QByteArray bytes;                // GBK bytes; each character GBK cannot hold is written as '?'
    QList<qsizetype> unmappable;     // positions (QString indexes) of those characters
    bool lossless() const { return unmappable.isEmpty(); }
};

// Encodes text as GBK and reports every character GBK cannot hold.
GbkEncoding encodeGbk(QStringView text);

// Shorthand for encodeGbk(text).bytes.
QByteArray toGbk(QStringView text);

// True when every character of text has a GBK form.
bool isGbkEncodable(QStringView text);

// Decodes GBK bytes; an invalid or truncated sequence becomes U+FFFD and decoding goes on.
QString fromGbk(QByteArrayView bytes);

} // namespace kv
