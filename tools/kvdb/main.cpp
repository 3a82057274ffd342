// kvdb: creates the databases a site needs - the company database (optionally with the
// demonstration rows), the repair template, and the workstation's local databases.
#include "PasswordPrompt.h"

#include "core/AccountServer.h"
#include "core/AccountSetInstallation.h"

#include "db/Database.h"
#include "headoffice/HeadOfficeDatabase.h"
#include "headoffice/HeadOfficeSettings.h"
#include "pg/PgError.h"
#include "remote/ServerIdentity.h"
#include "remote/SiteCertificate.h"
#include "schema/AccountSetSchema.h"
#include "schema/CompanyDatabase.h"
#include "schema/DatabaseFile.h"
#include "schema/DemoRows.h"
#include "schema/LocalDatabases.h"
#include "schema/TransferDemoRows.h"
#include "schema/TransferSchema.h"
#include "settings/AccessKey.h"
#include "settings/Home.h"
#include "settings/StartLocations.h"
#include "settings/SettingsStore.h"
#include "text/ProcessTuning.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>
#include <optional>

namespace {

constexpr int kUsageError = 2;

void printLine(const QString& line)
{
    std::fputs((line + u'\n').toLocal8Bit().constData(), stdout);
}

void printError(const QString& line)
{
    std::fputs((QStringLiteral("kvdb: ") + line + u'\n').toLocal8Bit().constData(), stderr);
}

// The creating functions make the folders they need, and only once they create a file.
QString homePath(const char16_t* name)
{
    return QDir::toNativeSeparators(kv::Home::path(QString::fromUtf16(name)));
}

std::optional<QString> administratorPassword(const QCommandLineParser& parser)
{
    if (parser.isSet(QStringLiteral("admin-password")))
        return parser.value(QStringLiteral("admin-password"));
    QString reason;
    std::optional<QString> password =
        kv::askNewPassword(QStringLiteral("Password of the system operator: "), &reason);
    if (!password)
        printError(reason);
    return password;
}

// Every new site gets a key: without one, anybody on the network could read and change its data.
int writeAccessKey()
{
    const QString settings = kv::SettingsKey::defaultStoreFile();
    const QString key = kv::accesskey::ensureForSite();
    if (key.isEmpty()) {
        printError(QStringLiteral("the access key could not be written to %1; set AccessKey and KVAccessKey there "
                                  "by hand").arg(settings));
        return 1;
    }
    printLine(QStringLiteral("access key: %1").arg(key));
    printLine(QStringLiteral("  written to %1 as AccessKey (server) and KVAccessKey (workstation);").arg(settings));
    printLine(QStringLiteral("  enter it in the server settings dialog of every other workstation"));
    return 0;
}

// The server's certificate and key below the home, named relative to it in the settings, and the
// fingerprint for this workstation; other workstations and branches are given the fingerprint.
int makeCertificate()
{
    const QString certificateName = QStringLiteral("tls\\kvserver.crt");
    const QString keyName = QStringLiteral("tls\\kvserver.key");
    const QString certificate = kv::Home::path(certificateName);
    const QString key = kv::Home::path(keyName);
    QString error;
    if (!kv::remote::createSiteCertificate(certificate, key, &error)) {
        printError(error);
        return 1;
    }
    kv::remote::ServerIdentity identity;
    kv::remote::ServerIdentity::parse(certificate, &identity, &error);
    printLine(QStringLiteral("created %1 and %2").arg(QDir::toNativeSeparators(certificate), QDir::toNativeSeparators(key)));
    printLine(QStringLiteral("SHA-256 fingerprint: %1").arg(identity.fingerprintText()));

    kv::SettingsKey server = kv::SettingsKey::open(QStringLiteral("SOFTWARE\\Tarnel\\Socket Server"));
    const bool oneListener = server.subkeys().size() < 2;
    kv::SettingsKey workstation = kv::SettingsKey::open(QString::fromLatin1(kv::accesskey::WorkstationKeyPath));
    const bool written = workstation.writeString(QString::fromLatin1(kv::accesskey::WorkstationCertificateValue),
                                                 identity.fingerprintText())
        && (!oneListener
            || (server.subkey(QStringLiteral("Settings")).writeString(QStringLiteral("TlsCertificate"), certificateName)
                && server.subkey(QStringLiteral("Settings")).writeString(QStringLiteral("TlsKey"), keyName)));
    if (!written) {
        printError(QStringLiteral("the settings file %1 could not be written").arg(kv::SettingsKey::defaultStoreFile()));
        return 1;
    }
    if (oneListener)
        printLine(QStringLiteral("  the server's listener now speaks TLS only (TlsCertificate and TlsKey under Settings);"));
    else
        printLine(QStringLiteral("  set TlsCertificate=%1 and TlsKey=%2 in the subkey of each port that is to speak TLS;")
                      .arg(certificateName, keyName));
    printLine(QStringLiteral("  enter the fingerprint as the server certificate of every workstation and branch that "
                             "connects to it"));
    return 0;
}

int createCompany(const QCommandLineParser& parser)
{
    const QString path = homePath(kv::schema::CompanyDatabaseName);
    if (QFileInfo::exists(path)) {
        printError(QStringLiteral("%1 already exists; it is left as it is").arg(path));
        return 1;
    }
    const std::optional<QString> password = administratorPassword(parser);
    if (!password)
        return 1;
    kv::schema::CompanyDatabaseOptions options;
    options.demoRows = parser.isSet(QStringLiteral("demo"));
    options.demoTakings = options.demoRows;
    options.adminPassword = *password;
    kv::schema::createCompanyDatabase(path, options);
    printLine(QStringLiteral("created %1").arg(path));
    printLine(QStringLiteral("system operator code: %1").arg(QString::fromUtf16(kv::schema::AdministratorCode)));
    if (options.demoRows)
        printLine(QStringLiteral("demo front-desk operator code: %1 (same password)")
                      .arg(QString::fromUtf16(kv::schema::DemoOperatorCode)));
    const int keyWritten = writeAccessKey();
    if (keyWritten != 0 || !parser.isSet(QStringLiteral("tls")))
        return keyWritten;
    return makeCertificate();
}

// Eight characters a branch's operator can type from a printout without doubt.
QString demoBranchPassword()
{
    static const char alphabet[] = "abcdefghjkmnpqrstuvwxyz23456789";
    QString password;
    for (int i = 0; i < 8; ++i)
        password += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet) - 1)]);
    return password;
}

