/*
 * Creates a site's self-signed certificate and private key by running the openssl program as a
 * child process and blocking until it ends. Both target files must be absent, and missing folders
 * are made owner-only before openssl writes the key and the certificate. On any failure both files
 * are removed, so no half-made pair is left, and the reason goes to error. On success the key file
 * is narrowed to owner read and write.
 */
#include "remote/SiteCertificate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace kv::remote {

namespace {

// The longest wait for openssl; a process still running past it counts as failed.
constexpr int OpensslTimeoutMs = 60000;

// A folder made here is its owner's alone; one that exists is left as it is.
bool makeFolderOf(const QString& file, QString* error)
{
    const QString folder = QFileInfo(file).absolutePath();
    // An existing folder is used as it is, without touching its permissions.
    if (QFileInfo::exists(folder))
        return true;
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create the folder %1").arg(folder);
        return false;
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

} // namespace

bool createSiteCertificate(const QString& certificateFile, const QString& keyFile, QString* error)
{
    // Checked before anything is made, so the cleanup below can never delete a certificate or key
    // that was there before.
    for (const QString& file : {certificateFile, keyFile}) {
        if (QFileInfo::exists(file)) {
            *error = QStringLiteral("%1 already exists; it is left as it is").arg(file);
            return false;
        }
    }
    if (!makeFolderOf(certificateFile, error) || !makeFolderOf(keyFile, error))
        return false;
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("3650"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=KVServer"),
                   QStringLiteral("-keyout"), keyFile, QStringLiteral("-out"), certificateFile});
    const bool finished = openssl.waitForFinished(OpensslTimeoutMs);
    if (!finished || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        // A program that could not be started is reported as not installed; any other failure uses
        // openssl's own error output as the reason.
        const QString reason = openssl.error() == QProcess::FailedToStart
            ? QStringLiteral("the openssl program is not installed")
            : QString::fromLocal8Bit(openssl.readAllStandardError()).trimmed();
        // A process still running after the time-out is killed before its partial files are
        // removed.
        if (!finished)
            openssl.kill();
        QFile::remove(keyFile);
        QFile::remove(certificateFile);
        *error = QStringLiteral("the certificate could not be made: %1").arg(reason);
        return false;
    }
    QFile::setPermissions(keyFile, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

} // namespace kv::remote
