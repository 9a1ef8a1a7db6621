// The posture pictograms of the segment panels: stick figures for the trunk
// (T1..T4), arms (A1..A3) and legs (L1..L7) positions, with the assessed
// segment drawn in the accent colour.
#pragma once

#include <QWidget>

namespace assessment_ui {

class PostureFigure : public QWidget {
    Q_OBJECT
public:
    // name is the picture's name, "T1".."T4", "A1".."A3" or "L1".."L7".
    explicit PostureFigure(const QString& name, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {96, 124}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace assessment_ui
