#pragma once
// The site's access key: KVServer demands it in every hello, the workstations send it. The server
// reads "AccessKey" under "SOFTWARE\\Tarnel\\Socket Server\\Settings", a workstation (KVDesk,
// KVTech, KVSms, kvclient) "KVAccessKey" under "SOFTWARE\\Tarnel\\Net"; on the server's own
// machine both live in one settings file. Where the link leaves the building, a workstation also
// names the server's certificate ("KVServerCertificate": a PEM file or its SHA-256 fingerprint),
// and the connection then speaks TLS.
#include <QString>

namespace kv::accesskey {

inline constexpr char ServerKeyPath[] = "SOFTWARE\\Tarnel\\Socket Server\\Settings";
inline constexpr char ServerValue[] = "AccessKey";
inline constexpr char WorkstationKeyPath[] = "SOFTWARE\\Tarnel\\Net";
inline constexpr char WorkstationValue[] = "KVAccessKey";
inline constexpr char WorkstationCertificateValue[] = "KVServerCertificate";

// 128 random bits from the system's generator, as 32 hexadecimal digits.
QString generate();

QString serverKey();        // empty when none is set
QString workstationKey();   // empty when none is set
QString workstationCertificate();   // empty when none is set: plain TCP

// The key the settings file already holds for the server, or a new one; either way it is written
// into both values. Empty when the store cannot be written.
QString ensureForSite();

} // namespace kv::accesskey
