#include "reba/reba_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineSeries>
#include <QMdiArea>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <string_view>

#include "assessment/ui/bar_chart.h"
#include "assessment/ui/panel_parts.h"
#include "assessment/ui/round_gauge.h"
#include "assessment/ui/switch_button.h"
#include "reba/core/evaluation_input.h"
#include "reba/ui/reba_panels.h"
#include "tracker/core/acquisition.h"
#include "ui/theme.h"

namespace {

using assessment_ui::qs;

const char* kStyle = R"(
QWidget#reba_content { background: #5c5c5c; }
QLabel { color: #f0f0f0; }
QLabel[role="head"] { color: #cdcdcd; font-weight: 600; }
QLabel[role="cell"] { font-weight: 600; color: #f0f0f0; background: #2c2c2c; border: 1px solid #6e6e6e;
                      border-radius: 3px; padding: 1px 4px; min-width: 30px; qproperty-alignment: AlignCenter; }
QLabel[role="total"] { font-weight: 700; color: #82c3ff; font-size: 13pt; min-width: 30px;
                       qproperty-alignment: AlignCenter; }
QLabel[role="warning"] { color: #ffffff; background: #b00018; padding: 1px 4px; border-radius: 3px;
                        font-weight: 600; }
QLabel#neck_torsion_caption { color: #ffffff; }
QLabel#Label_risk { color: #ffffff; background: #000000; font-weight: 700; padding: 4px; }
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
    void step_done(reba::Step step, const reba::SegmentScores& p) override {
        if (step == reba::Step::Trunk)
            Q_EMIT w_.planes_placed(p.planes);
        for (const reba::Cell& c : reba::cells_of(step, p))
            w_.cells_.at(qs(c.label))->setText(QString::fromStdString(c.text));
    }
    // `grafica_segmento`: one point at the REBA clock, and the segment's bar.
    void grafica_segmento(reba::Segment segment, int score) override {
        const auto i = static_cast<std::size_t>(segment);
        const double x = w_.tiempo_reba_ / 1000.0;
        w_.series_[i]->append(x, score);
        if (x > w_.x_axes_[i]->max())
            w_.x_axes_[i]->setMax(std::max(x, 2 * w_.x_axes_[i]->max()));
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
    setAttribute(Qt::WA_DeleteOnClose, false);

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setInterval(200);
    connect(timer_, &QTimer::timeout, this, &Treba::Timer1Timer);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("reba_content"));
    setPalette(ui::dark_palette());
    content->setStyleSheet(assessment_ui::panel_style() + QString::fromLatin1(kStyle));
    auto* main = new QVBoxLayout(content);
    main->setContentsMargins(8, 8, 8, 8);
    main->setSpacing(8);
    toolbar_ = new reba_ui::Toolbar;
    connect(toolbar_->enable, &QAbstractButton::toggled, this, &Treba::switch_changed);
    connect(toolbar_->frequency, &QSpinBox::valueChanged, this, &Treba::SpinEdit1Change);
    connect(toolbar_->clear, &QPushButton::clicked, this, &Treba::clear_graphics);
    connect(toolbar_->thresholds, &QPushButton::clicked, this, &Treba::ButtonThresholdsClick);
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
    for (const BarSpec& b : kBars)
        bars.push_back({QString::fromLatin1(b.label), 0, QColor(b.r, b.g, b.b)});
    auto* summary = new reba_ui::Summary(cells_, bars);
    bars_ = summary->bar_chart;
    for (std::size_t i = 0; i < continuous_.size(); ++i)
        continuous_[i] = summary->continuous.value(static_cast<int>(i));
    continuous_x_ = summary->continuous_x;
    continuous_y_ = summary->continuous_y;
    gauge_ = summary->gauge;
    risk_ = summary->risk;
    // Visibly empty until an evaluation computes them.
    gauge_->clear();
    risk_->setText(QStringLiteral("-"));
    columns->addWidget(summary, 0);
    main->addLayout(columns, 1);
    // A window smaller than its panels need scrolls them instead of crushing them.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("reba_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    setWidget(scroll);

    panel_ = new reba_ui::ThresholdsPanel;
    for (QSpinBox* edit : panel_->edits)
        connect(edit, &QSpinBox::valueChanged, this, &Treba::read_thresholds);
    panel_->setParent(content);
    panel_->hide();
    read_thresholds();
    resize(kWidth, kHeight);
}

Treba::~Treba() = default;

// --- Controls --------------------------------------------------------------

void Treba::read_thresholds() {
    for (std::size_t i = 0; i < reba::kThresholdSpecs.size(); ++i)
        umbrales_reba_.*reba::kThresholdSpecs[i].field = panel_->edits[i]->value();
}

void Treba::switch_changed(bool on) {
    tiempo_reba_ = 0;
    if (on)
        timer_->start();
    else
        timer_->stop();
    clear_graphics();
    // Its time axis restarts with the segment charts'.
    clear_score_chart();
}

void Treba::clear_score_chart() {
    for (QLineSeries* s : continuous_)
        if (s)
            s->clear();
    if (continuous_x_)
        continuous_x_->setRange(0, 10);
}

reba::TaskScores Treba::task_scores() const {
    return {toolbar_->load->value(), toolbar_->coupling->value(), toolbar_->activity->value()};
}

const std::array<const char*, reba::kActionLevelCount> Treba::kLevelCaptions = {"No Risk", "Low Risk", "Medium Risk",
                                                                                "High Risk", "Very High Risk"};

void Treba::show_score(const reba::RebaScore& s) {
    score_ = s;
    const reba::TaskScores task = task_scores();
    const auto level_text = [](int reba) {
        return QString::fromLatin1(kLevelCaptions[static_cast<std::size_t>(reba::action_level(reba))]);
    };
    const std::array<const reba::SideScore*, 2> sides = {&s.left, &s.right};
    for (std::size_t r = 0; r < sides.size(); ++r) {
        const reba::SideScore& side = *sides[r];
        const std::array<QString, 7> texts = {QString::number(s.score_a),    QString::number(side.score_b),
                                              QString::number(task.load),    QString::number(task.coupling),
                                              QString::number(side.table_c), QString::number(side.reba),
                                              level_text(side.reba)};
        for (std::size_t c = 0; c < texts.size(); ++c)
            cells_.at(QStringLiteral("punctuation_%1_%2").arg(r).arg(c))->setText(texts[c]);
    }
    // The bars the segment scores leave, by label.
    const std::map<std::string_view, int> bars = {
        {"A Group", s.score_a},     {"L-Wrist", s.left.wrist},       {"B Group L", s.left.score_b},
        {"R-Wrist", s.right.wrist}, {"B Group R", s.right.score_b},  {"L-Load", task.load},
        {"L-Grip", task.coupling},  {"C. Punct.L", s.left.table_c},  {"R-Load", task.load},
        {"R-Grip", task.coupling},  {"C. Punct.R", s.right.table_c}, {"L-REBA", s.left.reba},
        {"R-REBA", s.right.reba}};
    for (std::size_t b = 0; b < kBars.size(); ++b)
        if (const auto it = bars.find(kBars[b].label); it != bars.end())
            bars_->set_value(static_cast<int>(b), it->second);

    const double x = tiempo_reba_ / 1000.0;
    const std::array<int, 3> values = {s.left.reba, s.right.reba, s.reba};
    for (std::size_t i = 0; i < continuous_.size(); ++i)
        if (continuous_[i])
            continuous_[i]->append(x, values[i]);
    if (continuous_x_ && x > continuous_x_->max())
        continuous_x_->setMax(std::max(x, 2 * continuous_x_->max()));
    // A score above the chart's 9 widens it to the method's 15.
    if (continuous_y_ && s.reba > continuous_y_->max())
        continuous_y_->setMax(15);
    gauge_->set_value(s.reba);
    risk_->setText(level_text(s.reba));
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
    const QPoint bottom_left =
        toolbar_->thresholds->mapTo(panel_->parentWidget(), QPoint(0, toolbar_->thresholds->height()));
    panel_->adjustSize();
    panel_->move(bottom_left.x() + 2, bottom_left.y());
    panel_->show();
    panel_->raise();
}

void Treba::showEvent(QShowEvent* event) {
    QMdiSubWindow::showEvent(event);
    if (event->spontaneous())
        return;
    // A close hides the content widget along with the window; show it again.
    if (widget())
        widget()->show();
    // The scroll box may have changed size since the window was placed.
    if (below_)
        place_below(below_);
    // Switching On from here is a switch change: the clock restarts.
    toolbar_->enable->setChecked(true);
    timer_->start();
}

void Treba::hideEvent(QHideEvent* event) {
    QMdiSubWindow::hideEvent(event);
    if (!event->spontaneous())
        timer_->stop();
}

void Treba::place_below(const QWidget* depth_view) {
    below_ = depth_view;
    if (!depth_view)
        return;
    QPoint place(3, depth_view->y() + depth_view->height() + 3);
    const QMdiArea* area = mdiArea();
    if (!area) {
        move(place);
        return;
    }
    // Inside the scroll box's visible part and the screen's free area: where
    // there is no room below the views it rises over them.
    QRect free = area->viewport()->rect();
    if (const QScreen* on = area->screen()) {
        const QRect screen = on->availableGeometry();
        free &= QRect(area->viewport()->mapFromGlobal(screen.topLeft()), screen.size());
    }
    if (free.isEmpty()) {
        move(place);
        return;
    }
    // Narrower rather than shifted off its 3-pixel margin.
    const int left = std::max(free.left(), place.x());
    resize(QSize(kWidth, kHeight).boundedTo(QSize(free.right() + 1 - left, free.height())));
    place.setX(std::max(free.left(), std::min(place.x(), free.right() + 1 - width())));
    place.setY(std::max(free.top(), std::min(place.y(), free.bottom() + 1 - height())));
    move(place);
}

// --- The evaluation tick ---------------------------------------------------

void Treba::Timer1Timer() {
    Q_EMIT evaluation_starting();
    switch (acquisition_.tracking()) {
    case tracker::Tracking::NotTracked:
        toolbar_->status->setText(QStringLiteral("Not evaluating: no skeleton is tracked."));
        return;
    case tracker::Tracking::Stale:
        toolbar_->status->setText(QStringLiteral("Not evaluating: no new skeleton frame for over half a second."));
        return;
    case tracker::Tracking::Tracked: break;
    }
    toolbar_->status->setText(QStringLiteral("Evaluating."));
    tiempo_reba_ += timer_->interval();

    Writer writer(*this);
    const int steps =
        reba::resultado(reba::evaluation_input(acquisition_, umbrales_reba_), puntuaciones_reba_, &writer);
    // The published score, as posturion-assess computes it, for a complete evaluation.
    if (steps == reba::kStepCount)
        show_score(reba::reba_score(puntuaciones_reba_, acquisition_.core().joints(0).positions, task_scores()));
}
