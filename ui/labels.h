// A label with an object name, by which tests and the configuration find
// controls, and an optional tool tip.
#pragma once

#include <QString>

class QLabel;

namespace ui {

QLabel* make_label(const QString& object_name, const QString& text, const QString& hint = {});

}  // namespace ui
