// Pieces both assessment windows build their panels from: labels with a
// style role, buttons and spin boxes with a hint, white titled panels, the
// floating thresholds panel, the camera thumbnails and the four plane boxes.
#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <string_view>

#include "geometry/body_geometry.h"
#include "platform/colour.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QImage;
class QLabel;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace assessment_ui {

QString qs(std::string_view utf8);
QColor qcolour(platform::Rgb8 c);

// The style sheet of what these parts build (cards, the thresholds frame,
// titles, captions, thumbnails); a window adds its own rules after it.
QString panel_style();

QLabel* make_label(const QString& name, const QString& text, const char* role = nullptr);
QPushButton* make_button(const QString& name, const QString& text, const QString& hint);
QSpinBox* make_spin(const QString& name, int min, int max, int value, const QString& hint);
// A white panel with a title; body receives its layout.
QFrame* card(const QString& name, const QString& title, QVBoxLayout*& body);
// The same on an existing frame (a panel class that is itself the card).
QVBoxLayout* make_card(QFrame* frame, const QString& name, const QString& title);

// The thresholds panel's frame ("Panel1") with its "Thresholds" title; the
// caller adds the group boxes, then add_close_button the Ok that hides it.
QVBoxLayout* make_thresholds_frame(QFrame* frame, const QString& title_name);
void add_close_button(QFrame* frame, QVBoxLayout* layout);

// A 140 x 105 stretched picture with its caption under it, added to row.
QLabel* add_thumbnail(QHBoxLayout* row, const QString& name, const QString& caption);
void show_picture(QLabel* thumbnail, const QImage& picture);

// "Sagital Plane", "Frontal Plane", "Trunk Plane", "Trunk Sagital" as
// CheckBox1..CheckBox4, laid out in `columns` columns.
QGroupBox* plane_boxes(const QString& title, int columns, std::array<QCheckBox*, 4>& boxes);
geometry::PlaneVisibility plane_visibility(const std::array<QCheckBox*, 4>& boxes);

}  // namespace assessment_ui
