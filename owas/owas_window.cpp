/*
 * Runs the assessment from a Qt window. A timer fires Timer1Timer(), which gathers the controls
 * and the tracker's state into a tick input, passes it to the cycle and updates the widgets by the
 * kind of outcome. Digits, counters and history live in the cycle, and the show_ methods read them
 * from it or from the tick's result. Printing stops the timers, builds a request from the same
 * cycle, produces the report within the click handler and then puts the timers back as they were.
 */
#include "owas/owas_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHideEvent>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "assessment/ui/bar_chart.h"
#include "assessment/ui/diode_number.h"
#include "assessment/ui/panel_parts.h"
#include "assessment/ui/switch_button.h"
#include "owas/charts/observation_table.h"
#include "owas/charts/report_charts.h"
#include "owas/core/observation_input.h"
#include "owas/core/report_items.h"
#include "owas/ui/owas_panels.h"
#include "owas/ui/percent_scale.h"
#include "owas/ui/time_chart.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/program_files.h"
#include "report/pdf_renderer.h"
#include "report/report_layout.h"
#include "report/report_run.h"
#include "tracker/core/acquisition.h"
#include "ui/dialog_service.h"
#include "ui/theme.h"

namespace {

constexpr const char* kHugeReportQuestion =
    "There are more than 5000 observations. Report will be huge. Do you want to continue?";
constexpr const char* kReportFailure =
    "Impossible to open the report. Is Adobe pdf reader installed? There is another report open?";
// The report is written but its viewer did not start or failed.
QString report_not_shown(const QString& path) {
    return QStringLiteral("The report was written to %1, but no program to show it was found.").arg(path);
}
// The question is asked above this many observations.
constexpr std::int64_t kHugeReport = 10000;
// From this many observations the report shows its progress.
constexpr std::int64_t kProgressFrom = 2000;
// The report's path under Print, elided to about the width of the options above it.
constexpr int kReportPathWidth = 220;

using assessment_ui::qs;

// The role selectors match a property set on the labels and the # selectors match object names. A
// rename on either side drops the styling without any error.
const char* kStyle = R"(
Towas, QWidget#owas_content { background: #5c5c5c; }
QLabel[role="value"] { font-weight: 600; color: #f0f0f0; }
QLabel[role="digit"] { font-weight: 700; color: #82c3ff; font-size: 18pt; }
QLabel[role="code"] { font-weight: 700; color: #f0f0f0; font-size: 20pt; background: #2c2c2c;
                      border: 1px solid #6e6e6e; border-radius: 4px; padding: 2px 8px; }
QLabel[role="risk"] { font-weight: 600; color: #f0f0f0; font-size: 10.5pt; }
QLabel[role="percent"] { font-weight: 600; color: #f0f0f0; }
QLabel#inferred_caption, QLabel#inferred_count { color: #ffaa46; font-weight: 600; }
QLabel#not_tracked_caption, QLabel#not_tracked_count { color: #ff9a9a; font-weight: 600; }
QLabel#observations_count { font-weight: 600; }
)";

}  // namespace

Towas::Towas(const tracker::Acquisition& acquisition, QWidget* parent, std::size_t capacity)
    : QWidget(parent, Qt::Window), acquisition_(acquisition),
      cycle_(std::make_unique<owas::ObservationCycle>(capacity)) {
    // Button5Click() calls this through opener_ and takes a false result as "not shown". It then
    // reports the same text that is handed to the callback here.
    opener_ = [this](const std::string& path) {
        return platform::open_with_default_handler(
            path, ui::DialogService::error_if_failed(this, report_not_shown(QString::fromStdString(path))));
    };
    setObjectName(QStringLiteral("Towas"));
    setWindowTitle(QStringLiteral("OWAS Postural Assessment"));

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    // Five observations a second, as observation_interval_ms(5, Second) gives. The timer is not
    // started here: the first show does that.
    timer_->setInterval(200);
    connect(timer_, &QTimer::timeout, this, &Towas::Timer1Timer);

    build_ui();
    // Needs build_ui() to have run, because the values come from the edit boxes of the thresholds
    // panel created there.
    read_thresholds();
    resize(1600, 1000);
}

Towas::~Towas() = default;

void Towas::build_ui() {
    setPalette(ui::dark_palette());
    setStyleSheet(assessment_ui::panel_style() + QString::fromLatin1(kStyle));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("owas_scroll"));
    // The content grows with the window and scrolls once the window is smaller than the content's
    // minimum size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("owas_content"));
    auto* main = new QVBoxLayout(content);
    main->setContentsMargins(10, 10, 10, 10);
    main->setSpacing(10);
    toolbar_ = new owas_ui::Toolbar;
    // clicked comes from the user's click, while toggled below also follows setChecked(). When a
    // full history turns the switch off, the timer therefore stops but the classifier keeps its
    // previous hip position.
    connect(toolbar_->enable, &QAbstractButton::clicked, this, [this] { cycle_->switch_clicked(); });
    connect(toolbar_->enable, &QAbstractButton::toggled, this, &Towas::AdvSmoothSlider1StateChanged);
    connect(toolbar_->frequency, &QSpinBox::valueChanged, this, &Towas::SpinEdit1Change);
    connect(toolbar_->unit, &QComboBox::currentIndexChanged, this, &Towas::SpinEdit1Change);
    connect(toolbar_->reset, &QPushButton::clicked, this, &Towas::Button1Click);
    connect(toolbar_->thresholds, &QPushButton::clicked, this, &Towas::Button2Click);
    connect(toolbar_->print, &QPushButton::clicked, this, &Towas::Button5Click);
    // Each box sets the other to its opposite: exactly one format is chosen.
    QCheckBox* pdf = toolbar_->pdf;
    QCheckBox* txt = toolbar_->txt;
    // clicked is not emitted by setChecked(), so setting the other box does not call back into
    // this pair of handlers.
    connect(pdf, &QCheckBox::clicked, this, [pdf, txt] { txt->setChecked(!pdf->isChecked()); });
    connect(txt, &QCheckBox::clicked, this, [pdf, txt] { pdf->setChecked(!txt->isChecked()); });
    main->addWidget(toolbar_);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(10);
    segments_ = new owas_ui::SegmentPanels(*cycle_);
    // The stretch of 1 gives spare width to the segment panels; the two columns added with 0 do
    // not compete for it.
    columns->addWidget(segments_, 1);
    percent_ = new owas_ui::PercentPanels;
    columns->addWidget(percent_, 0);
    risk_ = new owas_ui::RiskColumn;
    for (QCheckBox* box : risk_->plane_boxes)
        connect(box, &QCheckBox::clicked, this, &Towas::CheckBox1Click);
    columns->addWidget(risk_, 0);
    main->addLayout(columns, 1);
    // Set once the content has its layout, as QScrollArea expects of its widget.
    scroll->setWidget(content);

    panel1_ = new owas_ui::ThresholdsPanel;
    for (QSpinBox* edit : panel1_->edits)
        connect(edit, &QSpinBox::valueChanged, this, &Towas::read_thresholds);
    // The panel belongs to no layout. As a direct child of the window it floats over the content
    // where Button2Click() places it, and it stays hidden until then.
    panel1_->setParent(this);
    panel1_->hide();

    // Fills the labels from the still empty cycle, so the window starts with the dashes and totals
    // that a reset also shows.
    show_reset_segments();
    show_totals();
    show_figures();
}

// --- Controls --------------------------------------------------------------

void Towas::read_thresholds() {
    // Each spec holds a pointer to a member of the thresholds, so entry i says which field edit
    // box i fills. The specs and the edit boxes must keep the same order. A change is picked up by
    // the next tick.
    for (std::size_t i = 0; i < owas::kThresholdSpecs.size(); ++i)
        thresholds_.*owas::kThresholdSpecs[i].field = panel1_->edits[i]->value();
}

owas::FrequencyUnit Towas::frequency_unit() const {
    // Relies on the order of the combo box's entries. Index 0 means seconds, and so does -1, which
    // Qt gives when nothing is selected.
    return toolbar_->unit->currentIndex() == 1   ? owas::FrequencyUnit::Minute
           : toolbar_->unit->currentIndex() == 2 ? owas::FrequencyUnit::Hour
                                                 : owas::FrequencyUnit::Second;
}

void Towas::SpinEdit1Change() {
    // On a running timer Qt restarts the countdown with the new interval. The same value becomes
    // the step of the observation clock, through tick_input(). 7 per minute gives 60000 / 7 =
    // 8571.43, so 8571 ms.
    timer_->setInterval(owas::observation_interval_ms(toolbar_->frequency->value(), frequency_unit()));
}

void Towas::CheckBox1Click() { Q_EMIT plane_visibility_changed(assessment_ui::plane_visibility(risk_->plane_boxes)); }

void Towas::Button2Click() {
    // The button sits inside nested widgets, while the panel is a child of the window, so the
    // button's lower right corner is mapped to window coordinates before the panel is moved there.
    const QPoint right_bottom =
        toolbar_->thresholds->mapTo(this, QPoint(toolbar_->thresholds->width(), toolbar_->thresholds->height()));
    panel1_->adjustSize();
    panel1_->move(right_bottom.x() - 25, right_bottom.y());
    panel1_->show();
    // Brings the panel above the scroll area, which is its sibling and covers the whole window.
    panel1_->raise();
}

void Towas::AdvSmoothSlider1StateChanged(bool on) {
    if (on)
        timer_->start();
    else
        timer_->stop();
}

void Towas::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Restoring a minimised window is no new show.
    if (!event->spontaneous())
        timer_->start();
}

void Towas::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Minimising arrives as a spontaneous event from the window system, so observation goes on
    // while the window is minimised. Hiding it from the program stops the timer.
    if (!event->spontaneous())
        timer_->stop();
}

void Towas::place_below(const QWidget* depth_view) {
    if (!depth_view)
        return;
    // Keeps the window's own horizontal position and leaves a gap of 3 pixels under the depth
    // view.
    QPoint place(x(), depth_view->y() + depth_view->height() + 3);
    const QScreen* on = depth_view->screen() ? depth_view->screen() : QGuiApplication::primaryScreen();
    if (!on) {
        move(place);
        return;
    }
    // Inside the screen's free area; a smaller screen gets the scroll bars.
    const QRect area = on->availableGeometry();
    // The difference between outer and inner size is the window's decoration. It has to be counted
    // because resize() sets the inner size while move() places the outer frame.
    QSize frame = frameGeometry().size() - size();
    if (frame.isEmpty())
        frame = QSize(2, 32);  // not shown yet: about a title bar
    // On a free area of 1366 x 768 with a 2 x 32 frame, the window gets 1364 x 736 instead of 1600
    // x 1000.
    resize(QSize(1600, 1000).boundedTo(area.size() - frame));
    // Reads the size back instead of reusing the requested one, since resize() respects the
    // window's minimum size.
    const QSize outer = size() + frame;
    // QRect::right() is left + width - 1, hence the + 1. With an area 1920 wide from 0 and an
    // outer width of 1602, x is at most 318, so a wish for 500 becomes 318. The max with the left
    // edge is applied last, so a window wider than the area still shows its left side; the next
    // line does the same for the top.
    place.setX(std::max(area.left(), std::min(place.x(), area.right() + 1 - outer.width())));
    place.setY(std::max(area.top(), std::min(place.y(), area.bottom() + 1 - outer.height())));
    move(place);
}

void Towas::set_camera_pictures(const QImage& rgb, const QImage& depth) {
    assessment_ui::show_picture(toolbar_->rgb_thumbnail, rgb);
    assessment_ui::show_picture(toolbar_->depth_thumbnail, depth);
}

QString Towas::application_folder() const {
    // A folder that was given wins; otherwise it is the one in which the report's project file is
    // found.
    if (!app_folder_.isEmpty())
        return app_folder_;
    return QString::fromStdString(platform::find_data_file(report::kProjectFileName).parent_path().string());
}

// An installed program's folders are not the user's to write: the report goes
// to the user's own folder unless a folder was given.
std::filesystem::path Towas::report_folder() const {
    if (!app_folder_.isEmpty())
        return QDir(app_folder_).filesystemAbsolutePath();
    std::filesystem::path dir = platform::user_data_dir();
    std::error_code ec;
    // This overload reports through ec instead of throwing, and the path is returned either way.
    // An existing folder is no error.
    std::filesystem::create_directories(dir, ec);
    return dir;
}

// --- The observation tick --------------------------------------------------

owas::TickInput Towas::tick_input() const {
    // Reads the controls anew on each tick, so a changed option, threshold or load applies without
    // restarting the timer. The interval passed on is the step by which the cycle advances its
    // clock.
    return owas::observation_input(acquisition_, {.use_inferred = toolbar_->use_inferred->isChecked(),
                                                  .thresholds = thresholds_,
                                                  .load_index = risk_->load->checkedId(),
                                                  .interval_ms = timer_->interval()});
}

void Towas::Timer1Timer() {
    // Emitted before tick_input() reads the acquisition, so directly connected slots finish first.
    // It goes out on each timeout, including those that end up storing nothing.
    Q_EMIT observation_starting();

    // Each evaluation stands alone: a failure ends this one and the next tick
    // tries again.
    try {
        const owas::TickOutcome out = cycle_->tick(tick_input());
        toolbar_->status->setText(status_text(out.kind, acquisition_.tracking()));
        switch (out.kind) {
        case owas::TickKind::NoSkeleton: return;
        case owas::TickKind::CapacityReached:
            // The cycle sets message for this kind, so it may be dereferenced here and not in the
            // other cases.
            ui::DialogService::warning(this, qs(out.message->text), qs(out.message->caption));
            toolbar_->enable->setChecked(false);
            // setChecked(false) stops the timer through toggled, but only if the switch was on.
            // showEvent() starts the timer without touching the switch, so the stop is made here
            // as well.
            timer_->stop();
            return;
        case owas::TickKind::Filtered:
        // These ticks changed the counters but produced no classification, so the digits and
        // pictures of the last one stay on screen.
        case owas::TickKind::NoSkeletonInSet: show_counters(); return;
        case owas::TickKind::Incomplete:
        case owas::TickKind::Stored: break;
        }
        // An incomplete joint table shows the trunk only; a stored observation
        // also shows the arms, the legs, the totals and the charts.
        const bool stored = out.kind == owas::TickKind::Stored;
        const owas::ClassificationResult& r = out.classification;
        show_counters();
        // Sent for incomplete classifications too, before the widgets are updated.
        Q_EMIT planes_placed(r.planes);
        show_trunk(r);
        if (stored)
            show_arms_legs(r);
        show_figures();
        if (!stored)
            return;
        show_totals();
        for (owas_ui::TimeChart* chart : segments_->charts())
            chart->schedule_refresh();
    } catch (...) {}
}

QString Towas::status_text(owas::TickKind kind, tracker::Tracking tracking) {
    switch (kind) {
    case owas::TickKind::NoSkeleton:
        // The tracking state affects the wording of this case alone: it tells a skeleton that has
        // gone stale from none at all.
        return tracking == tracker::Tracking::Stale
                   ? QStringLiteral("Not observing: no new skeleton frame for over half a second.")
                   : QStringLiteral("Not observing: no skeleton is tracked.");
    case owas::TickKind::CapacityReached: return QStringLiteral("Not observing: the history is full.");
    case owas::TickKind::Filtered: return QStringLiteral("Not observing: a key joint is inferred or not tracked.");
    case owas::TickKind::NoSkeletonInSet: return QStringLiteral("Not observing: Device 1 holds no skeleton.");
    case owas::TickKind::Incomplete: return QStringLiteral("Not observing: the joint table is not filled yet.");
    case owas::TickKind::Stored: break;
    }
    return QStringLiteral("Observing.");
}

void Towas::show_counters() {
    toolbar_->observations->setText(QString::number(cycle_->num_observaciones()));
    toolbar_->inferred->setText(QString::number(cycle_->cuenta_inferidos()));
    toolbar_->not_tracked->setText(QString::number(cycle_->cuenta_no_seguidos()));
}

void Towas::show_trunk(const owas::ClassificationResult& r) {
    segments_->lateralization->setText(QString::fromStdString(r.lateralisation.text()));
    segments_->torsion->setText(QString::fromStdString(r.torsion.text()));
    segments_->flexion->setText(QString::fromStdString(r.flexion.text()));
    segments_->trunk_text->setText(qs(r.trunk_text));
    segments_->trunk_digit->setText(QString::number(r.trunk));
    // Bar 0 of the instant chart is the trunk. show_arms_legs() sets 1 to 3 for arms, legs and
    // load, and show_risk() sets 4 for the category.
    percent_->instant_chart->set_value(0, r.trunk);
}

void Towas::show_arms_legs(const owas::ClassificationResult& r) {
    segments_->right_arm->setText(qs(r.right_arm_text));
    segments_->left_arm->setText(qs(r.left_arm_text));
    segments_->arms_digit->setText(QString::number(r.arms));
    percent_->instant_chart->set_value(1, r.arms);
    segments_->unilateral->setText(r.unilateral ? QStringLiteral("Yes") : QStringLiteral("No"));
    segments_->legs_text->setText(qs(r.legs_text));
    segments_->legs_digit->setText(QString::number(r.legs));
    percent_->instant_chart->set_value(2, r.legs);
    percent_->instant_chart->set_value(3, r.load);
}

// Each segment panel shows the picture of the classifier's last digit.
void Towas::show_figures() {
    const owas::Classifier& c = cycle_->classifier();
    auto pick = [](QStackedWidget* stack, std::string_view name) {
        // An empty name, or one that no page of the stack carries, leaves the present picture in
        // place. Pages are found by object name.
        if (name.empty())
            return;
        if (auto* w = stack->findChild<QWidget*>(qs(name)))
            stack->setCurrentWidget(w);
    };
    // A digit of 0 means that none has been set yet; the picture of digit 1 stands in for it.
    pick(segments_->trunk_pictures, owas::trunk_picture(c.last_trunk() ? c.last_trunk() : 1));
    pick(segments_->arms_pictures, owas::arms_picture(c.last_arms() ? c.last_arms() : 1));
    // L1 (sitting) is never classified: standing is the picture until a digit is set.
    pick(segments_->legs_pictures, owas::legs_picture(c.last_legs() >= 2 ? c.last_legs() : 2));
}

void Towas::show_reset_segments() {
    for (QLabel* l : {segments_->lateralization, segments_->torsion, segments_->flexion, segments_->trunk_text,
                      segments_->trunk_digit, segments_->arms_digit, segments_->legs_digit, segments_->right_arm,
                      segments_->left_arm, segments_->legs_text})
        l->setText(QStringLiteral("-"));
    segments_->unilateral->setText(QStringLiteral("No"));
}

void Towas::show_percent(const owas::PercentDisplay& d) {
    // Row i feeds both label i and scale i, so the two widget lists must follow the row order of
    // the display.
    for (std::size_t i = 0; i < d.rows.size(); ++i) {
        percent_->labels[i]->setText(QString::fromStdString(d.rows[i].label));
        percent_->scales[i]->set_marker_left(d.rows[i].marker_left);
    }
    // The pointers refer to members of d and are used within this call. Their order is the bar
    // order of the chart: trunk, arms, legs, all.
    const std::array<const owas::SegmentBar*, 4> bars = {&d.trunk, &d.arms, &d.legs, &d.all};
    for (int i = 0; i < 4; ++i)
        percent_->members_chart->set_bar(i, bars[static_cast<std::size_t>(i)]->risk,
                                         assessment_ui::qcolour(bars[static_cast<std::size_t>(i)]->colour));
    percent_->trunk_risk->setText(qs(d.trunk.text));
    percent_->arms_risk->setText(qs(d.arms.text));
    percent_->legs_risk->setText(qs(d.legs.text));
}

void Towas::show_totals() {
    show_percent(cycle_->percent_display());
    show_risk(cycle_->risk_display());
}

void Towas::show_risk(const owas::RiskDisplay& d) {
    for (std::size_t i = 0; i < 4; ++i)
        risk_->code[i]->setText(QString::fromStdString(d.code[i]));
    risk_->instant_diode->setText(QString::fromStdString(d.instantaneous_diode));
    // An empty text leaves the previous one standing, unlike the diode above, which is rewritten
    // each time.
    if (!d.instantaneous_text.empty())
        risk_->instant_text->setText(qs(d.instantaneous_text));
    // With no category the bar is left alone, so after a reset the 1 set by Button1Click()
    // remains.
    if (d.instantaneous > 0)
        percent_->instant_chart->set_value(4, d.instantaneous);
    risk_->global_diode->setText(QString::fromStdString(d.global_diode));
    risk_->global_text->setText(qs(d.global_text));
    for (std::size_t k = 0; k < 4; ++k) {
        risk_->risk_counts[k]->setText(QString::fromStdString(d.counts[k]));
        risk_->risk_percents[k]->setText(QString::fromStdString(d.percentages[k]));
    }
}

void Towas::refresh_time_charts() {
    for (owas_ui::TimeChart* chart : segments_->charts())
        chart->refresh();
}

void Towas::Button1Click() {
    // Comes first because the show_ methods below read their figures back from the cycle; called
    // earlier, they would show the old ones.
    cycle_->reset();
    for (int i = 0; i < percent_->instant_chart->bar_count(); ++i)
        percent_->instant_chart->set_value(i, 1);
    show_counters();
    show_reset_segments();
    show_totals();
    // The load returns to its first choice, which the next tick reads through tick_input().
    risk_->load->button(0)->setChecked(true);
    refresh_time_charts();
}

// --- The report ------------------------------------------------------------

void Towas::set_held_timers(std::vector<ui::HeldTimer> timers) { held_timers_ = std::move(timers); }

std::vector<Towas::SavedTimer> Towas::stop_report_timers() {
    std::vector<SavedTimer> saved;
    for (const ui::HeldTimer& t : held_timers_)
        saved.push_back({t});
    saved.push_back({timer_});
    for (SavedTimer& s : saved)
        if (s.timer) {
            // The running state has to be noted before stop(), as restore_timers() decides by it.
            s.active = s.timer.isActive();
            s.timer.stop();
        }
    return saved;
}

void Towas::restore_timers(const std::vector<SavedTimer>& saved) {
    // Stops as well as starts: a timer that was idle before the report but was started while it
    // ran goes back to idle.
    for (const SavedTimer& s : saved)
        if (s.timer) {
            if (s.active)
                s.timer.start();
            else
                s.timer.stop();
        }
}

void Towas::Button5Click() {
    // Done before the question, because dialogs and the progress updates process events. A timer
    // left running could add observations between the count checked here and the tables built
    // below.
    const std::vector<SavedTimer> saved = stop_report_timers();
    if (cycle_->num_observaciones() > kHugeReport &&
        !ui::DialogService::question(this, QString::fromLatin1(kHugeReportQuestion),
                                     ui::DialogService::Kind::Warning)) {
        // report_starting() has not been emitted yet, so leaving here owes no report_finished().
        restore_timers(saved);
        return;
    }
    Q_EMIT report_starting();

    report::RunRequest request;
    // The project file comes from the program's folder and the output goes to report_folder(). The
    // two are the same when a folder was given.
    request.project = QDir(application_folder()).filesystemAbsolutePath() / report::kProjectFileName;
    request.app_dir = report_folder();
    // The settings are filled by position: frequency, unit, load and thresholds, in the order
    // ReportSettings declares them.
    request.items = owas::report_items(
        *cycle_, {toolbar_->frequency->value(), frequency_unit(), risk_->load->checkedId(), thresholds_});
    request.kind = toolbar_->pdf->isChecked() ? report::OutputKind::Pdf : report::OutputKind::Text;
    request.date = report::format_datetime(platform::Clock::instance().now_datetime());
    owas::set_observation_table(request, *cycle_, toolbar_->summary->isChecked());
    if (request.kind == report::OutputKind::Pdf)
        request.charts = owas::report_charts(*cycle_);

    // A long report shows how far it is, and the windows keep repainting.
    std::unique_ptr<QProgressDialog> progress;
    if (cycle_->num_observaciones() > kProgressFrom) {
        // The empty QString for the cancel label means that the dialog has no cancel button.
        progress =
            std::make_unique<QProgressDialog>(QStringLiteral("Producing the report..."), QString(), 0, 100, this);
        progress->setObjectName(QStringLiteral("report_progress"));
        progress->setWindowTitle(QStringLiteral("Report"));
        progress->setWindowModality(Qt::WindowModal);
        // QProgressDialog otherwise waits some seconds before it appears.
        progress->setMinimumDuration(0);
        progress->setValue(0);
        request.progress = [&](double done) {
            // done is a fraction of the whole and the dialog's range is 0 to 100. The cast drops
            // the rest, so 0.376 shows as 37.
            progress->setValue(static_cast<int>(done * 100));
            // Repaints and timers are handled, but clicks and keys stay queued, so Print cannot be
            // started again from inside a running report.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
    }
    report::PdfRenderer pdf;
    const report::RunResult result = report::run_report(request, &pdf);
    // Closes the dialog before any message box. request.progress refers to it by reference, so it
    // must not be called from here on.
    progress.reset();
    // The rows are not needed once the report has run, and are dropped before a message box or
    // viewer comes up.
    request.rows = {};
    if (!result.status) {
        // The precise error goes to the error stream, while the user gets the general message.
        std::fprintf(stderr, "%s\n", result.status.error().text().c_str());
        ui::DialogService::information(this, QString::fromLatin1(kReportFailure));
    } else {
        // Where the report is, whether or not a viewer shows it.
        const QString path = QString::fromStdString(result.output.string());
        const QFontMetrics metrics(toolbar_->report_path->font());
        // Eliding in the middle keeps the start of the text and the file name visible; the tooltip
        // holds the full path.
        toolbar_->report_path->setText(
            metrics.elidedText(QStringLiteral("Written to %1").arg(path), Qt::ElideMiddle, kReportPathWidth));
        toolbar_->report_path->setToolTip(path);
        toolbar_->report_path->show();
        // An unset opener_ counts as a viewer that did not start.
        if (!opener_ || !opener_(result.output.string()))
            ui::DialogService::error(this, report_not_shown(path));
    }

    // Emitted after success and failure alike, to match report_starting(). Directly connected
    // slots finish before the timers start again.
    Q_EMIT report_finished();
    restore_timers(saved);
}
