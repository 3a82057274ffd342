#pragma once
// The connection settings of the client programs (key "SOFTWARE\\Tarnel\\Net" of the settings
// store), shared by KVDesk, KVTech, KVSms and KVServer's console.
#include "settings/AccessKey.h"

#include <QList>
#include <QString>

#include <optional>

namespace kv::net {

inline constexpr char KeyPath[] = "SOFTWARE\\Tarnel\\Net";

inline constexpr char NetType[] = "KVNetType";
inline constexpr char Port[] = "KVFBPort";
inline constexpr char ClientNumber[] = "KVFBClient";
inline constexpr const char* AccessKey = accesskey::WorkstationValue;   // sent in every hello
// The server's certificate or its fingerprint; set where the link leaves the building (TLS).
inline constexpr const char* ServerCertificate = accesskey::WorkstationCertificateValue;
inline constexpr char CallTimeout[] = "CallTimeoutSeconds";
inline constexpr char DefaultPort[] = "211";
inline constexpr char LocalAddress[] = "127.0.0.1";

// How the workstation reaches its server.
enum class Mode {
    One,     // this machine
    Two,     // an address on the local network
    Three,   // an address looked up at the IP registry
};

QString modeText(Mode mode);                       // "One", "Two", "Three"
std::optional<Mode> modeFromText(const QString& text);

// The three values each mode keeps. In mode Three they are the IP registry account, its password
// and the company the server registered under.
struct ModeValueNames {
    QString server;
    QString password;
    QString company;
};
// The names of one value set: KVDesk's ("KV"), or another program's with its own prefix
// ("crm", none), as "<prefix>oneFBServer", "<prefix>FBPWD", ...
ModeValueNames valueNames(Mode mode, const QString& prefix = QStringLiteral("KV"));

// The server port of a port value: the default port for an empty value, nullopt for one that is
// no port number.
std::optional<quint16> portFromText(const QString& text);

// Empty when the key or the value is missing; the key is opened without creating it.
QString read(const QString& name);
// Creates the key when it is missing; false when the store cannot be written.
bool write(const QString& name, const QString& value);

// How long a call waits for the server before the connection counts as lost: CallTimeout in
// whole seconds; a value that is no positive number keeps the default.
int callTimeoutSeconds();

// The values the settings dialog writes, as they were when taken: a reconnect that fails puts
// back the settings the working connection was made with.
class Snapshot {
public:
    static Snapshot take();
    // False when the store cannot be written.
    bool restore() const;

private:
    QList<std::pair<QString, QString>> m_values;
};

} // namespace kv::net
