/*
 * Opens the main database a contact import reads from, chosen by an integer kind. Kinds 0, 2 and 4
 * use a remote socket connection with the value names from socketValueSet. Kind 1 goes through the
 * PostgreSQL account catalogue to the single set marked is_Pos, and kind 3 to a fixed PostgreSQL
 * database. Each path returns a MainConnection holding either a MainDatabase, whose readContacts
 * runs an import statement and maps rows with sourceContact, or a null pointer with a message.
 * PostgreSQL sessions come only from the seams' connectPostgres callback.
 */
#include "sms/MainDatabase.h"

#include "dataset/ClientDataset.h"
#include "framework/connection/NetSettings.h"
#include "iplookup/IpRegistry.h"
#include "schema/AccountSetSchema.h"
#include "settings/Home.h"
#include "settings/SettingsStore.h"
#include "sms/PgSession.h"
#include "sms/SmsSettings.h"
#include "sms/SmsTexts.h"
#include "text/LogWriter.h"

#include <QFileInfo>

namespace kv::sms {

namespace {

const QString VenueDatabase = QStringLiteral("VoskDB101");
const QString AccountKeyPath = QStringLiteral("SOFTWARE\\Microsoft\\vk");

class SocketMainDatabase : public MainDatabase {
public:
    SocketMainDatabase(std::unique_ptr<remote::Connection> connection, QString provider)
        : m_connection(std::move(connection))
        , m_provider(std::move(provider))
    {
    }

    // Remote errors of the query become ImportError, and a row without a needed column throws
    // ImportError from sourceContact.
    QList<SourceContact> readContacts(const QString& sql) override
    {
        ClientDataset rows;
        try {
            rows.loadPacket(m_connection->open(m_provider, sql));
        } catch (const remote::RemoteError& error) {
            throw ImportError(error.message());
        }
        QList<SourceContact> contacts;
        for (rows.first(); !rows.eof(); rows.next()) {
            contacts << sourceContact([&rows](const QString& column) -> std::optional<QString> {
                const int field = rows.fieldIndex(column);
                // A column the packet lacks gives nullopt, which sourceContact reports as the
                // missing column.
                return field < 0 ? std::nullopt : std::optional<QString>(rows.field(field).asString());
            });
        }
        return contacts;
    }

private:
    std::unique_ptr<remote::Connection> m_connection;
    QString m_provider;
};

class PgMainDatabase : public MainDatabase {
public:
    explicit PgMainDatabase(std::unique_ptr<PgSession> session) : m_session(std::move(session)) {}