// The superuser in the settings makes the head office's own role, and the settings name that role
// from then on, so that the head office's machine no longer holds the superuser's password.
bool secureHeadOffice(const kv::pg::ConnectionValues& superuser)
{
    const kv::pg::ConnectionValues owner = kv::headoffice::secureHeadOfficeDatabase(superuser);
    kv::SettingsKey key = kv::SettingsKey::open(QString::fromLatin1(kv::headoffice::HeadOfficeKeyPath), true);
    if (!key.writeString(QStringLiteral("PgUser"), owner.user) || !key.writeString(QStringLiteral("PgPassword"), owner.password)) {
        printError(QStringLiteral("the head office's role %1 could not be written to %2").arg(owner.user, kv::SettingsKey::defaultStoreFile()));
        return false;
    }
    printLine(QStringLiteral("the head office's tables belong to the role %1, which KVServer connects as (PgUser and "
                             "PgPassword in %2); the superuser %3 is no longer named there")
                  .arg(owner.user, kv::SettingsKey::defaultStoreFile(), superuser.user));
    return true;
}

// The head office's database on the PostgreSQL server the settings name, its own role, and the key
// the branches must give in their hello. On a database made before, only the role.
int createHeadOffice(const QCommandLineParser& parser)
{
    const kv::pg::ConnectionValues values = kv::headoffice::headOfficeDatabase();
    if (values.host.isEmpty()) {
        printError(QStringLiteral("no PostgreSQL server is named: set PgHost (and PgPort, PgDatabase, PgUser, "
                                  "PgPassword) under %1 in %2")
                       .arg(QString::fromLatin1(kv::headoffice::HeadOfficeKeyPath), kv::SettingsKey::defaultStoreFile()));
        return 1;
    }
    std::optional<QString> password;
    if (parser.isSet(QStringLiteral("demo")))
        password = demoBranchPassword();
    std::optional<kv::headoffice::DemoBranch> branch;
    try {
        branch = kv::headoffice::createHeadOfficeDatabase(values, password);
        printLine(QStringLiteral("created the head office database %1 (%2)").arg(values.database, kv::pg::describe(values)));
    } catch (const kv::pg::PgError& error) {
        if (error.sqlState() != QLatin1String(kv::pg::sqlstate::DuplicateDatabase))
            throw;
        printLine(QStringLiteral("the head office database %1 exists; its rows are kept").arg(values.database));
    }
    if (branch) {
        printLine(QStringLiteral("demo branch to register: number %1, password %2 (name %3)")
                      .arg(branch->number, branch->password, branch->name));
    }
    if (!secureHeadOffice(values))
        return 1;
    const QString key = kv::accesskey::ensureForSite();
    if (key.isEmpty()) {
        printError(QStringLiteral("the access key could not be written to %1").arg(kv::SettingsKey::defaultStoreFile()));
        return 1;
    }
    printLine(QStringLiteral("access key: %1").arg(key));
    printLine(QStringLiteral("  the head office's KVServer demands it; each branch enters it as LSAccessKey"));
    return 0;
}

