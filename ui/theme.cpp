/*
 * Builds a dark grey palette and sets it for the whole application. Colours are first set for all
 * states, then overridden for disabled controls, so the order of the two parts matters.
 */
#include "ui/theme.h"

#include <QApplication>

namespace ui {

QPalette dark_palette() {
    const QColor window(92, 92, 92);
    const QColor base(48, 48, 48);
    const QColor button(72, 72, 72);
    const QColor text(240, 240, 240);
    const QColor dimmed(185, 185, 185);
    // Derives a full palette from two colours, so roles not set below still get a fitting shade.
    QPalette p(button, window);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(60, 60, 60));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, dimmed);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(255, 90, 90));
    p.setColor(QPalette::Light, QColor(120, 120, 120));
    p.setColor(QPalette::Midlight, QColor(100, 100, 100));
    p.setColor(QPalette::Mid, QColor(64, 64, 64));
    p.setColor(QPalette::Dark, QColor(40, 40, 40));
    p.setColor(QPalette::Shadow, QColor(20, 20, 20));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(120, 190, 255));
    p.setColor(QPalette::LinkVisited, QColor(190, 150, 255));
    p.setColor(QPalette::ToolTipBase, QColor(40, 40, 40));
    p.setColor(QPalette::ToolTipText, text);
    // Setting a role without a group covers the disabled state too, so these must follow: disabled
    // text drops from 240 to 185.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dimmed);
    p.setColor(QPalette::Disabled, QPalette::Base, QColor(64, 64, 64));
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(80, 80, 80));
    // A disabled slider's groove and a disabled selection are grey, not the active blue.
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(112, 112, 112));
    return p;
}

// Does nothing until the application object exists, so call it after that is constructed.
void use_dark_theme() {
    if (QCoreApplication::instance())
        QApplication::setPalette(dark_palette());
}

}  // namespace ui
