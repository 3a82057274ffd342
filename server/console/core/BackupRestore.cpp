#include "BackupRestore.h"

#include "DatabaseCopy.h"
#include "DatabaseReplacement.h"
#include "MaintenanceTexts.h"

#include "db/Database.h"
#include "schema/CompanySchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kv::server {

namespace {

const QString BackupSuffix = QStringLiteral(".QDB");
constexpr int HeaderLength = 32;

// Jet 3/4 (.mdb) and its successor ACE (.accdb) both name themselves at byte 4.
bool isJetHeader(const QByteArray& header)
{
    static const QByteArray prefix = QByteArray("\x00\x01\x00\x00", 4);
    return header.startsWith(prefix + "Standard Jet DB") || header.startsWith(prefix + "Standard ACE DB");
}

bool isSqliteHeader(const QByteArray& header)
{
    return header.startsWith(QByteArray("SQLite format 3\0", 16));
}

bool holdsThisEdition(const QString& path)
{
    try {
        db::Database database = db::Database::open(path, db::OpenMode::ReadOnly);
        db::Statement statement = database.prepare(u"SELECT IIT FROM S_Sys ORDER BY Aut_ID LIMIT 1");
        if (!statement.step())
            return false;
        bool isNumber = false;
        const int edition = statement.value(0).toString().trimmed().toInt(&isNumber);
        return isNumber && edition == schema::DatabaseEdition;
    } catch (const db::DbError&) {
        return false;
    }
}

QString checkMessage(BackupFileCheck check, const QString& path, const QString& detail)
{
    switch (check) {
    case BackupFileCheck::Usable: return {};
    case BackupFileCheck::Missing: return texts::RestoreFileMissing.arg(path);
    case BackupFileCheck::JetFile: return texts::RestoreJetFile;
    case BackupFileCheck::NotDatabase: return texts::RestoreNotDatabase;
    case BackupFileCheck::Damaged: return texts::RestoreDamaged.arg(detail);
    case BackupFileCheck::WrongEdition: return texts::RestoreWrongEdition;
    }
    return {};
}

QString uncheckedCopyName(const QString& target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".unchecked");
}

bool renameOver(const QString& from, const QString& to, QString* error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *error = QStringLiteral("cannot replace %1: %2").arg(to, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

} // namespace

QString backupFileName(const QString& chosenName)
{
    return chosenName.contains(BackupSuffix, Qt::CaseSensitive) ? chosenName : chosenName + BackupSuffix;
}

MaintenanceResult backupDatabase(const QString& livePath, const QString& chosenName)
{
    const QString target = backupFileName(chosenName);
    const QString unchecked = uncheckedCopyName(target);
    QString error;
    if (copyDatabase(livePath, unchecked, &error)) {
        error = integrityProblem(unchecked, IntegrityCheck::Quick);
        if (error.isEmpty() && renameOver(unchecked, target, &error))
            return MaintenanceResult::success(texts::BackupDone);
    }
    QFile::remove(unchecked);
    return MaintenanceResult::failure(texts::BackupFailed.arg(error));
}

BackupFileCheck checkBackupFile(const QString& path, QString* detail)
{
    QFile file(path);
    if (!QFileInfo(path).isFile())
        return BackupFileCheck::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return BackupFileCheck::NotDatabase;
    const QByteArray header = file.read(HeaderLength);
    if (isJetHeader(header))
        return BackupFileCheck::JetFile;
    if (!isSqliteHeader(header))
        return BackupFileCheck::NotDatabase;
    const QString problem = integrityProblem(path, IntegrityCheck::Quick);
    if (!problem.isEmpty()) {
        if (detail)
            *detail = problem;
        return BackupFileCheck::Damaged;
    }
    return holdsThisEdition(path) ? BackupFileCheck::Usable : BackupFileCheck::WrongEdition;
}

QString safetyCopyName(const QDateTime& when)
{
    return QStringLiteral("DataBackup\\BeforeRestore_%1.QDB").arg(when.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

MaintenanceResult restoreDatabase(const QString& livePath, const QString& chosenName, const QString& safetyCopyPath)
{
    const QString file = backupFileName(chosenName);
    QString detail;
    const BackupFileCheck check = checkBackupFile(file, &detail);
    if (check != BackupFileCheck::Usable)
        return MaintenanceResult::failure(checkMessage(check, file, detail));
    QString error;
    QDir().mkpath(QFileInfo(safetyCopyPath).absolutePath());
    if (!copyDatabase(livePath, safetyCopyPath, &error))
        return MaintenanceResult::failure(texts::SafetyCopyFailed.arg(error));
    if (!replaceDatabaseContents(file, livePath, &error))
        return MaintenanceResult::failure(texts::RestoreFailed.arg(error));
    return MaintenanceResult::success(texts::RestoreDone);
}

} // namespace kv::server