// The catalogue and the template of the account sets on the PostgreSQL server the settings name,
// the repair list in tmp/Temp.db, and with --demo the main set "演示".
int createAccountSets(const QCommandLineParser& parser)
{
    const kv::accounts::AccountSets sets(kv::accounts::accountServer());
    if (sets.server().host.isEmpty()) {
        printError(QStringLiteral("no PostgreSQL server is named: set PgHost (and PgPort, PgUser, PgPassword) under "
                                  "%1 in %2")
                       .arg(QString::fromLatin1(kv::accounts::AccountsKeyPath), kv::SettingsKey::defaultStoreFile()));
        return 1;
    }
    std::optional<QString> password;
    if (parser.isSet(QStringLiteral("demo")) && !(password = administratorPassword(parser)))
        return 1;
    const kv::accounts::InstallationReport report = kv::accounts::installAccountSets(sets);
    const auto state = [](bool created) { return created ? QStringLiteral("created") : QStringLiteral("present"); };
    printLine(QStringLiteral("%1 database %2").arg(state(report.catalogueCreated), QString::fromUtf16(kv::schema::AccountCatalogueName)));
    printLine(QStringLiteral("%1 database %2").arg(state(report.templateCreated), QString::fromUtf16(kv::schema::AccountSetTemplateName)));

    const QString brandingName = QString::fromUtf16(kv::schema::BrandingDatabaseName);
    const QString branding = kv::Home::pathForWriting(brandingName);
    kv::schema::ensureBrandingDatabase(branding);
    kv::db::Database local = kv::db::Database::open(branding);
    printLine(kv::schema::fillAccountSetRepairList(local)
                  ? QStringLiteral("filled the repair list (UpGradeTable) of %1").arg(QDir::toNativeSeparators(branding))
                  : QStringLiteral("kept the repair list (UpGradeTable) of %1").arg(QDir::toNativeSeparators(branding)));
    if (!password)
        return 0;
    const kv::server::MaintenanceResult demo = kv::accounts::createDemoAccountSet(sets, *password);
    if (!demo.succeeded) {
        printError(demo.message);
        return 1;
    }
    printLine(QStringLiteral("created the main account set 演示 (database tovcrm_演示), administrator 00"));
    return 0;
}

