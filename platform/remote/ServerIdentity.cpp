/*
 * Turns a server identity setting into a SHA-256 certificate fingerprint and prints it as
 * colon-separated upper-case hex. parse tries the text first as a fingerprint, then as the path of
 * a PEM file whose first certificate is hashed.
 */
#include "remote/ServerIdentity.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSslCertificate>

namespace kv::remote {

QString ServerIdentity::fingerprintText() const
{
    return QString::fromLatin1(sha256.toHex(':').toUpper());
}

bool ServerIdentity::parse(const QString& text, ServerIdentity* identity, QString* error)
{
    *identity = {};
    const QString trimmed = text.trimmed();
    // Empty text is a valid setting with no identity, so the connection stays plain TCP.
    if (trimmed.isEmpty())
        return true;
    QString digits = trimmed;
    // Colons and blanks are stripped only for the fingerprint test; the file is opened from the
    // trimmed text as given.
    digits.remove(QRegularExpression(QStringLiteral("[:\\s]")));
    static const QRegularExpression sha256Hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    if (sha256Hex.match(digits).hasMatch()) {
        identity->sha256 = QByteArray::fromHex(digits.toLatin1());
        return true;
    }
    QFile file(trimmed);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("\"%1\" is neither a SHA-256 fingerprint nor a readable certificate file: %2")
                     .arg(trimmed, file.errorString());
        return false;
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    // Only the first certificate of the file counts; any later ones are ignored.
    if (certificates.isEmpty() || certificates.first().isNull()) {
        *error = QStringLiteral("%1 holds no certificate in PEM form").arg(trimmed);
        return false;
    }
    identity->sha256 = certificates.first().digest(QCryptographicHash::Sha256);
    return true;
}

} // namespace kv::remote
