/*
 * Keeps member photos as .bmp files in the photo folder under the home folder. stageFile or
 * stageImage first discards any earlier staged picture, then writes the new one to a temporary
 * file in that same folder. commitStaged renames that file to the member's name once the save is
 * done. Until then, the QTemporaryFile deletes its file when it is reset or destroyed.
 */
#include "members/MemberPhotos.h"

#include "settings/Home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <filesystem>

namespace kv::members {

namespace {

const QString PhotoFolder = QStringLiteral("VIPimage");

bool namesAFile(const QString& name)
{
    // Rejects names that could reach outside the folder: either kind of separator, any "..", and
    // control characters below.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(QStringLiteral("..")))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

MemberPhotos::MemberPhotos(QString homeFolder)
    : m_home(std::move(homeFolder))
{
}

MemberPhotos::~MemberPhotos() = default;

QString MemberPhotos::fileName(const QString& memberNumber)
{
    return namesAFile(memberNumber) ? memberNumber + QStringLiteral(".bmp") : QString();
}

QString MemberPhotos::folder() const
{
    return Home::resolve(m_home, PhotoFolder);
}

QImage MemberPhotos::load(const QString& storedName) const
{
    if (!namesAFile(storedName))
        return {};
    const QString path = QDir(folder()).filePath(storedName);
    return QFile::exists(path) ? QImage(path) : QImage();
}

bool MemberPhotos::openStaging()
{
    discardStaged();
    if (!QDir().mkpath(folder()))
        return false;
    // The temporary file sits in the destination folder, so the later rename stays within one
    // directory.
    m_staged = std::make_unique<QTemporaryFile>(QDir(folder()).filePath(QStringLiteral(".photo-XXXXXX.bmp")));
    if (m_staged->open())
        return true;
    m_staged.reset();
    return false;
}

bool MemberPhotos::stageFile(const QString& sourcePath)
{
    // The decoded image only proves the file is a picture and serves as the staged preview. The
    // bytes written are the source file's own, so the stored file keeps the source's encoding.
    const QImage image(sourcePath);
    QFile source(sourcePath);
    if (image.isNull() || !source.open(QIODevice::ReadOnly) || !openStaging())
        return false;
    if (m_staged->write(source.readAll()) < 0 || !m_staged->flush()) {
        discardStaged();
        return false;
    }
    m_stagedImage = image;
    return true;
}

bool MemberPhotos::stageImage(const QImage& image)
{
    if (image.isNull() || !openStaging())
        return false;
    if (!image.save(m_staged.get(), "BMP") || !m_staged->flush()) {
        discardStaged();
        return false;
    }
    m_stagedImage = image;
    return true;
}

void MemberPhotos::discardStaged()
{
    m_staged.reset();
    m_stagedImage = QImage();
}

bool MemberPhotos::commitStaged(const QString& memberNumber)
{
    const QString name = fileName(memberNumber);
    if (!m_staged || name.isEmpty())
        return false;
    std::error_code error;
    // Replaces the member's earlier photo in one step.
    std::filesystem::rename(QFile::encodeName(m_staged->fileName()).toStdString(),
                           QFile::encodeName(QDir(folder()).filePath(name)).toStdString(), error);
    if (error)
        return false;
    // The temporary name is gone after the rename; turning auto-removal off stops the reset below
    // from trying to delete it.
    m_staged->setAutoRemove(false);
    discardStaged();
    return true;
}

void MemberPhotos::remove(const QString& memberNumber) const
{
    const QString name = fileName(memberNumber);
    if (!name.isEmpty())
        QFile::remove(QDir(folder()).filePath(name));
}

} // namespace kv::members
