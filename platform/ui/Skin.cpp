/*
 * Switches the application between a fixed palette on the Fusion style and the style and palette
 * the desktop provided. The desktop's look is captured once and reused for every later switch
 * back.
 */
#include "ui/Skin.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace kv {

namespace {

struct DesktopLook {
    QString style;
    QPalette palette;
};

// What the desktop gave the program before a skin replaced it, kept for switching back.
DesktopLook& desktopLook()
{
    // The look is captured on the first call, which applySkin makes before changing anything. So
    // the recorded look is the desktop's even when the first call turns the skin on.
    static DesktopLook look{QApplication::style()->name(), QApplication::palette()};
    return look;
}

QPalette skinPalette()
{
    // Roles not set here keep the colours of a default QPalette.
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0xe4, 0xec, 0xf5));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xf1, 0xf5, 0xfa));
    palette.setColor(QPalette::Button, QColor(0xd5, 0xe2, 0xf0));
    palette.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xb0));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::WindowText, QColor(0x1c, 0x2a, 0x3a));
    palette.setColor(QPalette::ButtonText, QColor(0x1c, 0x2a, 0x3a));
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::ToolTipBase, QColor(0xff, 0xfb, 0xe6));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    return palette;
}

} // namespace

void applySkin(QApplication& app, bool on)
{
    const DesktopLook& desktop = desktopLook();
    if (on) {
        app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        app.setPalette(skinPalette());
    } else {
        app.setStyle(QStyleFactory::create(desktop.style));
        app.setPalette(desktop.palette);
    }
}

} // namespace kv
