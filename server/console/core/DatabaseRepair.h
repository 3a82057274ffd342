#pragma once
// Repairing the company database: its data is carried into a fresh copy of the repair template,
// which replaces the live data only when every table came over and the result is sound.
#include "MaintenanceResult.h"

#include <QString>

#include <functional>

namespace kv::server {

// The files a repair works with.
struct RepairFiles {
    QString live;           // the company database
    QString repairTemplate; // an empty database of the current structure listing S_UpgradeTable
    QString oldCopy;        // the live data as the repair found it
    QString newCopy;        // the template being filled

    // Data\VIZuvo.db, template\KVTemplate, DataBackup\FixAccount.db, DataBackup\updateAccount.db.
    static RepairFiles inHome();
};

// What a repair tells while it runs; every member may be empty.
struct RepairObserver {
    std::function<void()> logCleared;
    std::function<void(const QString& line)> logged;
    std::function<void(int done, int total)> tablesProgressed;   // the tables of S_UpgradeTable
    std::function<void(int done, int total)> rowsProgressed;     // the rows of the current table
};

// Copies the live database to oldCopy and the template to newCopy, carries every table that
// S_UpgradeTable names over from the old copy (the columns both have, values exactly as stored;
// a table the old copy lacks stays empty), all in one transaction, checks the result with
// integrity_check and then replaces the live data with it. Nothing may be connected to the live
// database. On any failure the live data stays as it was: the failure is logged, and the message
// is the one to show, when there is one.
MaintenanceResult repairDatabase(const RepairFiles& files, const RepairObserver& observer = {});

} // namespace kv::server
