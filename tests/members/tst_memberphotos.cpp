// Member photos: a chosen or snapped picture becomes VIPimage/<number>.bmp only once the member
// is saved, a number that cannot name a file gets none, and a cleared photo goes with the save.
#include "members/MemberTestSupport.h"

#include "members/MemberPhotos.h"
#include "members/UBaseVIPEdit.h"
#include "members/UCapture.h"

#include <QDir>
#include <QFile>
#include <QLabel>

using namespace kv;
using namespace kv::members;
using namespace kv::test;

namespace {

// The picture is a solid 40 by 50 image, so the colour of pixel (1, 1) tells which picture ended
// up in a file.
QImage picture(Qt::GlobalColor colour)
{
    QImage image(40, 50, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The camera of the tests: one fixed picture.
class FixedFrames : public FrameSource {
public:
    // Passing camera false gives a source with no camera. The preview is a QLabel created with the
    // given parent, which then owns it.
    explicit FixedFrames(QImage frame, bool camera = true) : m_frame(std::move(frame)), m_camera(camera) {}
    bool hasCamera() const override { return m_camera; }
    QWidget* startPreview(QWidget* parent) override
    {
        auto* view = new QLabel(parent);
        view->setPixmap(QPixmap::fromImage(m_frame));
        return view;
    }
    // Every call returns the same frame, so any snapshot equals the picture given to the
    // constructor.
    QImage currentFrame() const override { return m_frame; }

private:
    QImage m_frame;
    bool m_camera = true;
};

class PhotoTest : public MemberTest {
protected:
    void SetUp() override
    {
        // The fixture writes a red chosen.bmp into AppDir and makes the test file picker return
        // its path. The ASSERT ends the test if the file cannot be written.
        MemberTest::SetUp();
        chosen = QDir(session().AppDir).filePath(QStringLiteral("chosen.bmp"));
        ASSERT_TRUE(picture(Qt::red).save(chosen, "BMP"));
        client.ui.files->name = chosen;
    }

    QString photoFile(const QString& number)
    {
        return QDir(session().AppDir).filePath(QStringLiteral("VIPimage/") + number + QStringLiteral(".bmp"));
    }
    QRgb photoColour(const QString& number) { return QImage(photoFile(number)).pixel(1, 1); }
    QStringList photoFolder()
    {
        // Hidden files are listed too, so a temporary file left beside the photos would also be
        // seen.
        return QDir(QDir(session().AppDir).filePath(QStringLiteral("VIPimage"))).entryList(QDir::Files | QDir::Hidden);
    }

    TFrmBaseVIPEdit& open(qint64 autId)
    {
        editor = std::make_unique<TFrmBaseVIPEdit>(session(), client.dm);
        editor->setEditAutId(autId);
        editor->show();
        return *editor;
    }

    std::unique_ptr<TFrmBaseVIPEdit> editor;
    QString chosen;
};

} // namespace

TEST_F(PhotoTest, AChosenPhotoIsTheMembersOnlyOnceTheMemberIsSaved)
{
    open(-1);
    setText(*editor, "edtP_VIP", QStringLiteral("8001"));
    // The picked photo is shown at once, but no file exists under the member's number until the
    // save.
    editor->photoFromFile();
    EXPECT_FALSE(editor->shownPhoto().isNull());
    EXPECT_FALSE(QFile::exists(photoFile(QStringLiteral("8001"))));
    editor->ok();
    // The member row stores only the file name, while the file itself goes into the VIPimage
    // folder of AppDir.
    EXPECT_EQ(member("VIPImage", QStringLiteral("8001")).toString(), QStringLiteral("8001.bmp"));
    EXPECT_EQ(photoColour(QStringLiteral("8001")), QColor(Qt::red).rgb());
    EXPECT_EQ(photoFolder(), QStringList{QStringLiteral("8001.bmp")}) << "nothing is left under a temporary name";

    // Reopening the saved member loads the photo from that file.
    open(member("Aut_ID", QStringLiteral("8001")).toLongLong());
    EXPECT_EQ(editor->shownPhoto().pixel(1, 1), QColor(Qt::red).rgb()) << "shown when the member is opened";
}

TEST_F(PhotoTest, ANumberThatCannotNameAFileGetsNoPhoto)
{
    // Each number holds a parent-directory step, a backslash, a slash or a tab.
    for (const QString& number : {QStringLiteral("../x"), QStringLiteral("a\\b"), QStringLiteral("a/b"),
                                  QStringLiteral("a\tb")}) {
        client.ui.prompter->prompts.clear();
        open(-1);
        setText(*editor, "edtP_VIP", number);
        editor->photoFromFile();
        // Each number is refused with 9251 before the file picker is asked, as its count stays at
        // 0. Nothing is written, not even AppDir/x.bmp, which VIPimage/../x.bmp would reach.
        EXPECT_EQ(messages(), messagesOf({"9251"})) << number.toStdString();
        EXPECT_TRUE(editor->shownPhoto().isNull());
    }
    EXPECT_EQ(client.ui.files->asked, 0);
    EXPECT_TRUE(photoFolder().isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(session().AppDir).filePath(QStringLiteral("x.bmp"))));
}

TEST_F(PhotoTest, ATakenNumberNeverReplacesAnotherMembersPhoto)
{
    // 8001 already belongs to another member with a blue photo on disk.
    const qint64 other = addMember(QStringLiteral("8001"), {{QStringLiteral("VIPImage"), QStringLiteral("8001.bmp")}});
    QDir().mkpath(QFileInfo(photoFile(QStringLiteral("8001"))).path());
    ASSERT_TRUE(picture(Qt::blue).save(photoFile(QStringLiteral("8001")), "BMP"));
    open(-1);
    setText(*editor, "edtP_VIP", QStringLiteral("8001"));
    editor->photoFromFile();
    editor->ok();
    // The save is refused with 2031 because the number is taken.
    EXPECT_EQ(messages(), messagesOf({"2031"}));
    // The editor is destroyed before the checks, so anything it does on closing is covered by them
    // too.
    editor.reset();
    EXPECT_EQ(photoColour(QStringLiteral("8001")), QColor(Qt::blue).rgb());
    EXPECT_EQ(photoFolder(), QStringList{QStringLiteral("8001.bmp")});
    EXPECT_EQ(member("Aut_ID", QStringLiteral("8001")).toLongLong(), other);
}

TEST_F(PhotoTest, AClearedPhotoGoesWithTheSave)
{
    const qint64 saved = addMember(QStringLiteral("8001"), {{QStringLiteral("VIPImage"), QStringLiteral("8001.bmp")}});
    QDir().mkpath(QFileInfo(photoFile(QStringLiteral("8001"))).path());
    ASSERT_TRUE(picture(Qt::blue).save(photoFile(QStringLiteral("8001")), "BMP"));
    // Clearing hides the photo at once, but the file stays until the save deletes it and empties
    // VIPImage.
    open(saved).clearPhoto();
    EXPECT_TRUE(editor->shownPhoto().isNull());
    EXPECT_TRUE(QFile::exists(photoFile(QStringLiteral("8001")))) << "kept until the member is saved";
    editor->ok();
    EXPECT_FALSE(QFile::exists(photoFile(QStringLiteral("8001"))));
    EXPECT_TRUE(member("VIPImage", QStringLiteral("8001")).toString().isEmpty());
}

TEST_F(PhotoTest, ASnapshotFromTheCameraBecomesTheMembersPhoto)
{
    open(-1);
    // The factory is set before photoFromCamera(), which uses it to get the source for the capture
    // dialog.
    editor->frameSources = [] { return std::make_unique<FixedFrames>(picture(Qt::green)); };
    setText(*editor, "edtP_VIP", QStringLiteral("8001"));
    // The script queued for the capture dialog takes a picture and saves it.
    runner().scripts << [](QDialog& dialog) {
        auto& capture = dynamic_cast<TFrmCapture&>(dialog);
        capture.takePicture();
        capture.savePicture();
    };
    editor->photoFromCamera();
    editor->ok();
    EXPECT_EQ(photoColour(QStringLiteral("8001")), QColor(Qt::green).rgb());
}

TEST_F(MemberTest, TheCameraDialogKeepsAPictureOnlyWhileItIsShown)
{
    TFrmCapture capture(session(), std::make_unique<FixedFrames>(picture(Qt::green)));
    capture.show();
    // A save before any picture is taken leaves bSaved false.
    capture.savePicture();
    EXPECT_FALSE(capture.bSaved) << "no picture taken yet";
    // Each press of takePicture() toggles the photo panel, so the second press hides it and a save
    // then keeps nothing.
    capture.takePicture();
    EXPECT_TRUE(capture.photoPanel()->isVisible());
    capture.takePicture();
    EXPECT_FALSE(capture.photoPanel()->isVisible()) << "a second press hides the photo";
    capture.savePicture();
    EXPECT_FALSE(capture.bSaved);
    capture.takePicture();
    capture.savePicture();
    EXPECT_TRUE(capture.bSaved);
    EXPECT_EQ(capture.Image.pixel(1, 1), QColor(Qt::green).rgb());

    // Without a camera, both the take and the save buttons are disabled.
    TFrmCapture withoutCamera(session(), std::make_unique<FixedFrames>(QImage(), false));
    withoutCamera.show();
    EXPECT_FALSE(child<QPushButton>(withoutCamera, "btnTake").isEnabled());
    EXPECT_FALSE(child<QPushButton>(withoutCamera, "btnSave").isEnabled());
}
