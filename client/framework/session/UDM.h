#pragma once
// The client's data module (DM): the connection to KVServer's data module that nearly every
// dataset of every window goes through, the dictionary caches, and the workstation's own
// databases Report/dit.mdb and tmp/Temp.db. One per program, created before the main window.
#include "db/Database.h"
#include "framework/session/DictionaryCaches.h"
#include "remote/Connection.h"

#include <QByteArray>
#include <QObject>
#include <QVariantList>

#include <optional>

namespace kv {

// The first row of DBOEM: the branding of the program.
struct BrandingInfo {
    QString title;
    QString version;
    QString http;
    QString about;
    QByteArray aboutImage;
};

class TDM : public QObject {
    Q_OBJECT
public:
    explicit TDM(QObject* parent = nullptr);
    ~TDM() override;

    // The data module of this program; throws std::logic_error when none was made current.
    static TDM& current();
    static bool hasCurrent();
    void makeCurrent();

    remote::Connection& SocketCon() { return *m_socketCon; }
    FieldDictionaryCache& CDS_Dit() { return m_dictionary; }
    TypeListCache& CDB_BaseType() { return m_typeList; }
    // Drops both caches and reads the dictionary again (after login).
    void reloadDictionaries();

    // (Re)open the local databases below the home folder, creating them with their seed rows
    // when missing. Throw db::DbError or schema::CreateError.
    void openBranding();
    void openGridSettings();
    // Throw std::logic_error when the database is not open.
    db::Database& OEMCon();
    db::Database& DBDitCon();

    // Runs a Jet SELECT on a local database and returns its rows as a data packet, which a
    // ClientDataset can load. Throws db::DbError.
    static remote::DataPacket openLocal(db::Database& database, const QString& jetSql,
                                        const QVariantList& params = {});

    // The first DBOEM row of the branding database (empty values when it has none).
    BrandingInfo readBranding();

private:
    remote::Connection* m_socketCon = nullptr;   // child
    FieldDictionaryCache m_dictionary;
    TypeListCache m_typeList;
    std::optional<db::Database> m_oemCon;
    std::optional<db::Database> m_ditCon;
};

} // namespace kv
