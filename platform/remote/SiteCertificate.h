#pragma once
// A site's own certificate for the TLS of its server: self-signed, since the workstations trust
// it by its fingerprint rather than through an authority. Made by the openssl program (EC P-256,
// valid ten years); the private key is readable by its owner only.
#include <QString>

namespace kv::remote {

// Writes both files (a folder it has to make is its owner's alone); false with the
// reason in error. Existing files are not overwritten.
bool createSiteCertificate(const QString& certificateFile, const QString& keyFile, QString* error);

} // namespace kv::remote
