#pragma once
// The branch transfer's values in the settings store, under "SOFTWARE\Tarnel\Net" beside the
// workstation's: the head-office account (LSCompany, LSServer, LSPWD), its port (LSPort), the key
// its server demands (LSAccessKey) and its certificate (LSServerCertificate), and this server's
// registration (FDGUID, FDID, FDPWD) with the credential the head office gave it (FDCredential).
// The store is the 0600 file of every password of an outside service; none is ever logged.
#include "core/PublishingAccount.h"

#include <QString>

namespace kv::server::transfer {

inline constexpr quint16 DefaultHeadOfficePort = 211;

struct HeadOfficeAccount {
    PublishingAccount account;   // company, account and password at the IP registry
    QString port = QString::number(DefaultHeadOfficePort);

    // What the store holds; the port "211" when none is stored.
    static HeadOfficeAccount load();
    // False when the store cannot be written.
    bool store() const;
};

// The port of LSPort as the connection reads it: empty is 211; a text that is no port number is
// logged (errorlog.ini) and read as 211 too.
quint16 headOfficePort();
quint16 headOfficePort(const QString& text);
QString headOfficeAccessKey();
// LSServerCertificate: the head office's certificate (a PEM file) or its SHA-256 fingerprint; with
// it the link to the head office speaks TLS and accepts only that server. Empty: plain TCP.
QString headOfficeCertificate();

// The names this branch had before the head office renamed it (FDFormerNames, one a line).
QStringList formerBranchNames();
// Keeps name as the branch's name (FDName); the name before, when another, joins the former names.
void rememberBranchName(const QString& name);

// This server's registration at the head office; an empty guid means not registered.
struct BranchIdentity {
    QString guid;
    QString number;
    QString password;
    QString credential;   // proves this server to be the branch in every session after the access key

    static BranchIdentity load();
    bool store() const;
    // Forgets the registration: the GUID and the credential.
    static bool clearGuid();
};

} // namespace kv::server::transfer
