#include "settings/AccessKey.h"

#include "settings/SettingsStore.h"

#include <QRandomGenerator>

namespace kv::accesskey {

namespace {

QString read(const char* path, const char* name)
{
    const SettingsKey key = SettingsKey::open(QString::fromLatin1(path), false);
    return key.exists() ? key.readString(QString::fromLatin1(name)).trimmed() : QString();
}

bool write(const char* path, const char* name, const QString& value)
{
    return SettingsKey::open(QString::fromLatin1(path)).writeString(QString::fromLatin1(name), value);
}

} // namespace

QString generate()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString key;
    for (const quint32 word : words)
        key += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    return key;
}

QString serverKey()
{
    return read(ServerKeyPath, ServerValue);
}

QString workstationKey()
{
    return read(WorkstationKeyPath, WorkstationValue);
}

QString workstationCertificate()
{
    return read(WorkstationKeyPath, WorkstationCertificateValue);
}

QString ensureForSite()
{
    QString key = serverKey();
    if (key.isEmpty())
        key = generate();
    if (!write(ServerKeyPath, ServerValue, key) || !write(WorkstationKeyPath, WorkstationValue, key))
        return {};
    return key;
}

} // namespace kv::accesskey