// The branch transfer's files below the home, as KVServer makes them when its transfer is on; with
// --demo, what the demo's head office expects of its branch "一分店".
int createBranch(const QCommandLineParser& parser)
{
    const QStringList created = kv::schema::ensureTransferDatabases();
    for (const QString& name : {QString::fromUtf16(kv::schema::BranchDatabaseName),
                                QString::fromUtf16(kv::schema::TransferSettingsDatabaseName),
                                QString::fromUtf16(kv::schema::PictureIndexName)}) {
        const QString path = QDir::toNativeSeparators(kv::Home::path(name));
        printLine(created.contains(name) ? QStringLiteral("created %1").arg(path) : QStringLiteral("present %1").arg(path));
    }
    if (!parser.isSet(QStringLiteral("demo")))
        return 0;
    if (!created.contains(QString::fromUtf16(kv::schema::BranchDatabaseName))
        || !created.contains(QString::fromUtf16(kv::schema::TransferSettingsDatabaseName))) {
        printError(QStringLiteral("the demonstration rows go only into files made now; existing ones are left as they are"));
        return 1;
    }
    kv::db::Database branch =
        kv::schema::openTransferDatabase(kv::Home::path(QString::fromUtf16(kv::schema::BranchDatabaseName)));
    kv::db::Database settings =
        kv::schema::openTransferDatabase(kv::Home::path(QString::fromUtf16(kv::schema::TransferSettingsDatabaseName)));
    kv::db::Transaction branchRows(branch);
    kv::db::Transaction settingsRows(settings);
    kv::schema::insertBranchDemoRows(branch, settings, QStringLiteral("一分店"));
    branchRows.commit();
    settingsRows.commit();
    printLine(QStringLiteral("added the demonstration rows of the branch 一分店"));
    return 0;
}

int createTemplate()
{
    const QString path = homePath(kv::schema::RepairTemplateName);
    kv::schema::createRepairTemplate(path);
    printLine(QStringLiteral("created %1").arg(path));
    return 0;
}

int createLocal()
{
    const QStringList created = kv::schema::ensureLocalDatabases();
    for (const QString& name : {QString::fromUtf16(kv::schema::GridSettingsDatabaseName),
                                QString::fromUtf16(kv::schema::BrandingDatabaseName)}) {
        const QString path = QDir::toNativeSeparators(kv::Home::path(name));
        printLine(created.contains(name) ? QStringLiteral("created %1").arg(path)
                                         : QStringLiteral("present %1").arg(path));
    }
    return 0;
}

int run(const QString& command, const QCommandLineParser& parser)
{
    if (command == u"create")
        return parser.isSet(QStringLiteral("head-office"))     ? createHeadOffice(parser)
               : parser.isSet(QStringLiteral("account-sets")) ? createAccountSets(parser)
               : parser.isSet(QStringLiteral("branch"))       ? createBranch(parser)
                                                               : createCompany(parser);
    if (command == u"template")
        return createTemplate();
    if (command == u"local")
        return createLocal();
    if (command == u"certificate")
        return makeCertificate();
    printError(QStringLiteral("unknown command \"%1\"; see --help").arg(command));
    return kUsageError;
}

} // namespace

