#pragma once
// What a database tool of the console reports: whether it did its work and the text to show.
#include <QString>

namespace kv::server {

struct MaintenanceResult {
    bool succeeded = false;
    QString message;   // for the operator; empty when nothing is to be shown

    static MaintenanceResult success(QString message) { return {true, std::move(message)}; }
    static MaintenanceResult failure(QString message) { return {false, std::move(message)}; }
};

} // namespace kv::server
