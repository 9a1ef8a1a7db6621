#include "views/form_depth.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QTimer>

#include "platform/event.h"
#include "sensors/sensor_table.h"

namespace {

QLabel* bar_line(const QString& name) {
    auto* label = new QLabel(QStringLiteral("-"));
    label->setObjectName(name);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(p);
    QFont small = label->font();
    small.setPixelSize(9);
    label->setFont(small);
    // Opaque, so that repainting it at once paints it alone and not the bar
    // under it (the bar's colour comes through the palette).
    label->setAutoFillBackground(true);
    return label;
}

// The frame and range lines stacked, placed by hand rather than by a layout:
// a new text then changes no size hint the window has to lay out again, and
// each frame costs only the repaint of the two lines.
class BarLines : public QWidget {
public:
    BarLines(QLabel* top, QLabel* bottom) : top_(top), bottom_(bottom) {
        top->setParent(this);
        bottom->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return {0, top_->sizeHint().height() + bottom_->sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int half = height() / 2;
        top_->setGeometry(0, 0, width(), half);
        bottom_->setGeometry(0, half, width(), height() - half);
    }

private:
    QLabel* top_;
    QLabel* bottom_;
};

// Keeps the capture label across the bottom of the image, its text wrapped.
class BottomAnchor : public QObject {
public:
    // The label is the parent, so the filter is deleted with it and needs no other owner.
    BottomAnchor(QWidget* image, QLabel* label) : QObject(label), label_(label) { image->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            auto* image = static_cast<QWidget*>(watched);
            const int width = image->width();
            // The wrapped text grows taller as the image narrows, so the height is worked out anew
            // from each width.
            const int height = label_->heightForWidth(width);
            label_->setGeometry(0, image->height() - height, width, height);
        }
        // The event is only observed; the image still has to handle it.
        return false;
    }

private:
    QLabel* label_;
};

}  // namespace

Tform_depth::Tform_depth(sensors::Tdispositivo& principal, QWidget* parent)
    : views::CameraView(principal, QStringLiteral("Depth Map"),
                        QStringLiteral("Activate/Deactivate Depth Map visualization"), parent),
      principal_record_(principal) {
    setObjectName(QStringLiteral("Tform_depth"));
    // The two lines stacked in small type, so that both fit the 25-pixel bar
    // of a narrow window.
    frame_line_ = bar_line(QStringLiteral("label_frame"));
    range_line_ = bar_line(QStringLiteral("label_range"));
    bar_layout()->insertWidget(1, new BarLines(frame_line_, range_line_), 1);
    // The lines take the whole bar beside the switch: they ask for no width of their own.
    bar_layout()->setStretch(bar_layout()->count() - 1, 0);
    bar_layout()->setSpacing(8);
    bar_layout()->setContentsMargins(4, 1, 4, 1);

    capture_label_ = new QLabel(
        QStringLiteral("CAPTURE MODE: Mouse left click to capture - Mouse right clic to disable capture mode"),
        image());
    capture_label_->setObjectName(QStringLiteral("label_capture"));
    capture_label_->setWordWrap(true);
    QFont bold = capture_label_->font();
    bold.setBold(true);
    capture_label_->setFont(bold);
    // Yellow on a dark band reads on every depth colour, cyan included.
    capture_label_->setStyleSheet(
        QStringLiteral("color: rgb(255, 255, 0); background-color: rgba(0, 0, 0, 170); padding: 2px;"));
    capture_label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    new BottomAnchor(image(), capture_label_);

    connect(image(), &views::PictureBox::pressed, this, &Tform_depth::image_pressed);
    connect(image(), &views::PictureBox::released, this, &Tform_depth::image_released);
}

// Stops the polling while the labels and the Timer1Timer override still exist; in the base class
// that method is pure virtual.
Tform_depth::~Tform_depth() { frame_timer()->stop(); }

// Asks relative to the image, so the answer does not change when the whole window is hidden.
bool Tform_depth::capture_mode() const { return capture_label_->isVisibleTo(image()); }

void Tform_depth::Timer1Timer() {
    sensors::Tdispositivo& record = principal_record_;
    if (!record.device || !platform::is_signalled(record.FDepthEvents)) {
        frame_timer()->sleep_until({record.FDepthEvents});
        return;
    }
    record.device->NuiImageStreamGetNextFrame(record.FDepthStream, 0, &record.FPDepthFrame);
    const NUI_IMAGE_FRAME& frame = record.FPDepthFrame;
    if (frame.pFrameTexture) {
        if (capturar) {
            capture_from(frame);
            capturar = false;
        }
        QImage bitmap(views::kFrameWidth, views::kFrameHeight, QImage::Format_RGB32);
        bitmap.fill(Qt::black);
        const views::DepthResult result = views::DepthToBitmap(
            frame, {bitmap.bits(), bitmap.width(), bitmap.height(), static_cast<int>(bitmap.bytesPerLine())}, colours_);
        if (result.lock < 0) {
            report_lock_failure(result.lock);
        } else {
            range_line_->setText(QString::fromStdString(views::range_line(result.range)));
            range_line_->repaint();
        }
        image()->set_picture(bitmap);
        frame_line_->setText(QString::fromStdString(views::frame_line(frame.dwFrameNumber)));
        frame_line_->repaint();
    }
    record.device->NuiImageStreamReleaseFrame(record.FDepthStream, &record.FPDepthFrame);
    record.FPDepthFrame.pFrameTexture = nullptr;
}

void Tform_depth::capture_from(const NUI_IMAGE_FRAME& frame) {
    if (const auto p = views::capturar_punto(frame, punto_x, punto_y))
        Q_EMIT point_captured(p->x, p->y, p->z);
}

void Tform_depth::image_pressed(Qt::MouseButton button, QPoint) {
    if (button == Qt::RightButton)
        capture_label_->hide();
}

void Tform_depth::image_released(Qt::MouseButton button, QPoint position) {
    if (button == Qt::RightButton) {
        // A right release cancels a click still waiting for its frame and turns the mode on.
        capturar = false;
        capture_label_->show();
        return;
    }
    if (button != Qt::LeftButton || !capture_mode())
        return;
    // The frame pixel under the pointer, through the picture's stretching: the
    // point is the one the user sees. A click beside the picture takes nothing
    // and keeps the mode.
    const QPoint pixel = image()->picture_pixel(position, {views::kFrameWidth, views::kFrameHeight});
    if (!views::inside_frame(pixel.x(), pixel.y()))
        return;
    punto_x = pixel.x();
    punto_y = pixel.y();
    capturar = true;
    // Hiding the label ends the mode, so each left click that hits the picture takes one point.
    capture_label_->hide();
}
