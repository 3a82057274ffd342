#pragma once
// The company's main database that members are imported from, reached in one of five ways chosen
// by SMSSet.ini "DBType" "Type":
//   0  KVServer through its data module ("DPSQL"), values "KV..." of "SOFTWARE\Tarnel\Net";
//   2  an application server with "PQuery", values "crm...";
//   4  an application server with "PQuery", the values without a prefix;
//   1  PostgreSQL: "ServerIP", "LoginName", "Pwd", the catalogue DARUzurovo, then the main set;
//   3  PostgreSQL database VoskDB101: with a file "net" beside the program "DBServer" (as
//      "ServerIP"), "DBUser", "DBPWD" of "SOFTWARE\Microsoft\vk", otherwise the local socket with
//      peer authentication.
// Any other number means no main database. Import statements run read only, written for the
// database they are sent to (Jet SQL for kind 0, PostgreSQL for the others).
#include "sms/ContactImport.h"
#include "sms/PgSession.h"

#include <QString>

#include <functional>
#include <memory>

namespace kv::sms {

class MainDatabase {
public:
    virtual ~MainDatabase() = default;
    // The rows of an import statement. Throws ImportError with the database's reason.
    virtual QList<SourceContact> readContacts(const QString& sql) = 0;
};

// The value set of a socket kind.
struct SocketValueSet {
    QString prefix;          // "KV", "crm" or none
    QString accessKeyName;   // "KVAccessKey", "crmAccessKey", "FBAccessKey"
    QString provider;        // "DPSQL" for KVServer, "PQuery" for the others
    QString certificateName; // KVServer's certificate where the link leaves the building; empty: none
};
bool isSocketKind(int kind);
SocketValueSet socketValueSet(int kind);

struct MainConnection {
    std::unique_ptr<MainDatabase> database;   // none for a kind that names no main database
    QString failure;                          // the message the program ends with; empty when it may go on
};

// The host and port of "ServerIP" (and "DBServer"): "host" or "host,port"; a named instance
// ("host\\name") has no meaning for PostgreSQL and is dropped with a line in errorlog.ini.
PgConnectionValues postgresServerValues(const QString& serverIp);

// What connecting needs from outside: PostgreSQL for the kinds 1 and 3.
struct MainDatabaseSeams {
    // Opens a PostgreSQL session; throws std::exception when it cannot.
    std::function<std::unique_ptr<PgSession>(const PgConnectionValues&)> connectPostgres;
};

// Connects by kind; the failure texts are the program's own. Without SMSSet.ini it fails.
MainConnection connectMainDatabase(int kind, const MainDatabaseSeams& seams);

} // namespace kv::sms