    QList<SourceContact> readContacts(const QString& sql) override
    {
        PgRows result;
        try {
            // Any std::exception from the read-only query is rethrown as ImportError carrying its
            // text.
            result = m_session->queryReadOnly(sql);
        } catch (const std::exception& error) {
            throw ImportError(QString::fromUtf8(error.what()));
        }
        QList<SourceContact> contacts;
        for (qsizetype row = 0; row < result.rows.size(); ++row)
            contacts << sourceContact([&](const QString& column) { return result.value(row, column); });
        return contacts;
    }

private:
    std::unique_ptr<PgSession> m_session;
};

// A failure carries no database, only the message.
MainConnection failed(const char16_t* text)
{
    return {nullptr, QString::fromUtf16(text)};
}

QString socketServerAddress(const SocketValueSet& set)
{
    // Without a readable NetType there is no address, which connectSocket reports as NoServer.
    const std::optional<net::Mode> mode = net::modeFromText(net::read(set.prefix + QStringLiteral("NetType")));
    if (!mode)
        return {};
    const net::ModeValueNames names = net::valueNames(*mode, set.prefix);
    // Modes other than Three read the server address directly. Three looks it up from the company,
    // server and password values.
    if (*mode != net::Mode::Three)
        return net::read(names.server);
    return lookupServerAddress(net::read(names.company), net::read(names.server), net::read(names.password));
}

MainConnection connectSocket(int kind)
{
    const SocketValueSet set = socketValueSet(kind);
    const std::optional<quint16> port = net::portFromText(net::read(set.prefix + QStringLiteral("FBPort")));
    const QString address = socketServerAddress(set);
    if (!port || address.isEmpty())
        return failed(texts::NoServer);
    auto connection = std::make_unique<remote::Connection>();
    remote::ServerIdentity identity;
    QString unusable;
    // A set without a certificate name keeps a default identity. For a set with one, a stored
    // certificate that does not parse fails as NoServer.
    if (!set.certificateName.isEmpty()
        && !remote::ServerIdentity::parse(net::read(set.certificateName), &identity, &unusable))
        return failed(texts::NoServer);
    connection->setServerIdentity(identity);
    try {
        connection->connectTo(address, *port, net::read(set.accessKeyName));
    } catch (const remote::RemoteError&) {
        return failed(texts::NoServer);
    }
    // The connection moves into the database together with the provider name that every query
    // uses.
    return {std::make_unique<SocketMainDatabase>(std::move(connection), set.provider), {}};
}

std::unique_ptr<PgSession> tryConnect(const MainDatabaseSeams& seams, const PgConnectionValues& values)
{
    // A missing callback and a throwing one both give null, which callers report with their own
    // failure text.
    if (!seams.connectPostgres)
        return nullptr;
    try {
        return seams.connectPostgres(values);
    } catch (const std::exception&) {
        return nullptr;
    }
}

MainConnection connectMainSet(const MainDatabaseSeams& seams)
{
    const QString serverIp = net::read(QStringLiteral("ServerIP"));
    if (serverIp.trimmed().isEmpty())
        return failed(texts::NoDatabase);
    // Host and port come from ServerIP, and the same credentials serve both the catalogue and the
    // main set.
    PgConnectionValues values = postgresServerValues(serverIp);
    values.user = net::read(QStringLiteral("LoginName"));
    values.password = net::read(QStringLiteral("Pwd"));
    values.database = QString::fromUtf16(schema::AccountCatalogueName);
    std::unique_ptr<PgSession> catalogue = tryConnect(seams, values);
    if (!catalogue)
        return failed(texts::NoDatabase);
    PgRows mainSets;
    try {
        mainSets = catalogue->queryReadOnly(QStringLiteral("select * from Account where is_Pos=1"));
    } catch (const std::exception&) {
        return failed(texts::NoDatabase);
    }
    // Zero or several sets marked is_Pos=1 both give SeveralMainSets.
    if (mainSets.rows.size() != 1)
        return failed(texts::SeveralMainSets);
    values.database = mainSets.value(0, QStringLiteral("DBName")).value_or(QString());
    std::unique_ptr<PgSession> mainSet = tryConnect(seams, values);
    if (!mainSet)
        return failed(texts::NoDatabase);
    return {std::make_unique<PgMainDatabase>(std::move(mainSet)), {}};
}

MainConnection connectVenueDatabase(const MainDatabaseSeams& seams)
{
    PgConnectionValues values;
    // The server and credentials are read from the settings key only when the home holds a net
    // entry.
    if (QFileInfo(Home::path(QStringLiteral("net"))).exists()) {
        const SettingsKey key = SettingsKey::open(AccountKeyPath, false);
        values = postgresServerValues(key.readString(QStringLiteral("DBServer")));
        values.user = key.readString(QStringLiteral("DBUser"));
        values.password = key.readString(QStringLiteral("DBPWD"));
    }
    // Without it: no host, so the local socket, where the server knows the system user.
    values.database = VenueDatabase;
    std::unique_ptr<PgSession> session = tryConnect(seams, values);
    if (!session)
        return failed(texts::NoServer);
    return {std::make_unique<PgMainDatabase>(std::move(session)), {}};
}

} // namespace

bool isSocketKind(int kind)
{
    return kind == 0 || kind == 2 || kind == 4;
}

SocketValueSet socketValueSet(int kind)
{
    // Kind 0 and any unlisted kind use the KV prefix and a certificate name. Kinds 2 and 4 have
    // none, so connectSocket skips identity parsing for them. Kind 4's empty prefix makes its
    // names bare, as "NetType".
    switch (kind) {
    case 2:
        return {QStringLiteral("crm"), QStringLiteral("crmAccessKey"), QStringLiteral("PQuery"), QString()};
    case 4:
        return {QString(), QStringLiteral("FBAccessKey"), QStringLiteral("PQuery"), QString()};
    default:
        return {QStringLiteral("KV"), QString::fromLatin1(net::AccessKey), QStringLiteral("DPSQL"),
                QString::fromLatin1(net::ServerCertificate)};
    }
}

PgConnectionValues postgresServerValues(const QString& serverIp)
{
    PgConnectionValues values;
    // For "db1\inst, 5433" the host is "db1\inst" and the port "5433". The instance "inst" is then
    // logged and cut off, leaving the host "db1". Without a comma the port stays empty.
    const qsizetype comma = serverIp.indexOf(u',');
    QString host = (comma < 0 ? serverIp : serverIp.left(comma)).trimmed();
    const QString port = comma < 0 ? QString() : serverIp.mid(comma + 1).trimmed();
    if (const qsizetype slash = host.indexOf(u'\\'); slash >= 0) {
        appendLogEntry(Home::path(QStringLiteral("errorlog.ini")), QStringLiteral("PSetALog"),
                       QString::fromUtf16(texts::InstanceIgnored).arg(serverIp, host.mid(slash + 1)));
        host = host.left(slash).trimmed();
    }
    values.host = host;
    values.port = port;
    return values;
}

MainConnection connectMainDatabase(int kind, const MainDatabaseSeams& seams)
{
    // Without stored settings every kind fails with NoDatabase before any connection is tried.
    if (!SmsSettings::exists())
        return failed(texts::NoDatabase);
    if (isSocketKind(kind))
        return connectSocket(kind);
    if (kind == 1)
        return connectMainSet(seams);
    if (kind == 3)
        return connectVenueDatabase(seams);
    // Any other kind gives an empty MainConnection: a null database and an empty message.
    return {};
}

} // namespace kv::sms
