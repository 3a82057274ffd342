#pragma once
// A backup file that is its owner's alone from its first byte and appears under its name only
// when complete. Where the file system offers it, the dump is written into an unnamed file in
// the target's folder (O_TMPFILE), which vanishes by itself when the writer is killed; elsewhere
// into "<file>.partial", made 0600 before the first byte. A ".partial" a kill left is removed by
// the next backup to that name, and by removeLeftPartials at the start of the backup tool.
#include <QString>

namespace kv::accounts {

class PrivateBackupFile {
public:
    explicit PrivateBackupFile(QString target);
    ~PrivateBackupFile();
    PrivateBackupFile(const PrivateBackupFile&) = delete;
    PrivateBackupFile& operator=(const PrivateBackupFile&) = delete;

    // Makes the file to write; false with the reason when it cannot be made.
    bool open(QString* error);
    // The path a program writes the backup to (it opens it itself).
    const QString& writePath() const { return m_writePath; }
    // Puts the complete file in place of the target; false with the reason.
    bool commit(QString* error);

private:
    QString m_target;
    QString m_partial;
    QString m_writePath;
    int m_fd = -1;
    bool m_unnamed = false;
    bool m_committed = false;
};

QString partialBackupName(const QString& target);

// Removes the ".partial" files a killed backup left in the folder; how many went.
int removeLeftPartials(const QString& folder);

} // namespace kv::accounts
