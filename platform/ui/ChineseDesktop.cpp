/*
 * Gives the application its Chinese presentation: the Chinese locale as the default, Qt's Chinese
 * translation loaded once per process, and a program icon drawn in code at several sizes and
 * cached. Two window helpers replace a dialog's frame flags and widen a window to fit its title.
 */
#include "ui/ChineseDesktop.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QPainter>
#include <QPainterPath>
#include <QTranslator>
#include <QWidget>

namespace kv {

namespace {

// Room in a frame's title bar beside the text: the icon, the close button and the margins.
constexpr int TitleBarAllowance = 120;

QPixmap drawIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 0, size);
    background.setColorAt(0, QColor(0x2b, 0x8a, 0xa8));
    background.setColorAt(1, QColor(0x17, 0x55, 0x6e));
    QPainterPath frame;
    frame.addRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size * 0.2, size * 0.2);
    painter.fillPath(frame, background);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(qMax(6, int(size * 0.46)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("KV"));
    return pixmap;
}

} // namespace

QLocale chineseLocale()
{
    return QLocale(QLocale::Chinese, QLocale::China);
}

bool installChineseDesktop(QApplication& app)
{
    QLocale::setDefault(chineseLocale());
    app.setWindowIcon(programIcon());
    // The locale and icon are applied on every call, but the translator is installed at most once.
    // A failed load is deleted without being remembered, so a later call tries again.
    static QTranslator* translator = nullptr;
    if (translator)
        return true;
    auto* loaded = new QTranslator(&app);
    if (!loaded->load(chineseLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete loaded;
        return false;
    }
    app.installTranslator(loaded);
    translator = loaded;
    return true;
}

QIcon programIcon()
{
    static const QIcon icon = [] {
        QIcon drawn;
        for (const int size : {16, 24, 32, 48, 64})
            drawn.addPixmap(drawIcon(size));
        return drawn;
    }();
    return icon;
}

void useDialogFrame(QWidget& dialog)
{
    // setWindowFlags replaces every flag, and CustomizeWindowHint drops the frame's default
    // buttons, so only the hints listed here remain. Call it before the dialog is shown, because
    // changing flags hides a visible widget.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint);
}

void fitTitle(QWidget& window)
{
    // The title is measured in the window's own font. A title 200 px wide needs 320 px, so a
    // 300-px window widens to 320; a wider window is never narrowed.
    const int needed = window.fontMetrics().horizontalAdvance(window.windowTitle()) + TitleBarAllowance;
    if (window.width() < needed)
        window.resize(needed, window.height());
}

} // namespace kv
