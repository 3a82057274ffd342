#pragma once
// The settings store in place of the registry keys the programs name ("SOFTWARE\\Tarnel\\Net",
// "SOFTWARE\\Tarnel\\Socket Server", "SOFTWARE\\Microsoft\\vk", ...).
//
// One INI-style file per user: $KV_SETTINGS when set, else $XDG_CONFIG_HOME/kv/settings.ini
// (~/.config/kv/settings.ini). It holds passwords of outside services that must be sent as they
// are, so the file is created 0600 in a 0700 folder. Every write takes a lock, re-reads the file
// and replaces it atomically, so several processes can share it; every read sees the file's
// current content.
//
// Key paths and value names are case-insensitive (like the registry) and keep the spelling of
// their first writer; "\\" separates key path components, a leading "\\" is ignored.
#include <QString>
#include <QStringList>
#include <optional>

namespace kv {

class SettingsKey {
public:
    // The store file used when none is given.
    static QString defaultStoreFile();

    // Opens the key; with create the key is created (with its parents) when missing.
    // Without create, exists() tells whether it was there.
    static SettingsKey open(const QString& path, bool create = true,
                            const QString& storeFile = defaultStoreFile());

    bool exists() const;
    QString path() const { return m_path; }
    QString storeFile() const { return m_storeFile; }

    bool hasValue(const QString& name) const;
    QString readString(const QString& name, const QString& fallback = {}) const;
    // A value that is not an integer text reads as fallback.
    int readInteger(const QString& name, int fallback = 0) const;
    std::optional<QString> value(const QString& name) const;

    // Writes return false (and change nothing) when the store file cannot be written. Writing a
    // value creates the key when it is missing; deleting a missing value or subkey succeeds.
    bool writeString(const QString& name, const QString& value);
    bool writeInteger(const QString& name, int value);
    bool deleteValue(const QString& name);

    QStringList valueNames() const;
    QStringList subkeys() const;   // names of the direct subkeys, first spelling kept
    SettingsKey subkey(const QString& name, bool create = true) const;

    // Deletes the named direct subkey with everything below it.
    bool deleteSubtree(const QString& name);
    // Deletes this key with everything below it.
    bool deleteKey();

private:
    SettingsKey(QString path, QString storeFile) : m_path(std::move(path)), m_storeFile(std::move(storeFile)) {}
    QString m_path;
    QString m_storeFile;
};

} // namespace kv
