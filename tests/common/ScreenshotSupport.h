#pragma once
// Pictures of windows for docs/screenshots, as the program shows them: offscreen windows have no
// frame, so the title is drawn as a bar above the window. With KV_SCREENSHOT_DIR set, save()
// writes the picture there.
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSet>

#include <gtest/gtest.h>

namespace kv::test {

// True when the picture holds more than a few colours, so that it shows more than an empty frame.
inline bool showsSomething(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    }
    return colours.size() > 20;
}

// Names the process as a program does while it lives, so that the titles in the pictures name the
// program and not the test binary.
class ProgramName {
public:
    explicit ProgramName(const QString& name) { QCoreApplication::setApplicationName(name); }
    ~ProgramName() { QCoreApplication::setApplicationName(m_testProgramName); }
    ProgramName(const ProgramName&) = delete;
    ProgramName& operator=(const ProgramName&) = delete;

private:
    const QString m_testProgramName = QCoreApplication::applicationName();
};

// KVDesk's name in its main window's title.
inline const QString DeskProgramName = QStringLiteral("Client System");

inline QImage withTitleBar(const QImage& window, const QString& title)
{
    constexpr int BarHeight = 28;
    QImage framed(window.width() + 2, window.height() + BarHeight + 1, QImage::Format_RGB32);
    framed.fill(QColor(0x3a, 0x5f, 0x8f));
    QPainter painter(&framed);
    painter.drawImage(1, BarHeight, window);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRect bar(10, 0, framed.width() - 20, BarHeight);
    painter.drawText(bar, Qt::AlignVCenter | Qt::AlignLeft, painter.fontMetrics().elidedText(title, Qt::ElideRight, bar.width()));
    return framed;
}

inline void save(const QImage& image, const char* name)
{
    const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    ASSERT_TRUE(image.save(QDir(folder).filePath(QString::fromLatin1(name)), "PNG"));
}

} // namespace kv::test
