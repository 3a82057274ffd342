#pragma once
// The site's server as a workstation or branch knows it where the link leaves the building: the
// SHA-256 fingerprint of the server's certificate, given as the certificate itself (a PEM file) or
// as the fingerprint. A connection with an identity speaks TLS and accepts exactly that
// certificate, so the access key never travels in clear text and no other host can pose as the
// server. Without one the connection is plain TCP, as on the venue's own network.
#include <QByteArray>
#include <QString>

namespace kv::remote {

struct ServerIdentity {
    QByteArray sha256;   // of the certificate's DER form; empty: plain TCP

    bool isSet() const { return !sha256.isEmpty(); }
    // "AB:CD:..." as the openssl program and kvdb print it.
    QString fingerprintText() const;

    // The identity a setting names: none for empty text; otherwise 64 hexadecimal digits (colons
    // and blanks between them allowed) or the path of a PEM certificate. False with the reason
    // in error when the text is neither.
    static bool parse(const QString& text, ServerIdentity* identity, QString* error);
};

} // namespace kv::remote
