// Small builders of the tracker window's controls, shared by its sources.
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QPalette>
#include <QSpinBox>
#include <QString>
#include <QWidget>

namespace tracker_widgets {

// Colours the window and its panels share.
inline const QColor kTopBar(70, 70, 70);
inline const QColor kButtonFace(240, 240, 240);
inline const QColor kRed(255, 0, 0);

// Changes two roles in a copy of the widget's palette, so its other colours stay. Auto-fill is
// needed because a plain child widget does not paint its Window colour by itself.
inline void set_colours(QWidget* w, const QColor& window, const QColor& text) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// The box has no parent yet; the layout or widget that receives it takes ownership.
inline QCheckBox* make_check(const QString& name, const QString& caption, bool checked, const QString& hint = {}) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(name);
    box->setChecked(checked);
    if (!hint.isEmpty())
        box->setToolTip(hint);
    return box;
}

inline QSpinBox* make_spin(const QString& name, int minimum, int maximum, int value) {
    auto* spin = new QSpinBox;
    spin->setObjectName(name);
    // The range has to come first: a new spin box accepts 0 to 99, so a value of 150 would be cut
    // to 99.
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    spin->setAlignment(Qt::AlignRight);
    spin->setMinimumWidth(64);
    return spin;
}

}  // namespace tracker_widgets
