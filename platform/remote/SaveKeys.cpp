/*
 * Makes random save keys from the system generator as 32 hex digits, and tells whether an error is
 * a RemoteError of one of the two lost-save kinds.
 */
#include "remote/SaveKeys.h"

#include <QRandomGenerator>

namespace kv::remote {

QString makeSaveKey()
{
    quint64 bits[2];
    QRandomGenerator::system()->fillRange(bits);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bits), sizeof bits).toHex());
}

bool isSettledLostSave(const std::exception& error)
{
    const auto* remote = dynamic_cast<const RemoteError*>(&error);
    return remote && (remote->kind() == ErrorKind::SaveNotKept || remote->kind() == ErrorKind::SaveOutcomeUnknown);
}

} // namespace kv::remote
