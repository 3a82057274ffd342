/*
 * Supplies the program's camera as a FrameSource. The first video input is picked at construction.
 * startPreview routes that camera through a Qt capture session into a new video widget, whose sink
 * stores each arriving frame. currentFrame converts the last stored frame to an image on request.
 * Without a camera the preview is an empty widget and currentFrame stays null.
 */
#include "members/FrameSource.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

namespace kv::members {

namespace {

class CameraFrameSource : public FrameSource {
public:
    CameraFrameSource()
    {
        const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
        // With no video input, m_device stays a null device, and hasCamera reports false from then
        // on.
        if (!cameras.isEmpty())
            m_device = cameras.first();
    }

    bool hasCamera() const override { return !m_device.isNull(); }

    QWidget* startPreview(QWidget* parent) override
    {
        auto* view = new QVideoWidget(parent);
        if (!hasCamera())
            return view;
        // Each call creates a fresh QCamera, replacing and destroying any earlier one held here.
        m_camera = std::make_unique<QCamera>(m_device);
        m_capture.setCamera(m_camera.get());
        m_capture.setVideoOutput(view);
        // The connection's context object is the view, so it ends when the widget is destroyed.
        // The lambda only copies each frame; it converts nothing.
        QObject::connect(view->videoSink(), &QVideoSink::videoFrameChanged, view,
                         [this](const QVideoFrame& frame) { m_lastFrame = frame; });
        m_camera->start();
        return view;
    }

    // The conversion to an image happens only when a snapshot asks for it, not for every frame
    // shown.
    QImage currentFrame() const override { return m_lastFrame.isValid() ? m_lastFrame.toImage() : QImage(); }

private:
    QCameraDevice m_device;
    std::unique_ptr<QCamera> m_camera;
    QMediaCaptureSession m_capture;
    QVideoFrame m_lastFrame;
};

} // namespace

std::unique_ptr<FrameSource> systemCamera()
{
    return std::make_unique<CameraFrameSource>();
}

} // namespace kv::members
