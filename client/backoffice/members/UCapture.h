#pragma once
// The webcam snapshot of a member photo: the camera's running picture, "摄像拍照" takes the
// current frame into the photo panel (a second press takes a new one and hides the panel), and
// "确定保存" keeps the photo while the panel shows it. Without a camera both stay disabled.
#include "members/FrameSource.h"

#include "framework/widgets/UFrmBase.h"

#include <QImage>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kv {

class TCanYinPublic;

namespace members {

class TFrmCapture : public TFrmBase {
    Q_OBJECT
public:
    TFrmCapture(TCanYinPublic& session, std::unique_ptr<FrameSource> frames, QWidget* parent = nullptr);
    ~TFrmCapture() override;

    bool bSaved = false;
    QImage Image;

    QWidget* photoPanel() const { return m_photoPanel; }

    void takePicture();
    void savePicture();

protected:
    void FormShow() override;

private:
    TCanYinPublic& m_session;
    std::unique_ptr<FrameSource> m_frames;
    QVBoxLayout* m_videoLayout = nullptr;
    QWidget* m_preview = nullptr;
    QWidget* m_photoPanel = nullptr;
    QLabel* m_photo = nullptr;
    QPushButton* m_take = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace members
} // namespace kv
