/*
 * Builds the camera snapshot dialog: a video group that gets the live preview once the form is
 * shown, a hidden photo group with the scaled frame, and take and save buttons that are enabled
 * only when the frame source reports a camera. takePicture stores the full-size frame in Image and
 * toggles the photo panel. savePicture accepts the dialog with bSaved set only while that panel is
 * visible and a frame is held. FormShow resets bSaved on each showing and starts the preview at
 * most once.
 */
#include "members/UCapture.h"

#include "framework/widgets/DialogButtons.h"
#include "framework/widgets/NamedWidget.h"
#include "framework/grids/PatternParts.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kv::members {

namespace {

const QSize PictureSize(320, 240);

} // namespace

TFrmCapture::TFrmCapture(TCanYinPublic& session, std::unique_ptr<FrameSource> frames, QWidget* parent)
    : TFrmBase(parent)
    , m_session(session)
    , m_frames(std::move(frames))
{
    setObjectName(QStringLiteral("FrmCapture"));
    setWindowTitle(QStringLiteral("摄像头程序"));
    auto* video = named(new QGroupBox(QStringLiteral("摄像头"), this), "pnlVideo");
    // The video group is at least the picture plus a 20 by 30 margin, so at least 340 by 270.
    video->setMinimumSize(PictureSize + QSize(20, 30));
    m_videoLayout = new QVBoxLayout(video);
    auto* photoBox = named(new QGroupBox(QStringLiteral("照片"), this), "pnlPhoto");
    m_photoPanel = photoBox;
    m_photo = new QLabel(photoBox);
    m_photo->setFixedSize(PictureSize);
    m_photo->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(photoBox))->addWidget(m_photo);
    // Hidden until the first take; savePicture uses this visibility to decide whether a photo is
    // on offer.
    m_photoPanel->setVisible(false);

    m_take = namedButton("btnTake", QStringLiteral("摄像拍照"), this);
    connect(m_take, &QPushButton::clicked, this, &TFrmCapture::takePicture);
    DialogButtons buttons(*this, [this] { savePicture(); }, {"btnSave", QStringLiteral("确定保存")});
    buttons.addBeforeOk(m_take);
    m_save = buttons.ok();
    // A null frame source counts as no camera, so both buttons stay disabled.
    const bool camera = m_frames && m_frames->hasCamera();
    m_take->setEnabled(camera);
    m_save->setEnabled(camera);

    auto* pictures = new QHBoxLayout;
    pictures->addWidget(video);
    pictures->addWidget(m_photoPanel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(pictures);
    layout->addLayout(buttons.row());
}

TFrmCapture::~TFrmCapture() = default;

void TFrmCapture::FormShow()
{
    ensureDefaultCaptions(m_session, *this, findChildren<QObject*>());
    TFrmBase::FormShow();
    // Reset on each showing, so a reused dialog does not report the previous showing's save.
    bSaved = false;
    // m_preview keeps a second showing from starting another preview.
    if (!m_preview && m_frames && m_frames->hasCamera()) {
        m_preview = m_frames->startPreview(m_videoLayout->parentWidget());
        m_videoLayout->addWidget(m_preview);
    }
}

void TFrmCapture::takePicture()
{
    if (!m_frames || !m_frames->hasCamera())
        return;
    // Image keeps the unscaled frame; only the label gets the copy scaled into 320 by 240 with its
    // aspect ratio kept.
    Image = m_frames->currentFrame();
    m_photo->setPixmap(QPixmap::fromImage(Image.scaled(PictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // Toggles rather than shows: a second take replaces Image but hides the panel, so saving then
    // needs a third take.
    m_photoPanel->setVisible(!m_photoPanel->isVisible());
}

void TFrmCapture::savePicture()
{
    if (!m_photoPanel->isVisible() || Image.isNull())
        return;
    bSaved = true;
    accept();
}

} // namespace kv::members
