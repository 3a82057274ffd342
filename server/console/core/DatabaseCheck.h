#pragma once
// The check of the company database made before the server opens any port: the file must open
// and its S_Sys row must name the edition this server is built for.
#include <QString>
#include <QVariant>

#include <optional>

namespace kv::server {

enum class DatabaseCheck {
    Passed,
    CannotConnect,   // missing, unreadable or not a database at all: the program ends
    WrongEdition,    // S_Sys.IIT is not the expected edition: the program ends
    NeedsRepair,     // S_Sys or IIT unreadable: the program goes on (a repair is the remedy)
};

// Opens path without ever creating it.
DatabaseCheck checkDatabase(const QString& path);

// The edition a stored S_Sys.IIT value names; empty for NULL and for what is no whole number.
std::optional<int> editionOf(const QVariant& stored);

// The text shown for an outcome; empty for Passed.
QString databaseCheckMessage(DatabaseCheck outcome);

// The outcome ends the program before any listener opens.
bool endsProgram(DatabaseCheck outcome);

} // namespace kv::server
