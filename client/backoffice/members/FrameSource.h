#pragma once
// Where the webcam dialog gets its pictures: the preview it shows while the camera runs and the
// frame a snapshot takes. The system's first camera serves the program; tests give a picture of
// their own.
#include <QImage>

#include <memory>

class QWidget;

namespace kv::members {

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Whether there is a camera at all.
    virtual bool hasCamera() const = 0;
    // Starts the camera and gives the widget that shows its running picture (owned by parent).
    virtual QWidget* startPreview(QWidget* parent) = 0;
    // The picture the camera shows now; null before the first frame.
    virtual QImage currentFrame() const = 0;
};

// The first video input of the system, through Qt Multimedia.
std::unique_ptr<FrameSource> systemCamera();

} // namespace kv::members
