/*
 * Fetches from the head office each goods picture that the branch's imglist index lacks or holds
 * in another version, writes it into folder and records its version in the index. The head
 * office's list gives each picture's fileName, fTime and Aut_ID. The picture is written to disk
 * before the index row is inserted or updated. If the write fails, the index keeps its old version
 * and the picture is fetched again on a later run. The gauge is called with 0 before the loop and
 * with row + 1 for each list entry, including skipped ones.
 */
#include "transfer/core/PictureDownload.h"

#include "transfer/core/StepSupport.h"
#include "transfer/core/TransferErrors.h"
#include "transfer/core/TransferTexts.h"

#include "db/Database.h"
#include "headoffice/HeadOfficeSession.h"
#include "remote/Connection.h"

#include <QDir>
#include <QSaveFile>

namespace kv::server::transfer {

namespace {

// QSaveFile writes to a temporary file and replaces path only on commit, so an earlier picture at
// path survives an open failure, a short write or a failed commit.
void savePicture(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw StepError(QStringLiteral("文件“%1”无法写入：%2").arg(path, file.errorString()));
}

} // namespace

int downloadPictures(remote::Connection& headOffice, const QString& index, const QString& folder,
                     const PictureProgress& progress)
{
    const Rows list = readHeadOffice(headOffice, headoffice::PictureListProvider, QString());
    db::Database pictures = db::Database::open(index);
    if (progress.gauge)
        progress.gauge(0, list.count());
    if (!QDir().mkpath(folder))
        throw StepError(QStringLiteral("无法建立文件夹“%1”").arg(folder));
    int fetched = 0;
    for (int row = 0; row < list.count(); ++row) {
        if (progress.gauge)
            progress.gauge(row + 1, list.count());
        const QString name = list.text(row, QStringLiteral("fileName"));
        if (!isBaseName(name)) {
            if (progress.log)
                progress.log(texts::UnsafeFileName.arg(name));
            continue;
        }
        const qint64 version = list.value(row, QStringLiteral("fTime")).toLongLong();
        // The name is matched without regard to case. If the index holds the name more than once,
        // only its lowest rowid is compared and updated.
        const Rows held = readBranch(pictures, QStringLiteral("SELECT rowid, iTime FROM imglist WHERE fileName = ? "
                                                              "COLLATE NOCASE ORDER BY rowid LIMIT 1"),
                                     {name});
        // With list fTime 5 and held iTime 5 the picture is skipped. With held iTime 4, or no
        // index row, it is fetched.
        if (!held.isEmpty() && held.value(0, QStringLiteral("iTime")).toLongLong() == version)
            continue;
        const Rows picture = readHeadOffice(headOffice, headoffice::PictureProvider,
                                            QStringLiteral("Select * from imgList where Aut_ID = $1"),
                                            {list.value(row, QStringLiteral("Aut_ID"))});
        // A picture id that gives no row or several rows is skipped without a log line and is not
        // counted.
        if (picture.count() != 1)
            continue;
        savePicture(QDir(folder).filePath(name), picture.value(0, QStringLiteral("imgFile")).toByteArray());
        const FieldValues indexed = {{QStringLiteral("fileName"), name},
                                     {QStringLiteral("iTime"), picture.value(0, QStringLiteral("fTime"))}};
        if (held.isEmpty())
            insertBranchRow(pictures, QStringLiteral("imglist"), indexed);
        else
            updateBranchRows(pictures, QStringLiteral("imglist"), indexed, QStringLiteral("rowid = ?"),
                             {held.value(0, QStringLiteral("rowid"))});
        // Counts only pictures that were both saved and indexed.
        ++fetched;
    }
    return fetched;
}

} // namespace kv::server::transfer
