#pragma once
// The listener settings of the settings store, key "SOFTWARE\\Tarnel\\Socket Server": one subkey
// per listening port named by its number, and "Settings" for the switches of the whole server.
// Every value is a string: numbers in decimal, switches "0" or "1". A listener whose subkey (or
// "Settings", for the single listener) names "TlsCertificate" and "TlsKey" speaks TLS only.
#include "appserver/AppServer.h"

#include <QList>
#include <QString>

#include <stdexcept>

namespace kv::server {

inline constexpr char SocketServerKeyPath[] = "SOFTWARE\\Tarnel\\Socket Server";

// The listeners and the server-wide switches as the store holds them.
struct ListenerConfiguration {
    QList<ListenerSettings> listeners;
    bool showHost = false;
    bool registeredOnly = true;
    QString accessKey;                       // "Settings" AccessKey; empty: every client is accepted
    QHostAddress address = QHostAddress::Any;   // "Settings" ListenAddress; empty: every interface
    ServerLimits limits;                     // values of the key itself
};


// The store holds something that cannot become a listener (a subkey that is not a port number).
class ListenerStoreError : public std::runtime_error {
public:
    explicit ListenerStoreError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

namespace ListenerStore {

// With fewer than two subkeys, one listener on "Settings" Port (211); otherwise one per subkey
// other than "Settings", its port taken from the subkey's name. Throws ListenerStoreError, also
// for a listen address that is no address.
ListenerConfiguration load();

// A file a listener names (its TLS certificate and key): an absolute path as it stands, any
// other name below the home folder.
QString filePath(const QString& name);

// Replaces every subkey with one per listener and "Settings" holding the two switches, the
// access key and the listen address as they stand in the store now. False when the store cannot
// be written.
bool save(const ListenerConfiguration& configuration);

} // namespace ListenerStore

} // namespace kv::server
