/*
 * Each timer tick that finds the sensor's video event signalled takes one colour frame, copies it
 * into a new bitmap, shows that and hands the frame back to the stream.
 */
#include "views/form_rgb.h"

#include "platform/event.h"
#include "sensors/sensor_table.h"
#include "views/core/frame_bitmaps.h"

Tform_rgb::Tform_rgb(const sensors::Tdispositivo& principal, QWidget* parent)
    : views::CameraView(principal, QStringLiteral("RGB Map"),
                        QStringLiteral("Activate/Deactivate RGB Map visualization"), parent) {
    setObjectName(QStringLiteral("Tform_rgb"));
}

void Tform_rgb::Timer1Timer() {
    const sensors::Tdispositivo& record = principal();
    if (!record.device || !platform::is_signalled(record.FCamVideoEvent)) {
        frame_timer()->sleep_until({record.FCamVideoEvent});
        return;
    }
    // The zero timeout means this call does not wait for a frame; the event check above has
    // already found one signalled.
    record.device->NuiImageStreamGetNextFrame(record.FCamVideoStream, 0, &frame_color);
    if (frame_color.pFrameTexture && ancho_color > 0 && alto_color > 0) {
        QImage bitmap(ancho_color, alto_color, QImage::Format_RGB32);
        // QImage leaves new pixels uninitialised, so anything the copy does not write shows as
        // black.
        bitmap.fill(Qt::black);
        const HRESULT locked = views::CamVideoToBitmap(
            frame_color, {bitmap.bits(), bitmap.width(), bitmap.height(), static_cast<int>(bitmap.bytesPerLine())});
        if (locked < 0)
            report_lock_failure(locked);
        image()->set_picture(bitmap);
    }
    record.device->NuiImageStreamReleaseFrame(record.FCamVideoStream, &frame_color);
    // Cleared so that a fetch that fills in nothing cannot pass the texture check with the
    // released frame's pointer.
    frame_color.pFrameTexture = nullptr;
}
