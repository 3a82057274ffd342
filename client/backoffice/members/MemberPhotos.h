#pragma once
// Member photos are the files VIPimage/<member number>.bmp in the home folder. A photo chosen in
// the editor waits under a temporary name in that folder until the member is saved and only then
// takes its member's name, so a number that turns out to be taken, or a save that fails, never
// replaces another member's photo.
#include <QImage>
#include <QString>

#include <memory>

class QTemporaryFile;

namespace kv::members {

class MemberPhotos {
public:
    explicit MemberPhotos(QString homeFolder);
    ~MemberPhotos();
    MemberPhotos(const MemberPhotos&) = delete;
    MemberPhotos& operator=(const MemberPhotos&) = delete;

    // "<number>.bmp"; empty for a number that cannot name a file in the folder (empty, or holding
    // "/", "\", ".." or a control character).
    static QString fileName(const QString& memberNumber);
    // The picture of a stored file name (P_VIP.VIPImage); null when there is none or the name could
    // leave the folder.
    QImage load(const QString& storedName) const;

    // Keeps a picture for the next save: a copy of a picture file, or a picture in BMP. False when
    // the file is no readable picture or nothing could be written.
    bool stageFile(const QString& sourcePath);
    bool stageImage(const QImage& image);
    bool hasStaged() const { return bool(m_staged); }
    QImage staged() const { return m_stagedImage; }
    void discardStaged();

    // After a save: the kept picture becomes the member's photo; false when it could not be moved.
    bool commitStaged(const QString& memberNumber);
    // After a save: the member's photo file goes.
    void remove(const QString& memberNumber) const;

    QString folder() const;

private:
    bool openStaging();

    QString m_home;
    std::unique_ptr<QTemporaryFile> m_staged;
    QImage m_stagedImage;
};

} // namespace kv::members
