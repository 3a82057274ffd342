#pragma once
// An INI file beside the program, read and written with the Windows profile semantics, GBK on disk.
#include <QList>
#include <QString>
#include <QStringList>

namespace kv {

struct IniEntry {
    QString key;
    QString value;
    bool operator==(const IniEntry&) const = default;
};

// Sections and keys are case-insensitive and the first matching section and the first matching
// key in it win; lines before the first section are not read. Reads see the file's current
// content, but the parsed file is shared by all IniFile objects of this process and parsed again
// only when the file changes, so reading a window's captions one by one stays cheap. Writes keep
// every other line byte for byte and are locked against writers in other threads and processes.
// One object is used by one thread at a time.
class IniFile {
public:
    explicit IniFile(QString path);

    const QString& path() const { return m_path; }

    // The text after the first '=' with blanks at both ends removed; fallback when the file,
    // section or key is missing.
    QString readString(const QString& section, const QString& key, const QString& fallback = {}) const;
    // The leading, optionally signed, decimal digits (0 when there are none); fallback when the
    // key is missing.
    int readInteger(const QString& section, const QString& key, int fallback = 0) const;

    bool sectionExists(const QString& section) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;
    // The section's keys with their values, in file order.
    QList<IniEntry> readSection(const QString& section) const;

    // Line breaks in value become blanks and characters GBK cannot hold become '?'. Returns
    // false when the file cannot be read or written, or when the section or key cannot be
    // written as a line that reads back (empty, a line break, ']' in a section, '=' in a key).
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, int value);
    // Removes every line of the key from the first matching section; true when it is gone.
    bool deleteKey(const QString& section, const QString& key);
    // Removes every section of this name with all its lines; true when none is left.
    bool eraseSection(const QString& section);

private:
    QString m_path;
    QString m_absolutePath;
};

} // namespace kv
