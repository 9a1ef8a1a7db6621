/*
 * Shows frames as a scaled picture in a child window whose switch starts and stops the polling. A
 * derived view's Timer1Timer hands each new frame to set_picture, which drops the cached scaled
 * copy and repaints at once; paintEvent then builds the copy again. Painting and mouse mapping
 * share fitted_rect, so a click resolves to the pixel drawn under it. Showing the view, closing
 * it, its switch and a lock failure message all act on the same frame timer.
 */
#include "views/camera_view.h"

#include <algorithm>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/dialog_service.h"
#include "views/core/frame_bitmaps.h"

namespace views {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    // Promises Qt that paintEvent covers every pixel, so no background is erased first; the black
    // fill there keeps that promise.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(1, 1);
}

void PictureBox::set_picture(const QImage& picture) {
    picture_ = picture;
    // paintEvent compares sizes alone, so without this a new picture of the same size would leave
    // the old one on screen.
    scaled_ = QImage();
    repaint();
}

namespace {

// Where a picture of this size is painted: scaled in proportion and centred.
QRect fitted_rect(QSize picture, QSize box) {
    // A 640 x 480 picture in a 336 x 278 box becomes 336 x 252, with its top left corner at (0,
    // 13).
    const QSize fitted = picture.scaled(box, Qt::KeepAspectRatio);
    return {QPoint((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2), fitted};
}

// Smooth either way; a shrink (the usual case: a 640 x 480 frame in a small
// window) on this thread, where Qt's smooth scaling would wake a pool of
// threads for every frame.
QImage scaled_for_screen(const QImage& picture, QSize size) {
    // shrink_picture takes 4-byte pixels and a target no larger than the source; enlargements and
    // other formats go to Qt.
    if (size.width() > picture.width() || size.height() > picture.height() || picture.format() != QImage::Format_RGB32)
        return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out(size, QImage::Format_RGB32);
    views::shrink_picture(picture.constBits(), picture.width(), picture.height(),
                          static_cast<int>(picture.bytesPerLine()),
                          {out.bits(), out.width(), out.height(), static_cast<int>(out.bytesPerLine())});
    return out;
}

}  // namespace

QPoint PictureBox::picture_pixel(QPoint position, QSize picture_size) const {
    const QRect target = fitted_rect(picture_size, size());
    if (target.isEmpty() || !target.contains(position))
        return {-1, -1};
    // Undoes the offset, then the scale: with the picture at (0, 13) and 336 x 252 in size, the
    // point (168, 139) gives column 168 * 640 / 336 = 320 and row 126 * 480 / 252 = 240.
    const int x = (position.x() - target.x()) * picture_size.width() / target.width();
    const int y = (position.y() - target.y()) * picture_size.height() / target.height();
    return {std::min(x, picture_size.width() - 1), std::min(y, picture_size.height() - 1)};
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (picture_.isNull())
        return;
    const QRect target = fitted_rect(picture_.size(), size());
    if (target.isEmpty())
        return;
    // True after set_picture, which leaves a null copy, and after a resize that changes the fitted
    // size.
    if (scaled_.size() != target.size()) {
        scaled_ = scaled_for_screen(picture_, target.size());
        ++scalings_;
    }
    p.drawImage(target.topLeft(), scaled_);
}

void PictureBox::mousePressEvent(QMouseEvent* event) { Q_EMIT pressed(event->button(), event->position().toPoint()); }

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    Q_EMIT released(event->button(), event->position().toPoint());
}

CameraView::CameraView(const sensors::Tdispositivo& principal, const QString& caption, const QString& switch_hint,
                       QWidget* parent)
    : QMdiSubWindow(parent), principal_(principal), frame_timer_(new ui::FramePoll(QStringLiteral("Timer1"), 1, this)) {
    setWindowTitle(caption);
    setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setMinimumSize(200, 100);
    setMaximumSize(656, 559);

    connect(frame_timer_, &ui::FramePoll::timeout, this, &CameraView::Timer1Timer);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("content"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("bar"));
    bar->setFixedHeight(25);
    bar->setAutoFillBackground(true);
    QPalette bar_palette = bar->palette();
    bar_palette.setColor(QPalette::Window, QColor(70, 70, 70));
    bar_palette.setColor(QPalette::WindowText, Qt::white);
    bar->setPalette(bar_palette);
    bar_layout_ = new QHBoxLayout(bar);
    bar_layout_->setContentsMargins(4, 3, 4, 3);
    switch_ = new ui::OnOffSwitch;
    switch_->setObjectName(QStringLiteral("switch_view"));
    switch_->setToolTip(switch_hint);
    bar_layout_->addWidget(switch_);
    bar_layout_->addStretch(1);
    layout->addWidget(bar);

    image_ = new PictureBox;
    image_->setObjectName(QStringLiteral("image"));
    layout->addWidget(image_, 1);
    setWidget(content);

    // Connected before the switch is first turned on, since showEvent relies on this handler to
    // start the timer.
    connect(switch_, &QAbstractButton::toggled, this, [this](bool on) {
        if (on)
            frame_timer_->start();
        else
            frame_timer_->stop();
    });
    resize(336, 303);
}

const QImage& CameraView::picture() const { return image_->picture(); }

void CameraView::showEvent(QShowEvent* event) {
    QMdiSubWindow::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised main window,
    // and leave the timer as it is.
    if (event->spontaneous())
        return;
    // The content widget may have been hidden by an earlier close.
    if (widget())
        widget()->show();
    frame_timer_->stop();
    // An already checked switch emits no toggled signal, so the timer is started directly;
    // otherwise setChecked starts it through the signal.
    if (switch_->isChecked())
        frame_timer_->start();
    else
        switch_->setChecked(true);
}

void CameraView::closeEvent(QCloseEvent* event) {
    // The switch keeps its state, so the next showEvent finds it on and restarts the polling.
    frame_timer_->stop();
    QMdiSubWindow::closeEvent(event);
}

void CameraView::report_lock_failure(long result) {
    // The timer waits while the message is up, or every tick would stack another.
    const bool running = frame_timer_->isActive();
    frame_timer_->stop();
    ui::DialogService::error(this, QString::number(result + 1));
    // The view may have been switched off or hidden while the message was up, so the earlier state
    // alone does not justify a restart.
    if (running && switch_->isChecked() && isVisible())
        frame_timer_->start();
}

}  // namespace views
