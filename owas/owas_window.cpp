#include "owas/owas_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <span>

#include "owas/charts/report_charts.h"
#include "owas/core/observation_input.h"
#include "owas/core/report_items.h"
#include "owas/report/pdf_renderer.h"
#include "owas/report/report_layout.h"
#include "owas/report/report_run.h"
#include "owas/ui/bar_chart.h"
#include "owas/ui/diode_number.h"
#include "owas/ui/panel_parts.h"
#include "owas/ui/percent_scale.h"
#include "owas/ui/posture_figure.h"
#include "owas/ui/switch_button.h"
#include "owas/ui/time_chart.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "tracker/core/acquisition.h"
#include "ui/dialog_service.h"

namespace {

constexpr const char* kHugeReportQuestion =
    "There are more than 5000 observations. Report will be huge. Do you want to continue?";
constexpr const char* kReportFailure =
    "Impossible to open the report. Is Adobe pdf reader installed? There is another report open?";
// The question is asked above this many observations.
constexpr std::int64_t kHugeReport = 10000;
// From this many observations the report shows its progress.
constexpr std::int64_t kProgressFrom = 2000;

const QColor kPostureBar(192, 128, 0), kLoadBar(226, 181, 165), kRiskBar(0, 0, 255);

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QColor colour_of(platform::Rgb8 c) { return QColor(c.r, c.g, c.b); }

using owas_ui::card;
using owas_ui::make_button;
using owas_ui::make_label;

QSpinBox* make_spin(const QString& name, int min, int max, int value, const QString& hint) {
    auto* s = new QSpinBox;
    s->setObjectName(name);
    s->setRange(min, max);
    s->setValue(value);
    s->setToolTip(hint);
    return s;
}

const char* kStyle = R"(
Towas, QWidget#owas_content { background: #eef1f5; }
QFrame[card="true"] { background: #ffffff; border: 1px solid #d5dbe3; border-radius: 6px; }
QFrame#Panel1 { background: #ffffff; border: 1px solid #8a96a3; border-radius: 6px; }
QLabel[role="title"] { font-weight: 600; color: #24313f; font-size: 11pt; }
QLabel[role="caption"] { color: #5a6775; }
QLabel[role="value"] { font-weight: 600; color: #16202a; }
QLabel[role="digit"] { font-weight: 700; color: #1a73e8; font-size: 18pt; }
QLabel[role="code"] { font-weight: 700; color: #16202a; font-size: 20pt; background: #f3f6f9;
                      border: 1px solid #d5dbe3; border-radius: 4px; padding: 2px 8px; }
QLabel[role="risk"] { font-weight: 600; color: #16202a; font-size: 10.5pt; }
QLabel[role="percent"] { font-weight: 600; color: #16202a; }
QLabel#inferred_caption, QLabel#inferred_count { color: #d86a00; font-weight: 600; }
QLabel#not_tracked_caption, QLabel#not_tracked_count { color: #d0021b; font-weight: 600; }
QLabel#observations_count { font-weight: 600; }
QLabel[role="thumb"] { background: #1b2430; border: 1px solid #3b4754; }
)";

}  // namespace

Towas::Towas(const tracker::Acquisition& acquisition, QWidget* parent, std::size_t capacity)
    : QWidget(parent, Qt::Window), acquisition_(acquisition),
      cycle_(std::make_unique<owas::ObservationCycle>(capacity)), opener_(&platform::open_with_default_handler) {
    setObjectName(QStringLiteral("Towas"));
    setWindowTitle(QStringLiteral("OWAS Postural Assessment"));

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setInterval(200);
    connect(timer_, &QTimer::timeout, this, &Towas::Timer1Timer);

    build_ui();
    read_thresholds();
    resize(1600, 1000);
}

Towas::~Towas() = default;

void Towas::build_ui() {
    setStyleSheet(QString::fromLatin1(kStyle));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("owas_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("owas_content"));
    auto* main = new QVBoxLayout(content);
    main->setContentsMargins(10, 10, 10, 10);
    main->setSpacing(10);
    main->addWidget(build_toolbar());

    auto* columns = new QHBoxLayout;
    columns->setSpacing(10);
    columns->addWidget(build_segment_panels(), 1);
    columns->addWidget(build_percent_panels(), 0);
    columns->addWidget(build_risk_column(), 0);
    main->addLayout(columns, 1);
    scroll->setWidget(content);

    panel1_ = static_cast<QFrame*>(build_thresholds_panel());
    panel1_->setParent(this);
    panel1_->hide();

    show_reset_segments();
    show_percent(cycle_->percent_display());
    show_risk(cycle_->risk_display());
    show_figures();
}

QWidget* Towas::build_toolbar() {
    QVBoxLayout* body = nullptr;
    QFrame* bar = card(QStringLiteral("toolbar"), QString(), body);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    body->addLayout(row);

    switch_ = new owas_ui::SwitchButton;
    switch_->setObjectName(QStringLiteral("AdvSmoothSlider1"));
    switch_->setToolTip(QStringLiteral("Enable/Disable OWAS assessment"));
    switch_->setChecked(true);
    connect(switch_, &QAbstractButton::clicked, this, [this] { cycle_->switch_clicked(); });
    connect(switch_, &QAbstractButton::toggled, this, &Towas::AdvSmoothSlider1StateChanged);
    auto* assessment = make_label(QStringLiteral("switch_caption"), QStringLiteral("OWAS"), "title");
    row->addWidget(assessment);
    row->addWidget(switch_);
    row->addSpacing(8);

    row->addWidget(make_label(QStringLiteral("frequency_caption"), QStringLiteral("Frecuency"), "caption"));
    frequency_ = make_spin(QStringLiteral("SpinEdit1"), 1, 59, 5, QStringLiteral("Observation frequency"));
    row->addWidget(frequency_);
    row->addWidget(make_label(QStringLiteral("per_caption"), QStringLiteral("per"), "caption"));
    unit_ = new QComboBox;
    unit_->setObjectName(QStringLiteral("ComboBox1"));
    unit_->setToolTip(QStringLiteral("Observation frequency"));
    unit_->addItems({QStringLiteral("second"), QStringLiteral("minute"), QStringLiteral("hour")});
    row->addWidget(unit_);
    connect(frequency_, &QSpinBox::valueChanged, this, &Towas::SpinEdit1Change);
    connect(unit_, &QComboBox::currentIndexChanged, this, &Towas::SpinEdit1Change);
    row->addSpacing(8);

    use_inferred_ = new QCheckBox(QStringLiteral("Use inferred observations"));
    use_inferred_->setObjectName(QStringLiteral("CheckBox5"));
    use_inferred_->setToolTip(
        QStringLiteral("If not checked observations will be not used if some joint position is inferred"));
    use_inferred_->setChecked(true);
    row->addWidget(use_inferred_);
    row->addSpacing(8);

    auto* reset = make_button(QStringLiteral("Button1"), QStringLiteral("Reset"), QStringLiteral("Reset observations"));
    connect(reset, &QPushButton::clicked, this, &Towas::Button1Click);
    row->addWidget(reset);
    thresholds_button_ =
        make_button(QStringLiteral("Button2"), QStringLiteral("Thresholds"), QStringLiteral("Angle Thresholds"));
    connect(thresholds_button_, &QPushButton::clicked, this, &Towas::Button2Click);
    row->addWidget(thresholds_button_);
    row->addSpacing(8);

    auto* print = make_button(QStringLiteral("Button5"), QStringLiteral("Print"), QStringLiteral("Generate Report"));
    connect(print, &QPushButton::clicked, this, &Towas::Button5Click);
    row->addWidget(print);
    pdf_ = new QCheckBox(QStringLiteral("pdf"));
    pdf_->setObjectName(QStringLiteral("CheckBox6"));
    pdf_->setChecked(true);
    txt_ = new QCheckBox(QStringLiteral("txt"));
    txt_->setObjectName(QStringLiteral("CheckBox7"));
    // Each box sets the other to its opposite: exactly one format is chosen.
    connect(pdf_, &QCheckBox::clicked, this, [this] { txt_->setChecked(!pdf_->isChecked()); });
    connect(txt_, &QCheckBox::clicked, this, [this] { pdf_->setChecked(!txt_->isChecked()); });
    row->addWidget(pdf_);
    row->addWidget(txt_);
    row->addStretch(1);

    auto* counters = new QGridLayout;
    counters->setHorizontalSpacing(8);
    counters->setVerticalSpacing(2);
    observations_ = make_label(QStringLiteral("observations_count"), QStringLiteral("0"));
    inferred_ = make_label(QStringLiteral("inferred_count"), QStringLiteral("0"));
    not_tracked_ = make_label(QStringLiteral("not_tracked_count"), QStringLiteral("0"));
    counters->addWidget(make_label(QStringLiteral("observations_caption"), QStringLiteral("Observations:"), "caption"),
                        0, 0);
    counters->addWidget(observations_, 0, 1);
    counters->addWidget(make_label(QStringLiteral("inferred_caption"), QStringLiteral("Inferred:")), 1, 0);
    counters->addWidget(inferred_, 1, 1);
    counters->addWidget(make_label(QStringLiteral("not_tracked_caption"), QStringLiteral("Not Tracked:")), 2, 0);
    counters->addWidget(not_tracked_, 2, 1);
    for (QLabel* l : {observations_, inferred_, not_tracked_}) {
        l->setMinimumWidth(70);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Why the last tick stored nothing, or that it did.
    status_ = make_label(QStringLiteral("observing_status"), QString(), "caption");
    status_->setWordWrap(true);
    status_->setFixedWidth(190);
    counters->addWidget(status_, 3, 0, 1, 2);
    row->addLayout(counters);
    row->addSpacing(12);

    rgb_thumbnail_ = owas_ui::add_thumbnail(row, QStringLiteral("rgb_thumbnail"), QStringLiteral("RGB Camera"));
    depth_thumbnail_ = owas_ui::add_thumbnail(row, QStringLiteral("depth_thumbnail"), QStringLiteral("Depth Camera"));
    return bar;
}

QWidget* Towas::build_segment_panels() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto pictures = [](QStackedWidget*& stack, const QString& name, char letter, int count) {
        stack = new QStackedWidget;
        stack->setObjectName(name);
        for (int i = 1; i <= count; ++i)
            stack->addWidget(new owas_ui::PostureFigure(QStringLiteral("%1%2").arg(QChar::fromLatin1(letter)).arg(i)));
        stack->setFixedSize(stack->widget(0)->sizeHint());
        return stack;
    };
    // A panel: picture | texts | time chart.
    auto panel = [&](const QString& name, const QString& title, QStackedWidget* picture, QGridLayout*& texts,
                     owas_ui::TimeChart* chart) {
        QVBoxLayout* body = nullptr;
        QFrame* frame = card(name, title, body);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(picture, 0, Qt::AlignTop);
        texts = new QGridLayout;
        texts->setHorizontalSpacing(8);
        texts->setVerticalSpacing(6);
        // At least 215 pixels, more when the longest caption and value need it.
        auto* text_box = new QWidget;
        text_box->setMinimumWidth(215);
        text_box->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        auto* text_layout = new QVBoxLayout(text_box);
        text_layout->setContentsMargins(0, 0, 0, 0);
        text_layout->addLayout(texts);
        text_layout->addStretch(1);
        row->addWidget(text_box, 0);
        row->addWidget(chart, 1);
        body->addLayout(row, 1);
        layout->addWidget(frame, 1);
    };

    // Trunk.
    trunk_chart_ = new owas_ui::TimeChart(*cycle_, owas::Segment::Trunk, 4, QStringLiteral("SeriesTronco"));
    trunk_chart_->setObjectName(QStringLiteral("trunk_chart"));
    QGridLayout* g = nullptr;
    panel(QStringLiteral("trunk_panel"), QStringLiteral("Trunk"),
          pictures(trunk_pictures_, QStringLiteral("trunk_pictures"), 'T', 4), g, trunk_chart_);
    trunk_digit_ = make_label(QStringLiteral("trunk_digit"), QStringLiteral("-"), "digit");
    trunk_text_ = make_label(QStringLiteral("trunk_text"), QStringLiteral("-"), "value");
    lateralization_ = make_label(QStringLiteral("lateralization_value"), QStringLiteral("-"), "value");
    torsion_ = make_label(QStringLiteral("torsion_value"), QStringLiteral("-"), "value");
    flexion_ = make_label(QStringLiteral("flexion_value"), QStringLiteral("-"), "value");
    flexion_->setToolTip(QStringLiteral("Flexion"));
    auto* flexion_caption = make_label(QStringLiteral("flexion_caption"), QStringLiteral("Flexion"), "caption");
    flexion_caption->hide();
    g->addWidget(make_label({}, QStringLiteral("Trunk punctuation:"), "caption"), 0, 0);
    g->addWidget(trunk_digit_, 0, 1);
    g->addWidget(trunk_text_, 1, 0, 1, 2);
    g->addWidget(make_label({}, QStringLiteral("Lateralization"), "caption"), 2, 0);
    g->addWidget(lateralization_, 2, 1);
    g->addWidget(make_label({}, QStringLiteral("Torsion"), "caption"), 3, 0);
    g->addWidget(torsion_, 3, 1);
    g->addWidget(flexion_caption, 4, 0);
    g->addWidget(flexion_, 4, 1);

    // Arms.
    arms_chart_ = new owas_ui::TimeChart(*cycle_, owas::Segment::Arms, 3, QStringLiteral("seriebrazoizq"));
    arms_chart_->setObjectName(QStringLiteral("arms_chart"));
    panel(QStringLiteral("arms_panel"), QStringLiteral("Arms"),
          pictures(arms_pictures_, QStringLiteral("arms_pictures"), 'A', 3), g, arms_chart_);
    arms_digit_ = make_label(QStringLiteral("arms_digit"), QStringLiteral("-"), "digit");
    right_arm_ = make_label(QStringLiteral("right_arm_text"), QStringLiteral("-"), "value");
    left_arm_ = make_label(QStringLiteral("left_arm_text"), QStringLiteral("-"), "value");
    g->addWidget(make_label({}, QStringLiteral("Arm punctuation:"), "caption"), 0, 0);
    g->addWidget(arms_digit_, 0, 1);
    g->addWidget(make_label({}, QStringLiteral("Right Arm position:"), "caption"), 1, 0);
    g->addWidget(right_arm_, 1, 1);
    g->addWidget(make_label({}, QStringLiteral("Left Arm position:"), "caption"), 2, 0);
    g->addWidget(left_arm_, 2, 1);

    // Legs.
    legs_chart_ = new owas_ui::TimeChart(*cycle_, owas::Segment::Legs, 7, QStringLiteral("seriepiernas"));
    legs_chart_->setObjectName(QStringLiteral("legs_chart"));
    panel(QStringLiteral("legs_panel"), QStringLiteral("Legs"),
          pictures(legs_pictures_, QStringLiteral("legs_pictures"), 'L', 7), g, legs_chart_);
    legs_digit_ = make_label(QStringLiteral("legs_digit"), QStringLiteral("-"), "digit");
    legs_text_ = make_label(QStringLiteral("legs_text"), QStringLiteral("-"), "value");
    unilateral_ = make_label(QStringLiteral("unilateral_text"), QStringLiteral("No"), "value");
    g->addWidget(make_label({}, QStringLiteral("Legs punctuation:"), "caption"), 0, 0);
    g->addWidget(legs_digit_, 0, 1);
    g->addWidget(legs_text_, 1, 0, 1, 2);
    g->addWidget(make_label({}, QStringLiteral("Unilateral support:"), "caption"), 2, 0);
    g->addWidget(unilateral_, 2, 1);
    return column;
}

QWidget* Towas::build_percent_panels() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    const auto& positions = owas::positions();
    auto panel = [&](const QString& name, const QString& title, int first, int last, QLabel*& risk) {
        QVBoxLayout* body = nullptr;
        QFrame* frame = card(name, title, body);
        body->addWidget(
            make_label(name + QStringLiteral("_header"), QStringLiteral("Percent of time in posture"), "caption"));
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(4);
        for (int cual = first; cual <= last; ++cual) {
            const auto i = static_cast<std::size_t>(cual - 1);
            const int r = cual - first;
            auto* caption = make_label({}, qs(positions[i].caption), "caption");
            caption->setFixedWidth(170);
            grid->addWidget(caption, r, 0);
            percent_scales_[i] = new owas_ui::PercentScale(owas::row_bands(cual));
            percent_scales_[i]->setObjectName(QStringLiteral("percent_scale_%1").arg(cual));
            grid->addWidget(percent_scales_[i], r, 1);
            percent_labels_[i] =
                make_label(QStringLiteral("percent_label_%1").arg(cual), QStringLiteral("0%"), "percent");
            percent_labels_[i]->setFixedWidth(62);
            percent_labels_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(percent_labels_[i], r, 2);
        }
        body->addLayout(grid);
        auto* risk_row = new QHBoxLayout;
        risk_row->addWidget(make_label({}, QStringLiteral("Segment risk:"), "caption"));
        risk = make_label(name + QStringLiteral("_risk"), QStringLiteral("Acceptable"), "risk");
        risk_row->addWidget(risk, 1);
        body->addLayout(risk_row);
        layout->addWidget(frame);
    };
    panel(QStringLiteral("trunk_percent"), QStringLiteral("Trunk"), 1, 4, trunk_risk_);
    panel(QStringLiteral("arms_percent"), QStringLiteral("Arms"), 5, 7, arms_risk_);
    panel(QStringLiteral("legs_percent"), QStringLiteral("Legs"), 8, 13, legs_risk_);

    auto* charts = new QHBoxLayout;
    charts->setSpacing(10);
    const QColor c1 = colour_of(owas::category_colour(1));
    members_chart_ = new owas_ui::BarChart(QStringLiteral("Members Global Risk"),
                                           {{QStringLiteral("Trunk"), 1, c1},
                                            {QStringLiteral("Arms"), 1, c1},
                                            {QStringLiteral("Legs"), 1, c1},
                                            {QStringLiteral("All"), 1, c1}},
                                           4, false, false);
    members_chart_->setObjectName(QStringLiteral("members_chart"));
    instant_chart_ = new owas_ui::BarChart(QStringLiteral("Instantaneous Posture Code and Risk"),
                                           {{QStringLiteral("Trunk"), 0, kPostureBar},
                                            {QStringLiteral("Arms"), 0, kPostureBar},
                                            {QStringLiteral("Legs"), 0, kPostureBar},
                                            {QStringLiteral("Load"), 0, kLoadBar},
                                            {QStringLiteral("Risk"), 0, kRiskBar}},
                                           9, true, true);
    instant_chart_->setObjectName(QStringLiteral("instantaneous_chart"));
    for (owas_ui::BarChart* chart : {members_chart_, instant_chart_}) {
        QVBoxLayout* body = nullptr;
        QFrame* frame = card(chart->objectName() + QStringLiteral("_panel"), QString(), body);
        body->addWidget(chart);
        charts->addWidget(frame, 1);
    }
    layout->addLayout(charts, 1);
    column->setFixedWidth(620);
    return column;
}

QWidget* Towas::build_risk_column() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QVBoxLayout* body = nullptr;

    // OWAS CODE.
    layout->addWidget(card(QStringLiteral("code_panel"), QStringLiteral("OWAS CODE"), body));
    auto* code = new QGridLayout;
    const std::array<QString, 4> captions = {QStringLiteral("Trunk"), QStringLiteral("Arms"), QStringLiteral("Legs"),
                                             QStringLiteral("Load")};
    const std::array<QString, 4> names = {QStringLiteral("code_trunk"), QStringLiteral("code_arms"),
                                          QStringLiteral("code_legs"), QStringLiteral("code_load")};
    for (int i = 0; i < 4; ++i) {
        auto* c = make_label({}, captions[static_cast<std::size_t>(i)], "caption");
        c->setAlignment(Qt::AlignCenter);
        code->addWidget(c, 0, i);
        code_[static_cast<std::size_t>(i)] =
            make_label(names[static_cast<std::size_t>(i)], QStringLiteral("-"), "code");
        code_[static_cast<std::size_t>(i)]->setAlignment(Qt::AlignCenter);
        code->addWidget(code_[static_cast<std::size_t>(i)], 1, i);
    }
    body->addLayout(code);

    // RISK.
    layout->addWidget(card(QStringLiteral("risk_panel"), QStringLiteral("RISK"), body));
    body->addWidget(make_label({}, QStringLiteral("Instantaneous Risk"), "caption"));
    auto* instant_row = new QHBoxLayout;
    instant_diode_ = new owas_ui::DiodeNumber(1);
    instant_diode_->setObjectName(QStringLiteral("instantaneous_diode"));
    instant_diode_->setFixedSize(54, 54);
    instant_row->addWidget(instant_diode_);
    instant_text_ = make_label(QStringLiteral("instantaneous_text"), QString(), "risk");
    instant_row->addWidget(instant_text_, 1);
    body->addLayout(instant_row);

    // GLOBAL RISK.
    layout->addWidget(card(QStringLiteral("global_panel"), QStringLiteral("GLOBAL RISK"), body));
    body->addWidget(make_label({}, QStringLiteral("Global Risk"), "caption"));
    auto* global_row = new QHBoxLayout;
    global_diode_ = new owas_ui::DiodeNumber(4);
    global_diode_->setObjectName(QStringLiteral("global_diode"));
    global_diode_->setFixedSize(120, 54);
    global_row->addWidget(global_diode_);
    global_text_ = make_label(QStringLiteral("global_text"), QStringLiteral("-"), "risk");
    global_row->addWidget(global_text_, 1);
    body->addLayout(global_row);
    auto* table = new QGridLayout;
    table->setHorizontalSpacing(10);
    table->addWidget(
        make_label(QStringLiteral("risk_table_header"), QStringLiteral("Postures      Percentage"), "caption"), 0, 1, 1,
        2, Qt::AlignRight);
    for (int k = 0; k < 4; ++k) {
        const auto i = static_cast<std::size_t>(k);
        auto* swatch = new QLabel;
        swatch->setFixedSize(14, 14);
        const platform::Rgb8 c = owas::category_colour(k + 1);
        swatch->setStyleSheet(
            QStringLiteral("background: rgb(%1,%2,%3); border: 1px solid #8a96a3;").arg(c.r).arg(c.g).arg(c.b));
        auto* caption = make_label({}, QStringLiteral("Risk %1").arg(k + 1), "caption");
        auto* row = new QHBoxLayout;
        row->addWidget(swatch);
        row->addWidget(caption);
        table->addLayout(row, k + 1, 0);
        risk_counts_[i] = make_label(QStringLiteral("risk%1_count").arg(k + 1), QStringLiteral("-"), "value");
        risk_percents_[i] = make_label(QStringLiteral("risk%1_percent").arg(k + 1), QStringLiteral("-"), "value");
        for (QLabel* l : {risk_counts_[i], risk_percents_[i]})
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->addWidget(risk_counts_[i], k + 1, 1);
        table->addWidget(risk_percents_[i], k + 1, 2);
    }
    body->addLayout(table);

    // Category legend.
    layout->addWidget(card(QStringLiteral("legend_panel"), QStringLiteral("Action categories"), body));
    auto* legend = new QGridLayout;
    legend->setVerticalSpacing(4);
    for (int k = 0; k < 4; ++k) {
        auto* swatch = new QLabel;
        swatch->setObjectName(QStringLiteral("legend_swatch_%1").arg(k + 1));
        swatch->setFixedSize(28, 16);
        const platform::Rgb8 c = owas::category_colour(k + 1);
        swatch->setStyleSheet(
            QStringLiteral("background: rgb(%1,%2,%3); border: 1px solid #8a96a3;").arg(c.r).arg(c.g).arg(c.b));
        legend->addWidget(swatch, k / 2, (k % 2) * 2);
        legend->addWidget(make_label(QStringLiteral("legend_caption_%1").arg(k + 1), qs(owas::category_legend(k + 1))),
                          k / 2, (k % 2) * 2 + 1);
    }
    body->addLayout(legend);

    // Load.
    auto* load_box = new QGroupBox(QStringLiteral("Load"));
    load_box->setObjectName(QStringLiteral("RadioGroup1"));
    auto* load_layout = new QVBoxLayout(load_box);
    load_ = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(qs(owas::kLoadItems[static_cast<std::size_t>(i)]));
        b->setObjectName(QStringLiteral("RadioGroup1_%1").arg(i));
        load_->addButton(b, i);
        load_layout->addWidget(b);
    }
    load_->button(0)->setChecked(true);
    layout->addWidget(card(QStringLiteral("load_panel"), QString(), body));
    body->addWidget(load_box);

    // Plane grids of the tracker scene.
    QGroupBox* planes = owas_ui::plane_boxes(QStringLiteral("Auxiliar planes visibility"), 2, plane_boxes_);
    for (QCheckBox* box : plane_boxes_)
        connect(box, &QCheckBox::clicked, this, &Towas::CheckBox1Click);
    body->addWidget(planes);
    layout->addStretch(1);
    column->setFixedWidth(330);
    return column;
}

QWidget* Towas::build_thresholds_panel() {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("Panel1"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addWidget(make_label(QStringLiteral("Panel1_title"), QStringLiteral("Thresholds"), "title"));

    struct Edit {
        const char* name;
        const char* caption;
        const char* hint;
        int min, max, value;
    };
    const owas::Thresholds defaults;
    const std::array<Edit, 5> edits = {{
        {"SpinEdit2", "Straight up Threshold", "Max angle (\u00ba) to consider straight up trunk", 0, 30,
         defaults.trunk_straight},
        {"SpinEdit3", "Lateralization Thres.", "Min angle (\u00ba) to consider lateralized trunk", 0, 30,
         defaults.lateralisation},
        {"SpinEdit4", "Torsion Threshold", "Min angle (\u00ba) to consider trunk torsion", 0, 30, defaults.torsion},
        {"SpinEdit5", "Bilateral/Unilateral", "Min vertical distance (cm) between feet to consider unilateral support",
         1, 30, defaults.feet_cm},
        {"SpinEdit6", "Straight up Threshold",
         "Min angle (\u00ba) between thigh and lower leg to consider straight legs", 120, 170, defaults.knee_straight},
    }};
    auto group = [&](const QString& title, std::size_t first, std::size_t last) {
        auto* box = new QGroupBox(title);
        auto* grid = new QGridLayout(box);
        for (std::size_t i = first; i <= last; ++i) {
            const Edit& e = edits[i];
            auto* caption = make_label({}, QString::fromUtf8(e.caption), "caption");
            caption->setToolTip(QString::fromUtf8(e.hint));
            grid->addWidget(caption, static_cast<int>(i - first), 0);
            threshold_edits_[i] =
                make_spin(QString::fromLatin1(e.name), e.min, e.max, e.value, QString::fromUtf8(e.hint));
            connect(threshold_edits_[i], &QSpinBox::valueChanged, this, &Towas::read_thresholds);
            grid->addWidget(threshold_edits_[i], static_cast<int>(i - first), 1);
        }
        layout->addWidget(box);
    };
    group(QStringLiteral("Trunk"), 0, 2);
    group(QStringLiteral("Legs"), 3, 4);

    auto* ok = make_button(QStringLiteral("Button3"), QStringLiteral("Ok"), QStringLiteral("Close panel"));
    connect(ok, &QPushButton::clicked, panel, &QWidget::hide);
    layout->addWidget(ok, 0, Qt::AlignRight);
    panel->adjustSize();
    return panel;
}

// --- Controls --------------------------------------------------------------

void Towas::read_thresholds() {
    thresholds_.trunk_straight = threshold_edits_[0]->value();
    thresholds_.lateralisation = threshold_edits_[1]->value();
    thresholds_.torsion = threshold_edits_[2]->value();
    thresholds_.feet_cm = threshold_edits_[3]->value();
    thresholds_.knee_straight = threshold_edits_[4]->value();
}

owas::FrequencyUnit Towas::frequency_unit() const {
    return unit_->currentIndex() == 1   ? owas::FrequencyUnit::Minute
           : unit_->currentIndex() == 2 ? owas::FrequencyUnit::Hour
                                        : owas::FrequencyUnit::Second;
}

void Towas::SpinEdit1Change() {
    timer_->setInterval(owas::observation_interval_ms(frequency_->value(), frequency_unit()));
}

void Towas::CheckBox1Click() { Q_EMIT plane_visibility_changed(owas_ui::plane_visibility(plane_boxes_)); }

void Towas::Button2Click() {
    const QPoint right_bottom =
        thresholds_button_->mapTo(this, QPoint(thresholds_button_->width(), thresholds_button_->height()));
    panel1_->adjustSize();
    panel1_->move(right_bottom.x() - 25, right_bottom.y());
    panel1_->show();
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
    if (!event->spontaneous())
        timer_->stop();
}

void Towas::place_below(const QWidget* depth_view) {
    if (!depth_view)
        return;
    QPoint place(x(), depth_view->y() + depth_view->height() + 3);
    const QScreen* on = depth_view->screen() ? depth_view->screen() : QGuiApplication::primaryScreen();
    if (!on) {
        move(place);
        return;
    }
    // Inside the screen's free area; a smaller screen gets the scroll bars.
    const QRect area = on->availableGeometry();
    QSize frame = frameGeometry().size() - size();
    if (frame.isEmpty())
        frame = QSize(2, 32);  // not shown yet: about a title bar
    resize(QSize(1600, 1000).boundedTo(area.size() - frame));
    const QSize outer = size() + frame;
    place.setX(std::max(area.left(), std::min(place.x(), area.right() + 1 - outer.width())));
    place.setY(std::max(area.top(), std::min(place.y(), area.bottom() + 1 - outer.height())));
    move(place);
}

void Towas::set_camera_pictures(const QImage& rgb, const QImage& depth) {
    owas_ui::show_picture(rgb_thumbnail_, rgb);
    owas_ui::show_picture(depth_thumbnail_, depth);
}

QString Towas::application_folder() const {
    return app_folder_.isEmpty() ? QCoreApplication::applicationDirPath() : app_folder_;
}

// --- The observation tick --------------------------------------------------

owas::TickInput Towas::tick_input() const {
    return owas::observation_input(acquisition_, {.use_inferred = use_inferred_->isChecked(),
                                                  .thresholds = thresholds_,
                                                  .load_index = load_->checkedId(),
                                                  .interval_ms = timer_->interval()});
}

void Towas::Timer1Timer() {
    Q_EMIT observation_starting();

    // Each evaluation stands alone: a failure ends this one and the next tick
    // tries again.
    try {
        const owas::TickOutcome out = cycle_->tick(tick_input());
        status_->setText(status_text(out.kind));
        switch (out.kind) {
        case owas::TickKind::NoSkeleton: return;
        case owas::TickKind::CapacityReached:
            ui::DialogService::warning(this, qs(out.message->text), qs(out.message->caption));
            switch_->setChecked(false);
            timer_->stop();
            return;
        case owas::TickKind::Filtered:
        case owas::TickKind::NoSkeletonInSet: show_counters(); return;
        case owas::TickKind::Incomplete:
            show_counters();
            Q_EMIT planes_placed(out.classification.planes);
            show_trunk(out.classification);
            show_figures();
            return;
        case owas::TickKind::Stored: break;
        }
        const owas::ClassificationResult& r = out.classification;
        show_counters();
        Q_EMIT planes_placed(r.planes);
        show_trunk(r);
        show_arms_legs(r);
        show_figures();
        show_percent(cycle_->percent_display());
        show_risk(cycle_->risk_display());
        for (owas_ui::TimeChart* chart : {trunk_chart_, arms_chart_, legs_chart_})
            chart->schedule_refresh();
    } catch (...) {}
}

QString Towas::status_text(owas::TickKind kind) {
    switch (kind) {
    case owas::TickKind::NoSkeleton: return QStringLiteral("Not observing: no skeleton is tracked.");
    case owas::TickKind::CapacityReached: return QStringLiteral("Not observing: the history is full.");
    case owas::TickKind::Filtered: return QStringLiteral("Not observing: a key joint is inferred or not tracked.");
    case owas::TickKind::NoSkeletonInSet: return QStringLiteral("Not observing: Device 1 holds no skeleton.");
    case owas::TickKind::Incomplete: return QStringLiteral("Not observing: the joint table is not filled yet.");
    case owas::TickKind::Stored: break;
    }
    return QStringLiteral("Observing.");
}

void Towas::show_counters() {
    observations_->setText(QString::number(cycle_->num_observaciones()));
    inferred_->setText(QString::number(cycle_->cuenta_inferidos()));
    not_tracked_->setText(QString::number(cycle_->cuenta_no_seguidos()));
}

void Towas::show_trunk(const owas::ClassificationResult& r) {
    lateralization_->setText(QString::fromStdString(r.lateralisation.text()));
    torsion_->setText(QString::fromStdString(r.torsion.text()));
    flexion_->setText(QString::fromStdString(r.flexion.text()));
    trunk_text_->setText(qs(r.trunk_text));
    trunk_digit_->setText(QString::number(r.trunk));
    instant_chart_->set_value(0, r.trunk);
}

void Towas::show_arms_legs(const owas::ClassificationResult& r) {
    right_arm_->setText(qs(r.right_arm_text));
    left_arm_->setText(qs(r.left_arm_text));
    arms_digit_->setText(QString::number(r.arms));
    instant_chart_->set_value(1, r.arms);
    unilateral_->setText(r.unilateral ? QStringLiteral("Yes") : QStringLiteral("No"));
    legs_text_->setText(qs(r.legs_text));
    legs_digit_->setText(QString::number(r.legs));
    instant_chart_->set_value(2, r.legs);
    instant_chart_->set_value(3, r.load);
}

// Each segment panel shows the picture of the classifier's last digit.
void Towas::show_figures() {
    const owas::Classifier& c = cycle_->classifier();
    auto pick = [](QStackedWidget* stack, std::string_view name) {
        if (name.empty())
            return;
        if (auto* w = stack->findChild<QWidget*>(qs(name)))
            stack->setCurrentWidget(w);
    };
    pick(trunk_pictures_, owas::trunk_picture(c.last_trunk() ? c.last_trunk() : 1));
    pick(arms_pictures_, owas::arms_picture(c.last_arms() ? c.last_arms() : 1));
    // L1 (sitting) is never classified: standing is the picture until a digit is set.
    pick(legs_pictures_, owas::legs_picture(c.last_legs() >= 2 ? c.last_legs() : 2));
}

void Towas::show_reset_segments() {
    for (QLabel* l : {lateralization_, torsion_, flexion_, trunk_text_, trunk_digit_, arms_digit_, legs_digit_,
                      right_arm_, left_arm_, legs_text_})
        l->setText(QStringLiteral("-"));
    unilateral_->setText(QStringLiteral("No"));
}

void Towas::show_percent(const owas::PercentDisplay& d) {
    for (std::size_t i = 0; i < d.rows.size(); ++i) {
        percent_labels_[i]->setText(QString::fromStdString(d.rows[i].label));
        percent_scales_[i]->set_marker_left(d.rows[i].marker_left);
    }
    const std::array<const owas::SegmentBar*, 4> bars = {&d.trunk, &d.arms, &d.legs, &d.all};
    for (int i = 0; i < 4; ++i)
        members_chart_->set_bar(i, bars[static_cast<std::size_t>(i)]->risk,
                                colour_of(bars[static_cast<std::size_t>(i)]->colour));
    trunk_risk_->setText(qs(d.trunk.text));
    arms_risk_->setText(qs(d.arms.text));
    legs_risk_->setText(qs(d.legs.text));
}

void Towas::show_risk(const owas::RiskDisplay& d) {
    for (std::size_t i = 0; i < 4; ++i)
        code_[i]->setText(QString::fromStdString(d.code[i]));
    instant_diode_->setText(QString::fromStdString(d.instantaneous_diode));
    if (!d.instantaneous_text.empty())
        instant_text_->setText(qs(d.instantaneous_text));
    if (d.instantaneous > 0)
        instant_chart_->set_value(4, d.instantaneous);
    global_diode_->setText(QString::fromStdString(d.global_diode));
    global_text_->setText(qs(d.global_text));
    for (std::size_t k = 0; k < 4; ++k) {
        risk_counts_[k]->setText(QString::fromStdString(d.counts[k]));
        risk_percents_[k]->setText(QString::fromStdString(d.percentages[k]));
    }
}

void Towas::refresh_time_charts() {
    for (owas_ui::TimeChart* chart : {trunk_chart_, arms_chart_, legs_chart_})
        chart->refresh();
}

void Towas::Button1Click() {
    cycle_->reset();
    for (int i = 0; i < instant_chart_->bar_count(); ++i)
        instant_chart_->set_value(i, 1);
    show_counters();
    show_reset_segments();
    show_percent(cycle_->percent_display());
    show_risk(cycle_->risk_display());
    load_->button(0)->setChecked(true);
    refresh_time_charts();
}

// --- The report ------------------------------------------------------------

void Towas::set_held_timers(std::vector<QTimer*> timers) { held_timers_.assign(timers.begin(), timers.end()); }

std::vector<Towas::SavedTimer> Towas::stop_report_timers() {
    std::vector<SavedTimer> saved;
    for (const QPointer<QTimer>& t : held_timers_)
        saved.push_back({t});
    saved.push_back({timer_});
    for (SavedTimer& s : saved)
        if (s.timer) {
            s.active = s.timer->isActive();
            s.timer->stop();
        }
    return saved;
}

void Towas::restore_timers(const std::vector<SavedTimer>& saved) {
    for (const SavedTimer& s : saved)
        if (s.timer) {
            if (s.active)
                s.timer->start();
            else
                s.timer->stop();
        }
}

void Towas::Button5Click() {
    const std::vector<SavedTimer> saved = stop_report_timers();
    if (cycle_->num_observaciones() > kHugeReport &&
        !ui::DialogService::question(this, QString::fromLatin1(kHugeReportQuestion),
                                     ui::DialogService::Kind::Warning)) {
        restore_timers(saved);
        return;
    }
    Q_EMIT report_starting();

    const std::filesystem::path folder = QDir(application_folder()).filesystemAbsolutePath();
    report::RunRequest request;
    request.project = folder / report::kProjectFileName;
    request.app_dir = folder;
    request.items =
        owas::report_items(*cycle_, {frequency_->value(), frequency_unit(), load_->checkedId(), thresholds_});
    request.kind = pdf_->isChecked() ? report::OutputKind::Pdf : report::OutputKind::Text;
    request.date = report::format_datetime(platform::Clock::instance().now_datetime());
    request.rows = owas::report_rows(cycle_->history());
    if (request.kind == report::OutputKind::Pdf)
        request.charts = owas::report_charts(*cycle_);

    // A long report shows how far it is, and the windows keep repainting.
    std::unique_ptr<QProgressDialog> progress;
    if (cycle_->num_observaciones() > kProgressFrom) {
        progress =
            std::make_unique<QProgressDialog>(QStringLiteral("Producing the report..."), QString(), 0, 100, this);
        progress->setObjectName(QStringLiteral("report_progress"));
        progress->setWindowTitle(QStringLiteral("Report"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
        progress->setValue(0);
        request.progress = [&](double done) {
            progress->setValue(static_cast<int>(done * 100));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
    }
    report::PdfRenderer pdf;
    const report::RunResult result = report::run_report(request, &pdf);
    progress.reset();
    request.rows = {};
    if (!result.status) {
        std::fprintf(stderr, "%s\n", result.status.error().text().c_str());
        ui::DialogService::information(this, QString::fromLatin1(kReportFailure));
    } else if (opener_) {
        opener_(result.output.string());  // a missing viewer is not reported
    }

    Q_EMIT report_finished();
    restore_timers(saved);
}
