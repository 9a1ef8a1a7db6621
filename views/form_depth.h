// Tform_depth: the depth view. Colours each new depth frame of the main
// sensor by the frame's range, shows the frame number and the range, and in
// capture mode turns a clicked pixel into a 3D point for the tracker's scene.
#pragma once

#include "views/camera_view.h"
#include "views/core/frame_bitmaps.h"

class QLabel;

class Tform_depth : public views::CameraView {
    Q_OBJECT
public:
    explicit Tform_depth(sensors::Tdispositivo& principal, QWidget* parent = nullptr);
    ~Tform_depth() override;

    void Timer1Timer() override;

    // A capture is pending for the next frame.
    bool capturar = false;
    int punto_x = 0;
    int punto_y = 0;

    bool capture_mode() const;

Q_SIGNALS:
    // A picked pixel's position in the sensor's skeleton space, metres.
    void point_captured(float x, float y, float z);

private:
    void image_pressed(Qt::MouseButton button, QPoint position);
    void image_released(Qt::MouseButton button, QPoint position);
    void capture_from(const NUI_IMAGE_FRAME& frame);

    sensors::Tdispositivo& principal_record_;
    QLabel* frame_line_ = nullptr;
    QLabel* range_line_ = nullptr;
    QLabel* capture_label_ = nullptr;
    views::DepthColours colours_;
};
