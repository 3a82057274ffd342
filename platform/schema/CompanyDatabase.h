#pragma once
// Creating the company database and the repair template from the schema source.
#include <QString>

namespace kv::schema {

// Names below the home folder, as the programs give them (resolve with kv::Home).
inline constexpr char16_t CompanyDatabaseName[] = u"Data\\VIZuvo.db";
inline constexpr char16_t RepairTemplateName[] = u"template\\KVTemplate";

// The system operator every new company database starts with.
inline constexpr char16_t AdministratorCode[] = u"00";
inline constexpr char16_t AdministratorName[] = u"系统管理员";

struct CompanyDatabaseOptions {
    bool demoRows = false;
    // With demoRows: the front desk in the middle of an evening (open bills, rooms in use). A
    // caller that works its own bills out from the plain demonstration rows leaves it off.
    bool demoFrontDeskEvening = true;
    // The system operator's first password: required, and never a built-in value. It is stored
    // scrambled with the site key.
    QString adminPassword;
};

// Creates the company database at path: schema, seed rows, the system operator and, when asked,
// the demonstration rows. Refuses to touch an existing file; a failure leaves no file behind.
// Throws CreateError, or db::DbError when a statement fails.
void createCompanyDatabase(const QString& path, const CompanyDatabaseOptions& options);

// Creates the repair template: an empty company database that lists in S_UpgradeTable every
// table a repair carries over. Refuses to touch an existing file.
void createRepairTemplate(const QString& path);

} // namespace kv::schema