int main(int argc, char** argv)
{
    kv::tuneProcess();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Creates the databases of a KV site below the home folder.\n"
        "  create [--home DIR] [--settings FILE] [--demo] [--admin-password TEXT] [--tls]\n"
        "      Data/VIZuvo.db, the company database, and the site's access key in the settings file\n"
        "      (AccessKey for the server, KVAccessKey for this workstation; a key already there is kept);\n"
        "      with --tls also what \"certificate\" makes\n"
        "  certificate [--home DIR] [--settings FILE]\n"
        "      tls/kvserver.crt and tls/kvserver.key, a self-signed certificate for the server's TLS, named\n"
        "      in the settings (TlsCertificate and TlsKey of the server, KVServerCertificate of this\n"
        "      workstation); turn it on where workstations or branches reach the server over the internet\n"
        "  create --account-sets [--home DIR] [--settings FILE] [--demo] [--admin-password TEXT]\n"
        "      on the PostgreSQL server named under SOFTWARE\\Tarnel\\Accounts (PgHost, PgPort, PgUser,\n"
        "      PgPassword): the catalogue DARUzurovo and the template kv_accountset_template when\n"
        "      missing, and the repair list of tmp/Temp.db when empty; --demo adds the main set \"演示\"\n"
        "      with administrator 00\n"
        "  create --head-office [--settings FILE] [--demo]\n"
        "      on the PostgreSQL server named under SOFTWARE\\Tarnel\\HeadOffice (PgHost, PgPort,\n"
        "      PgDatabase, PgUser, PgPassword): the head office's database for the branch transfer, its\n"
        "      own role (PgUser must be the superuser; the settings then name that role instead), and its\n"
        "      access key; --demo adds goods, bills, members and stock for the branch FD01 \"一分店\",\n"
        "      whose registration password it prints. On a database made before: only the role\n"
        "  create --branch [--home DIR] [--demo]\n"
        "      Data/Branch.db, sysinit.db and imglist.sys, the branch transfer's files, when missing; --demo\n"
        "      adds the branch 一分店's side of the head office's demonstration\n"
        "  template [--home DIR]                                  template/KVTemplate, the repair template\n"
        "  local [--home DIR]                                     Report/dit.mdb and tmp/Temp.db when missing\n"
        "Existing files are never overwritten. Without --admin-password the password of the system\n"
        "operator is asked for twice on the terminal (a password on the command line can be seen by\n"
        "other users of the machine)."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("create, template, local or certificate"));
    parser.addOption({QStringLiteral("home"), QStringLiteral("The home folder (default: $KV_HOME or ~/.local/share/kv)."),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("settings"),
                      QStringLiteral("create, certificate: the settings file that gets the access key and the "
                                     "certificate's names (default: $KV_SETTINGS or ~/.config/kv/settings.ini)."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("demo"), QStringLiteral("create: add the demonstration rows.")});
    parser.addOption({QStringLiteral("head-office"),
                      QStringLiteral("create: the head office's database on PostgreSQL instead of Data/VIZuvo.db.")});
    parser.addOption({QStringLiteral("branch"), QStringLiteral("create: the branch transfer's files instead of Data/VIZuvo.db.")});
    parser.addOption({QStringLiteral("account-sets"),
                      QStringLiteral("create: the account-set databases on PostgreSQL instead of Data/VIZuvo.db.")});
    parser.addOption({QStringLiteral("admin-password"), QStringLiteral("create: the system operator's first password."),
                      QStringLiteral("TEXT")});
    parser.addOption({QStringLiteral("tls"), QStringLiteral("create: also make the server's certificate for TLS.")});
    parser.process(app);

    if (parser.positionalArguments().size() != 1) {
        printError(QStringLiteral("give one command: create, template, local or certificate; see --help"));
        return kUsageError;
    }
    kv::StartLocations locations;
    locations.home = parser.value(QStringLiteral("home"));
    locations.settings = parser.value(QStringLiteral("settings"));
    kv::applyStartLocations(locations);
    try {
        return run(parser.positionalArguments().constFirst(), parser);
    } catch (const kv::schema::CreateError& error) {
        printError(error.message());
    } catch (const kv::db::DbError& error) {
        printError(error.message());
    } catch (const kv::pg::PgError& error) {
        printError(error.message());
    } catch (const std::exception& error) {
        printError(QString::fromUtf8(error.what()));
    }
    return 1;
}
