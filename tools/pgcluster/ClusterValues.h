#pragma once
// How a running cluster of ours is reached: written into its folder (and, for the CTest run, into
// the build tree) when it starts, read by whoever connects and by the command that stops it. The
// file holds the superuser's password, so it is readable by its owner only.
#include "pg/ConnectionValues.h"

#include <QString>

#include <optional>

namespace kv::pgcluster {

struct ClusterValues {
    QString folder;      // data/, the socket, server.log and this file's copy
    QString host;        // the address it listens on: 127.0.0.1
    int port = 0;
    QString user;        // the superuser
    QString password;    // needed over TCP; connections through the socket are trusted
    bool temporary = false;   // the folder was made for this cluster and goes when it stops

    // Over TCP with the password.
    pg::ConnectionValues connection(const QString& database = QStringLiteral("postgres")) const;
    // Through the socket in the folder, without a password.
    pg::ConnectionValues socketConnection(const QString& database = QStringLiteral("postgres")) const;

    // False with the reason when the file cannot be written.
    bool save(const QString& path, QString* error = nullptr) const;
    static std::optional<ClusterValues> load(const QString& path);
};

// The file a cluster keeps its values in, inside its folder.
QString valuesFileIn(const QString& folder);

} // namespace kv::pgcluster
