// One row of a percent panel: a 350-pixel scale standing for 0..100 %, painted
// in the row's risk bands, with a marker at the current percentage.
#pragma once

#include <QWidget>

#include "owas/core/categories.h"

namespace owas_ui {

class PercentScale : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScaleWidth = 350;
    // The scale starts this far from the panel's left edge; marker positions
    // are given in the panel's coordinates (51 at 0 %, 398 at 100 %).
    static constexpr int kScaleOrigin = 51;
    static constexpr int kMarkerWidth = 3;

    PercentScale(const owas::RowBands& bands, QWidget* parent = nullptr);

    void set_marker_left(int panel_x);
    int marker_left() const { return marker_left_; }
    QSize sizeHint() const override { return {kScaleWidth, 18}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    owas::RowBands bands_;
    int marker_left_ = kScaleOrigin;
};

}  // namespace owas_ui
