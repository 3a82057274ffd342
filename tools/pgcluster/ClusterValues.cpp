/*
 * Turns the values of a started cluster into connection values, either over TCP or through the
 * socket folder. It also writes and reads them as an INI file with a [cluster] section. save
 * writes the text by hand through QSaveFile, so the file appears whole or not at all. load reads
 * it back through QSettings and rejects files without a folder, a positive port or a user.
 */
#include "ClusterValues.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>

namespace kv::pgcluster {

pg::ConnectionValues ClusterValues::connection(const QString& database) const
{
    return {host, QString::number(port), user, password, database};
}

pg::ConnectionValues ClusterValues::socketConnection(const QString& database) const
{
    // The folder takes the host's place, and the password stays empty.
    return {folder, QString::number(port), user, QString(), database};
}

bool ClusterValues::save(const QString& path, QString* error) const
{
    // mkpath's result is not checked; a folder that cannot be made shows up as the open failure
    // below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The file is made owner-only before the password is written into it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString text = QStringLiteral("[cluster]\nfolder=%1\nhost=%2\nport=%3\nuser=%4\npassword=%5\ntemporary=%6\n")
                             .arg(folder, host)
                             .arg(port)
                             .arg(user, password)
                             .arg(temporary ? 1 : 0);
    file.write(text.toUtf8());
    // Only commit puts the file at path; if it fails, any earlier file there is left as it was.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

std::optional<ClusterValues> ClusterValues::load(const QString& path)
{
    if (!QFile::exists(path))
        return std::nullopt;
    const QSettings file(path, QSettings::IniFormat);
    ClusterValues values;
    values.folder = file.value(QStringLiteral("cluster/folder")).toString();
    values.host = file.value(QStringLiteral("cluster/host")).toString();
    values.port = file.value(QStringLiteral("cluster/port")).toInt();
    values.user = file.value(QStringLiteral("cluster/user")).toString();
    values.password = file.value(QStringLiteral("cluster/password")).toString();
    // Any non-zero number counts as true, which matches the 1 that save writes.
    values.temporary = file.value(QStringLiteral("cluster/temporary")).toInt() != 0;
    // An empty password or host is accepted; only these three fields are required.
    if (values.folder.isEmpty() || values.port <= 0 || values.user.isEmpty())
        return std::nullopt;
    return values;
}

QString valuesFileIn(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("cluster.ini"));
}

} // namespace kv::pgcluster
