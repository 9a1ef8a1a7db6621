/*
 * Runs the REBA evaluation on a timer and shows its results. Each tick checks the tracker,
 * advances the clock and calls reba::resultado, which calls back into a Writer as its steps
 * finish. The Writer puts texts into the labels of cells_ and scores into the line series and
 * bars. The constructor must build the panels before a tick can run, because they register those
 * labels and create the series. tiempo_reba_ grows on ticks with a tracked skeleton and supplies
 * the x value of the charted points.
 */
#include "reba/reba_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

#include "assessment/ui/bar_chart.h"
#include "assessment/ui/panel_parts.h"
#include "assessment/ui/switch_button.h"
#include "reba/core/evaluation_input.h"
#include "reba/ui/reba_panels.h"
#include "tracker/core/acquisition.h"

namespace {

using assessment_ui::qs;

// The role selectors match the "role" property given to the labels when they are made. This text
// is appended to panel_style(), so at equal specificity its rules win over the shared ones.
const char* kStyle = R"(
QWidget#reba_content { background: #eef1f5; }
QLabel { color: #16202a; }
QLabel[role="head"] { color: #5a6775; font-weight: 600; }
QLabel[role="cell"] { font-weight: 600; color: #16202a; background: #f3f6f9; border: 1px solid #d5dbe3;
                      border-radius: 3px; padding: 1px 4px; min-width: 30px; qproperty-alignment: AlignCenter; }
QLabel[role="total"] { font-weight: 700; color: #1a73e8; font-size: 13pt; min-width: 30px;
                       qproperty-alignment: AlignCenter; }
QLabel[role="warning"] { color: #ffffff; background: #d0021b; padding: 1px 4px; border-radius: 3px;
                        font-weight: 600; }
QLabel#neck_torsion_caption { color: #ffffff; }
QLabel#Label_risk { color: #ffffff; background: #000000; font-weight: 700; padding: 4px; }
QFrame[card="true"]:disabled QLabel { color: #4d5966; }
)";

}  // namespace

// The bars in order: label, colour, and the segment whose score sets it.
const std::array<Treba::BarSpec, 20> Treba::kBars = {{
    {"Trunk", 204, 255, 255, static_cast<int>(reba::Segment::Trunk)},
    {"Neck", 204, 255, 255, static_cast<int>(reba::Segment::Neck)},
    {"Legs", 204, 255, 255, static_cast<int>(reba::Segment::Legs)},
    {"A Group", 81, 255, 255, -1},
    {"L-U-Arm", 226, 181, 165, static_cast<int>(reba::Segment::LeftUpperArm)},
    {"L-L-Arm", 226, 181, 165, static_cast<int>(reba::Segment::LeftLowerArm)},
    {"L-Wrist", 226, 181, 165, -1},
    {"B Group L", 128, 64, 0, -1},
    {"R-U-Arm", 226, 181, 165, static_cast<int>(reba::Segment::RightUpperArm)},
    {"R-L-Arm", 226, 181, 165, static_cast<int>(reba::Segment::RightLowerArm)},
    {"R-Wrist", 226, 181, 165, -1},
    {"B Group R", 128, 64, 0, -1},
    {"L-Load", 192, 192, 192, -1},
    {"L-Grip", 192, 192, 192, -1},
    {"C. Punct.L", 240, 202, 166, -1},
    {"R-Load", 192, 192, 192, -1},
    {"R-Grip", 192, 192, 192, -1},
    {"C. Punct.R", 240, 202, 166, -1},
    {"L-REBA", 0, 0, 255, -1},
    {"R-REBA", 0, 0, 255, -1},
}};

// Writes each step's cells and hands each score to the charts.
class Treba::Writer : public reba::Sink {
public:
    explicit Writer(Treba& w) : w_(w) {}
    void step_done(reba::Step step, const reba::Puntuaciones& p) override {
        // The trunk is the first step, so the planes are sent once per evaluation, even when a
        // later step ends it early.
        if (step == reba::Step::Trunk)
            Q_EMIT w_.planes_placed(p.planes);
        // at() throws when no panel has registered the label. resultado catches that and ends the
        // evaluation, so every name cells_of returns needs a cell in the panels.
        for (const reba::Cell& c : reba::cells_of(step, p))
            w_.cells_.at(qs(c.label))->setText(QString::fromStdString(c.text));
    }
    // `grafica_segmento`: one point at the REBA clock, and the segment's bar.
    void grafica_segmento(reba::Segment segment, int score) override {
        const auto i = static_cast<std::size_t>(segment);
        const double x = w_.tiempo_reba_ / 1000.0;
        w_.series_[i]->append(x, score);
        // The axis doubles when a point passes its end: from 0..10, a point at 10.2 s gives 0..20.
        // max() covers a point beyond even the doubled range. Left and right arm share one axis,
        // so the first of the two to arrive widens it for both.
        if (x > w_.x_axes_[i]->max())
            w_.x_axes_[i]->setMax(std::max(x, 2 * w_.x_axes_[i]->max()));
        // Bars with segment -1 match nothing here, since Segment values start at 0.
        for (std::size_t b = 0; b < kBars.size(); ++b)
            if (kBars[b].segment == static_cast<int>(segment))
                w_.bars_->set_value(static_cast<int>(b), score);
    }

private:
    Treba& w_;
};

Treba::Treba(const tracker::Acquisition& acquisition, QWidget* parent)
    : QMdiSubWindow(parent), acquisition_(acquisition) {
    setObjectName(QStringLiteral("Treba"));
    setWindowTitle(QStringLiteral("REBA Postural Assessment"));
    setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Closing hides the window instead of destroying it, so the thresholds, clock and charts
    // survive until it is shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    // 200 ms equals the frequency box's initial 5 evaluations a second. The box got that value
    // before its signal was connected, so the interval has to be set here too.
    timer_->setInterval(200);
    connect(timer_, &QTimer::timeout, this, &Treba::Timer1Timer);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("reba_content"));
    content->setStyleSheet(assessment_ui::panel_style() + QString::fromLatin1(kStyle));
    auto* main = new QVBoxLayout(content);
    main->setContentsMargins(8, 8, 8, 8);
    main->setSpacing(8);
    toolbar_ = new reba_ui::Toolbar;
    connect(toolbar_->enable, &QAbstractButton::toggled, this, &Treba::switch_changed);
    connect(toolbar_->frequency, &QSpinBox::valueChanged, this, &Treba::SpinEdit1Change);
    connect(toolbar_->clear, &QPushButton::clicked, this, &Treba::clear_graphics);
    connect(toolbar_->thresholds, &QPushButton::clicked, this, &Treba::ButtonThresholdsClick);
    // clicked reports user action alone, unlike the toggled signal of the switch, which showEvent
    // relies on to react to setChecked.
    for (QCheckBox* box : toolbar_->plane_boxes)
        connect(box, &QCheckBox::clicked, this, &Treba::CheckBox1Click);
    main->addWidget(toolbar_);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(8);
    auto* segments = new reba_ui::SegmentPanels(cells_);
    series_ = segments->series;
    x_axes_ = segments->x_axes;
    columns->addWidget(segments, 1);
    QVector<assessment_ui::BarChart::Bar> bars;
    // The bars are added in kBars order, so an index into kBars is also the bar's index in
    // set_value.
    for (const BarSpec& b : kBars)
        bars.push_back({QString::fromLatin1(b.label), 0, QColor(b.r, b.g, b.b)});
    auto* summary = new reba_ui::Summary(cells_, bars);
    bars_ = summary->bar_chart;
    columns->addWidget(summary, 0);
    main->addLayout(columns, 1);
    setWidget(content);

    panel_ = new reba_ui::ThresholdsPanel;
    for (QSpinBox* edit : panel_->edits)
        connect(edit, &QSpinBox::valueChanged, this, &Treba::read_thresholds);
    // The panel is a child of the content but in no layout, so it floats over the other widgets
    // where ButtonThresholdsClick puts it.
    panel_->setParent(content);
    panel_->hide();
    read_thresholds();
    resize(1560, 860);
}

Treba::~Treba() = default;

// --- Controls --------------------------------------------------------------

void Treba::read_thresholds() {
    // The edits and the specs share one index. A change of one edit rereads them all, and the next
    // tick uses the new values.
    for (std::size_t i = 0; i < reba::kThresholdSpecs.size(); ++i)
        thresholds_.*reba::kThresholdSpecs[i].field = panel_->edits[i]->value();
}

// Both directions reset the clock and empty the charts, so a new run is drawn from the left edge.
void Treba::switch_changed(bool on) {
    tiempo_reba_ = 0;
    if (on)
        timer_->start();
    else
        timer_->stop();
    clear_graphics();
}

void Treba::clear_graphics() {
    for (QLineSeries* s : series_)
        s->clear();
    for (QValueAxis* a : x_axes_)
        a->setRange(0, 10);
}

void Treba::SpinEdit1Change() { timer_->setInterval(reba::evaluation_interval_ms(toolbar_->frequency->value())); }

void Treba::CheckBox1Click() {
    Q_EMIT plane_visibility_changed(assessment_ui::plane_visibility(toolbar_->plane_boxes));
}

void Treba::set_camera_pictures(const QImage& rgb, const QImage& depth) {
    assessment_ui::show_picture(toolbar_->rgb_thumbnail, rgb);
    assessment_ui::show_picture(toolbar_->depth_thumbnail, depth);
}

void Treba::ButtonThresholdsClick() {
    // mapTo needs an ancestor of the button, which holds because the panel's parent is the content
    // widget around the toolbar.
    const QPoint bottom_left =
        toolbar_->thresholds->mapTo(panel_->parentWidget(), QPoint(0, toolbar_->thresholds->height()));
    panel_->adjustSize();
    panel_->move(bottom_left.x() + 2, bottom_left.y());
    panel_->show();
    panel_->raise();
}

void Treba::showEvent(QShowEvent* event) {
    QMdiSubWindow::showEvent(event);
    // Spontaneous events come from the window system, such as a restore, and leave the timer alone
    // here and in hideEvent.
    if (event->spontaneous())
        return;
    // A close hides the content widget along with the window; show it again.
    if (widget())
        widget()->show();
    // Switching On from here is a switch change: the clock restarts.
    toolbar_->enable->setChecked(true);
    // When the switch was already on, setChecked emits nothing, so the timer that hideEvent
    // stopped is started here and the clock carries on from its old value.
    timer_->start();
}

void Treba::hideEvent(QHideEvent* event) {
    QMdiSubWindow::hideEvent(event);
    if (!event->spontaneous())
        timer_->stop();
}

void Treba::place_below(const QWidget* depth_view) {
    if (depth_view)
        move(3, depth_view->y() + depth_view->height() + 3);
}

// --- The evaluation tick ---------------------------------------------------

void Treba::Timer1Timer() {
    // Emitted before the tracking check, so listeners are told of the tick even when no evaluation
    // follows.
    Q_EMIT evaluation_starting();
    switch (acquisition_.tracking()) {
    case tracker::Tracking::NotTracked:
        // Returning here leaves the clock, cells and charts as the last evaluation set them.
        toolbar_->status->setText(QStringLiteral("Not evaluating: no skeleton is tracked."));
        return;
    case tracker::Tracking::Stale:
        toolbar_->status->setText(QStringLiteral("Not evaluating: no new skeleton frame for over half a second."));
        return;
    case tracker::Tracking::Tracked: break;
    }
    toolbar_->status->setText(QStringLiteral("Evaluating."));
    // Adds the nominal interval, not measured time: at 200 ms the first point after a reset lies
    // at 0.2 s and the fifth at 1.0 s.
    tiempo_reba_ += timer_->interval();

    Writer writer(*this);
    reba::resultado(reba::evaluation_input(acquisition_, thresholds_), puntuaciones_, &writer);
}
