// Tform_rgb: the colour view. Copies each new 640 x 480 colour frame of the
// main sensor into its picture.
#pragma once

#include "nui/nui_api.h"
#include "views/camera_view.h"

class Tform_rgb : public views::CameraView {
    Q_OBJECT
public:
    explicit Tform_rgb(const sensors::Tdispositivo& principal, QWidget* parent = nullptr);

    void Timer1Timer() override;

    // Bitmap size, set by every detection that finds a sensor.
    int ancho_color = 640;
    int alto_color = 480;

private:
    NUI_IMAGE_FRAME frame_color{};
};
