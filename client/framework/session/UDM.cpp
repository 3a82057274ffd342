/*
 * Implements the data module: the current instance is held in a file-scope pointer, and the remote
 * connection is a Qt child shared by both dictionary caches. The two local databases sit in
 * optionals, which must be filled by openBranding or openGridSettings before OEMCon or DBDitCon is
 * used. openLocal prepares a Jet statement on a local database and returns its rows as a data
 * packet. readBranding loads such a packet into a ClientDataset and copies the first row.
 */
#include "framework/session/UDM.h"

#include "appserver/PacketReader.h"
#include "dataset/ClientDataset.h"
#include "schema/LocalDatabases.h"
#include "settings/Home.h"

#include <stdexcept>

namespace kv {

namespace {

// The current module. The destructor clears it only while it still points at the module being
// destroyed, so current() throws instead of returning a dangling reference.
TDM* g_current = nullptr;

db::Database openLocalDatabase(const char16_t* name, bool (*ensure)(const QString&))
{
    const QString path = Home::pathForWriting(QString::fromUtf16(name));
    // Creates the database file with its seed rows when it is missing, so the read-write open
    // below finds it.
    ensure(path);
    return db::Database::open(path, db::OpenMode::ReadWrite);
}

} // namespace

// Members are initialised in declaration order, so the connection exists before both caches
// receive its pointer.
TDM::TDM(QObject* parent)
    : QObject(parent)
    , m_socketCon(new remote::Connection(this))
    , m_dictionary(m_socketCon)
    , m_typeList(m_socketCon)
{
    setObjectName(QStringLiteral("DM"));
    m_socketCon->setObjectName(QStringLiteral("SocketCon"));
}

TDM::~TDM()
{
    if (g_current == this)
        g_current = nullptr;
}

TDM& TDM::current()
{
    if (!g_current)
        throw std::logic_error("no data module is current");
    return *g_current;
}

bool TDM::hasCurrent()
{
    return g_current != nullptr;
}

void TDM::makeCurrent()
{
    g_current = this;
}

void TDM::reloadDictionaries()
{
    m_typeList.clear();
    m_dictionary.clear();
    m_dictionary.reload();
}

void TDM::openBranding()
{
    // The reset destroys the previous Database before the new one is opened on the same file.
    m_oemCon.reset();
    m_oemCon.emplace(openLocalDatabase(schema::BrandingDatabaseName, schema::ensureBrandingDatabase));
}

void TDM::openGridSettings()
{
    m_ditCon.reset();
    m_ditCon.emplace(openLocalDatabase(schema::GridSettingsDatabaseName, schema::ensureGridSettingsDatabase));
}

db::Database& TDM::OEMCon()
{
    if (!m_oemCon)
        throw std::logic_error("the branding database is not open");
    return *m_oemCon;
}

db::Database& TDM::DBDitCon()
{
    if (!m_ditCon)
        throw std::logic_error("the grid settings database is not open");
    return *m_ditCon;
}

remote::DataPacket TDM::openLocal(db::Database& database, const QString& jetSql, const QVariantList& params)
{
    db::Statement statement = database.prepareJet(jetSql);
    // Binding is skipped for an empty list, so statements without placeholders run unbound.
    if (!params.isEmpty())
        statement.bindAll(params);
    return server::readPacket(statement);
}

BrandingInfo TDM::readBranding()
{
    ClientDataset rows;
    rows.loadPacket(openLocal(OEMCon(), QStringLiteral("select * from DBOEM")));
    BrandingInfo branding;
    // Without any DBOEM row, a default BrandingInfo is returned: every string is empty and the
    // image has no bytes.
    if (rows.isEmpty())
        return branding;
    rows.first();
    branding.title = rows.field(QStringLiteral("Title")).asString();
    branding.version = rows.field(QStringLiteral("Version")).asString();
    branding.http = rows.field(QStringLiteral("Http")).asString();
    branding.about = rows.field(QStringLiteral("About")).asString();
    const QVariant image = rows.field(QStringLiteral("AboutImg")).value();
    // The AboutImg value is taken as raw bytes, which a null field turns into an empty array.
    branding.aboutImage = image.toByteArray();
    return branding;
}

} // namespace kv
