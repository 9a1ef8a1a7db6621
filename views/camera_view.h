// What the colour and depth views share: a child window of the main window's
// scroll box with a 25-pixel bar holding the On/Off switch, a picture shown
// stretched in proportion and centred, and a 1 ms frame timer that polls the
// main-sensor record without waiting, sleeping between frames.
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QMdiSubWindow>

#include "ui/frame_poll.h"
#include "ui/on_off_switch.h"

class QHBoxLayout;
namespace sensors {
struct Tdispositivo;
}

namespace views {

// The image control: paints its picture scaled in proportion and centred,
// and reports mouse buttons in its own pixel coordinates.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);
    const QImage& picture() const { return picture_; }
    void set_picture(const QImage& picture);
    // The picture's pixel under a point of this control, through the scaling
    // and centring it is painted with; (-1, -1) beside the picture.
    QPoint picture_pixel(QPoint position, QSize picture_size) const;

Q_SIGNALS:
    void pressed(Qt::MouseButton button, QPoint position);
    void released(Qt::MouseButton button, QPoint position);

public:
    // How often a new picture was scaled for the screen.
    long scalings() const { return scalings_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage picture_;
    // The picture as painted: scaled once per picture and size, so that a
    // repaint without a new frame only copies it.
    QImage scaled_;
    long scalings_ = 0;
};

class CameraView : public QMdiSubWindow {
    Q_OBJECT
public:
    // principal is the main-sensor record; it outlives the view.
    CameraView(const sensors::Tdispositivo& principal, const QString& caption, const QString& switch_hint,
               QWidget* parent = nullptr);

    ui::FramePoll* frame_timer() const { return frame_timer_; }
    QAbstractButton* view_switch() const { return switch_; }
    PictureBox* image() const { return image_; }
    // The picture shown now (null before the first frame).
    const QImage& picture() const;

public Q_SLOTS:
    // One poll of the frame event; the frame timer runs it.
    virtual void Timer1Timer() = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    const sensors::Tdispositivo& principal() const { return principal_; }
    QHBoxLayout* bar_layout() const { return bar_layout_; }
    // The lock's result code plus one, as the failure message shows it.
    void report_lock_failure(long result);

private:
    const sensors::Tdispositivo& principal_;
    ui::FramePoll* frame_timer_ = nullptr;
    ui::OnOffSwitch* switch_ = nullptr;
    PictureBox* image_ = nullptr;
    QHBoxLayout* bar_layout_ = nullptr;
};

}  // namespace views
