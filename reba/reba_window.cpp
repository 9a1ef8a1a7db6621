#include "reba/reba_window.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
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

#include "owas/ui/bar_chart.h"
#include "owas/ui/panel_parts.h"
#include "owas/ui/switch_button.h"
#include "reba/core/evaluation_input.h"
#include "reba/ui/round_gauge.h"
#include "tracker/core/acquisition.h"

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

using owas_ui::card;
using owas_ui::make_button;

QLabel* make_label(const QString& text, const char* role = nullptr, const QString& name = {}) {
    return owas_ui::make_label(name, text, role);
}

struct LineSpec {
    QColor colour;
    double width;
};

// A chart with a fixed left axis from 0 to y_max, no legend and no panning.
QChartView* make_chart(const QString& name, const QString& title, double y_max, const QVector<LineSpec>& lines,
                       QVector<QLineSeries*>& series, QValueAxis*& x_axis) {
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
    chart->setAnimationOptions(QChart::NoAnimation);
    if (!title.isEmpty())
        chart->setTitle(title);
    x_axis = new QValueAxis;
    x_axis->setRange(0, 10);
    x_axis->setTickCount(6);
    x_axis->setLabelFormat(QStringLiteral("%.0f"));
    auto* y_axis = new QValueAxis;
    y_axis->setRange(0, y_max);
    // Whole-number ticks: every unit up to 6, every third above.
    y_axis->setTickCount(y_max <= 6 ? static_cast<int>(y_max) + 1 : static_cast<int>(y_max) / 3 + 1);
    y_axis->setLabelFormat(QStringLiteral("%d"));
    for (QValueAxis* a : {x_axis, y_axis}) {
        QFont f = a->labelsFont();
        f.setPointSizeF(f.pointSizeF() * 0.8);
        a->setLabelsFont(f);
    }
    chart->addAxis(x_axis, Qt::AlignBottom);
    chart->addAxis(y_axis, Qt::AlignLeft);
    for (int i = 0; i < lines.size(); ++i) {
        auto* line = new QLineSeries;
        line->setObjectName(QStringLiteral("%1_series%2").arg(name).arg(i));
        line->setPen(QPen(lines[i].colour, lines[i].width));
        chart->addSeries(line);
        line->attachAxis(x_axis);
        line->attachAxis(y_axis);
        series.push_back(line);
    }
    auto* view = new QChartView(chart);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    view->setMinimumHeight(120);
    return view;
}

const char* kStyle = R"(
QWidget#reba_content { background: #eef1f5; }
QFrame[card="true"] { background: #ffffff; border: 1px solid #d5dbe3; border-radius: 6px; }
QFrame#Panel1 { background: #ffffff; border: 1px solid #8a96a3; border-radius: 6px; }
QLabel { color: #16202a; }
QLabel[role="title"] { font-weight: 600; color: #24313f; font-size: 11pt; }
QLabel[role="caption"] { color: #5a6775; }
QLabel[role="head"] { color: #5a6775; font-weight: 600; }
QLabel[role="cell"] { font-weight: 600; color: #16202a; background: #f3f6f9; border: 1px solid #d5dbe3;
                      border-radius: 3px; padding: 1px 4px; min-width: 30px; qproperty-alignment: AlignCenter; }
QLabel[role="total"] { font-weight: 700; color: #1a73e8; font-size: 13pt; min-width: 30px;
                       qproperty-alignment: AlignCenter; }
QLabel[role="warning"] { color: #ffffff; background: #d0021b; padding: 1px 4px; border-radius: 3px;
                        font-weight: 600; }
QLabel[role="thumb"] { background: #1b2430; border: 1px solid #3b4754; }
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
    content->setStyleSheet(QString::fromLatin1(kStyle));
    auto* main = new QVBoxLayout(content);
    main->setContentsMargins(8, 8, 8, 8);
    main->setSpacing(8);
    main->addWidget(build_toolbar());
    auto* columns = new QHBoxLayout;
    columns->setSpacing(8);
    columns->addWidget(build_segments(), 1);
    columns->addWidget(build_summary(), 0);
    main->addLayout(columns, 1);
    setWidget(content);

    panel_ = build_thresholds_panel();
    panel_->setParent(content);
    panel_->hide();
    read_thresholds();
    resize(1560, 860);
}

Treba::~Treba() = default;

QLabel* Treba::cell(const QString& name, const QString& text) {
    QLabel* l = make_label(text, "cell", name);
    cells_[name] = l;
    return l;
}

QWidget* Treba::build_toolbar() {
    QVBoxLayout* body = nullptr;
    QFrame* bar = card(QStringLiteral("toolbar"), QString(), body);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    body->addLayout(row);

    row->addWidget(make_label(QStringLiteral("REBA"), "title"));
    switch_ = new owas_ui::SwitchButton;
    switch_->setObjectName(QStringLiteral("AdvSmoothSlider1"));
    switch_->setToolTip(QStringLiteral("Enable/Disable REBA assessment"));
    switch_->setChecked(false);
    connect(switch_, &QAbstractButton::toggled, this, &Treba::switch_changed);
    row->addWidget(switch_);
    row->addSpacing(8);

    row->addWidget(make_label(QStringLiteral("Frecuency"), "caption"));
    frequency_ = new QSpinBox;
    frequency_->setObjectName(QStringLiteral("SpinEdit1"));
    frequency_->setRange(1, 10);
    frequency_->setValue(5);
    frequency_->setToolTip(QStringLiteral("Evaluations per second"));
    connect(frequency_, &QSpinBox::valueChanged, this, &Treba::SpinEdit1Change);
    row->addWidget(frequency_);
    row->addWidget(make_label(QStringLiteral("per second"), "caption"));
    row->addSpacing(8);

    auto* clear = make_button(QStringLiteral("Button1"), QStringLiteral("Clear Graphics"),
                              QStringLiteral("Empty the segment charts"));
    connect(clear, &QPushButton::clicked, this, &Treba::clear_graphics);
    row->addWidget(clear);
    thresholds_button_ =
        make_button(QStringLiteral("Button2"), QStringLiteral("Thresholds"), QStringLiteral("Angle Thresholds"));
    connect(thresholds_button_, &QPushButton::clicked, this, &Treba::ButtonThresholdsClick);
    row->addWidget(thresholds_button_);
    row->addSpacing(8);

    QGroupBox* planes = owas_ui::plane_boxes(QStringLiteral("Visibility"), 4, plane_boxes_);
    for (QCheckBox* box : plane_boxes_)
        connect(box, &QCheckBox::clicked, this, &Treba::CheckBox1Click);
    row->addWidget(planes);
    row->addStretch(1);

    rgb_thumbnail_ = owas_ui::add_thumbnail(row, QStringLiteral("rgb_thumbnail"), QStringLiteral("RGB Camera"));
    depth_thumbnail_ = owas_ui::add_thumbnail(row, QStringLiteral("depth_thumbnail"), QStringLiteral("Depth Camera"));
    return bar;
}

QWidget* Treba::build_segments() {
    auto* grid_widget = new QWidget;
    auto* grid = new QGridLayout(grid_widget);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);

    const QColor red(255, 0, 0);
    // A panel: its cells above, its chart below. Returns the cells' grid.
    auto panel = [&](const QString& name, const QString& title, int row, int column, const QVector<LineSpec>& lines,
                     const std::vector<reba::Segment>& fed) {
        QVBoxLayout* body = nullptr;
        QFrame* frame = card(name, title, body);
        auto* cells = new QGridLayout;
        cells->setHorizontalSpacing(6);
        cells->setVerticalSpacing(3);
        body->addLayout(cells);
        QVector<QLineSeries*> series;
        QValueAxis* x_axis = nullptr;
        body->addWidget(make_chart(name + QStringLiteral("_chart"), QString(), 6, lines, series, x_axis), 1);
        for (std::size_t i = 0; i < fed.size(); ++i) {
            series_[static_cast<std::size_t>(fed[i])] = series[static_cast<int>(i)];
            x_axes_[static_cast<std::size_t>(fed[i])] = x_axis;
        }
        grid->addWidget(frame, row, column);
        return std::pair{frame, cells};
    };
    auto head = [](QGridLayout* g, int column, const QString& text, int span = 1) {
        auto* l = make_label(text, "head");
        l->setAlignment(Qt::AlignCenter);
        g->addWidget(l, 0, column, 1, span);
    };
    auto caption = [](QGridLayout* g, int row, const QString& text, const char* role = "caption") {
        QLabel* l = make_label(text, role);
        g->addWidget(l, row, 0);
        return l;
    };
    auto total = [&](QGridLayout* g, int row, int column, const QString& name) {
        QLabel* l = cell(name);
        l->setProperty("role", QStringLiteral("total"));
        g->addWidget(l, row, column);
    };
    // An angle cell the layout keeps room for but never shows.
    auto hidden = [](QGridLayout* g, int row, int column) {
        auto* l = make_label(QStringLiteral("-"), "cell");
        QSizePolicy p = l->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        l->setSizePolicy(p);
        l->hide();
        g->addWidget(l, row, column);
    };

    // Trunk and neck: one angle and one score per row.
    {
        auto [frame, g] =
            panel(QStringLiteral("trunk_panel"), QStringLiteral("Trunk"), 0, 0, {{red, 1.5}}, {reba::Segment::Trunk});
        head(g, 1, QStringLiteral("Angle"));
        head(g, 2, QStringLiteral("Score"));
        const char* rows[][3] = {{"Flexion", "Label15", "Label8"},
                                 {"Lateralization", "Label23", "Label24"},
                                 {"Torsion", "Label28", "Label27"}};
        for (int r = 0; r < 3; ++r) {
            caption(g, r + 1, QString::fromLatin1(rows[r][0]));
            g->addWidget(cell(QString::fromLatin1(rows[r][1])), r + 1, 1);
            g->addWidget(cell(QString::fromLatin1(rows[r][2])), r + 1, 2);
        }
        caption(g, 4, QStringLiteral("Trunk punctuation:"));
        total(g, 4, 2, QStringLiteral("Label30"));
    }
    {
        auto [frame, g] =
            panel(QStringLiteral("neck_panel"), QStringLiteral("Neck"), 0, 1, {{red, 1.5}}, {reba::Segment::Neck});
        head(g, 1, QStringLiteral("Angle"));
        head(g, 2, QStringLiteral("Score"));
        const char* rows[][3] = {{"Flexion", "Label42", "Label43"},
                                 {"Lateralization", "Label44", "Label45"},
                                 {"Torsion", "Label46", "Label47"}};
        for (int r = 0; r < 3; ++r) {
            QLabel* c = caption(g, r + 1, QString::fromLatin1(rows[r][0]), r == 2 ? "warning" : "caption");
            if (r == 2) {
                c->setObjectName(QStringLiteral("neck_torsion_caption"));
                c->setToolTip(QStringLiteral("Neck torsion is not measured"));
            }
            g->addWidget(cell(QString::fromLatin1(rows[r][1])), r + 1, 1);
            g->addWidget(cell(QString::fromLatin1(rows[r][2])), r + 1, 2);
        }
        caption(g, 4, QStringLiteral("Neck punctuation:"));
        total(g, 4, 2, QStringLiteral("Label48"));
    }
    // Right and left columns, each an angle and a score.
    auto sided_heads = [&](QGridLayout* g) {
        head(g, 1, QStringLiteral("Right"), 2);
        head(g, 3, QStringLiteral("Left"), 2);
    };
    {
        auto [frame, g] =
            panel(QStringLiteral("legs_panel"), QStringLiteral("Legs"), 0, 2, {{red, 1.5}}, {reba::Segment::Legs});
        sided_heads(g);
        caption(g, 1, QStringLiteral("Flexion"));
        g->addWidget(cell(QStringLiteral("Label119")), 1, 1);
        g->addWidget(cell(QStringLiteral("Label143")), 1, 3);
        caption(g, 2, QStringLiteral("Unilaterla Support"));
        g->addWidget(cell(QStringLiteral("Label115")), 2, 3);
        caption(g, 3, QStringLiteral("Legs punctuation:"));
        total(g, 3, 4, QStringLiteral("Label114"));
        // The legs take no input.
        frame->setEnabled(false);
    }
    {
        auto [frame, g] =
            panel(QStringLiteral("upper_arm_panel"), QStringLiteral("Upper arm"), 1, 0,
                  {{red, 1.5}, {QColor(159, 0, 0), 1.5}}, {reba::Segment::LeftUpperArm, reba::Segment::RightUpperArm});
        sided_heads(g);
        caption(g, 1, QStringLiteral("Flexion"));
        g->addWidget(cell(QStringLiteral("Label67")), 1, 1);
        g->addWidget(cell(QStringLiteral("Label64")), 1, 2);
        g->addWidget(cell(QStringLiteral("Label26")), 1, 3);
        g->addWidget(cell(QStringLiteral("Label74")), 1, 4);
        caption(g, 2, QStringLiteral("Abduction"));
        hidden(g, 2, 1);
        g->addWidget(cell(QStringLiteral("Label63")), 2, 2);
        hidden(g, 2, 3);
        g->addWidget(cell(QStringLiteral("Label75")), 2, 4);
        caption(g, 3, QStringLiteral("Elevation"));
        hidden(g, 3, 1);
        g->addWidget(cell(QStringLiteral("Label62")), 3, 2);
        g->addWidget(cell(QStringLiteral("Label49")), 3, 3);
        g->addWidget(cell(QStringLiteral("Label76")), 3, 4);
        caption(g, 4, QStringLiteral("Upper arm punct.:"));
        total(g, 4, 2, QStringLiteral("Label61"));
        total(g, 4, 4, QStringLiteral("Label77"));
    }
    {
        auto [frame, g] =
            panel(QStringLiteral("lower_arm_panel"), QStringLiteral("Lower arm"), 1, 1,
                  {{red, 1.5}, {QColor(128, 0, 0), 1.5}}, {reba::Segment::LeftLowerArm, reba::Segment::RightLowerArm});
        sided_heads(g);
        caption(g, 1, QStringLiteral("Flexion"));
        g->addWidget(cell(QStringLiteral("Label81")), 1, 1);
        g->addWidget(cell(QStringLiteral("Label80")), 1, 2);
        g->addWidget(cell(QStringLiteral("Label79")), 1, 3);
        g->addWidget(cell(QStringLiteral("Label78")), 1, 4);
        caption(g, 2, QStringLiteral("Lower arm punct.:"));
        total(g, 2, 2, QStringLiteral("Label94"));
        total(g, 2, 4, QStringLiteral("Label95"));
    }
    {
        auto [frame, g] = panel(QStringLiteral("wrist_panel"), QStringLiteral("Wrist"), 1, 2, {{red, 1.5}}, {});
        sided_heads(g);
        caption(g, 1, QStringLiteral("Flexion"));
        g->addWidget(cell(QStringLiteral("wrist_right_flexion")), 1, 1);
        g->addWidget(cell(QStringLiteral("wrist_right_flexion_score")), 1, 2);
        g->addWidget(cell(QStringLiteral("Label91")), 1, 3);
        g->addWidget(cell(QStringLiteral("wrist_left_flexion_score")), 1, 4);
        caption(g, 2, QStringLiteral("Deviation"));
        g->addWidget(cell(QStringLiteral("wrist_right_deviation")), 2, 1);
        g->addWidget(cell(QStringLiteral("wrist_right_deviation_score")), 2, 2);
        g->addWidget(cell(QStringLiteral("wrist_left_deviation")), 2, 3);
        g->addWidget(cell(QStringLiteral("wrist_left_deviation_score")), 2, 4);
        caption(g, 3, QStringLiteral("Wrist punct.:"));
        total(g, 3, 2, QStringLiteral("wrist_right_score"));
        total(g, 3, 4, QStringLiteral("wrist_left_score"));
    }
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    return grid_widget;
}

QWidget* Treba::build_summary() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QVBoxLayout* body = nullptr;

    QVector<owas_ui::BarChart::Bar> bars;
    for (const BarSpec& b : kBars)
        bars.push_back({QString::fromLatin1(b.label), 0, QColor(b.r, b.g, b.b)});
    bars_ = new owas_ui::BarChart(QStringLiteral("Instantaneous Reba Index"), bars, 9, true, false);
    bars_->setObjectName(QStringLiteral("instantaneous_chart"));
    bars_->set_vertical_captions(true);
    bars_->setMinimumHeight(260);
    layout->addWidget(card(QStringLiteral("instantaneous_panel"), QString(), body), 1);
    body->addWidget(bars_);

    // The continuous chart and the action-level gauge side by side.
    auto* middle = new QHBoxLayout;
    middle->setSpacing(8);
    QVector<QLineSeries*> continuous;
    QValueAxis* x_axis = nullptr;
    middle->addWidget(card(QStringLiteral("continuous_panel"), QString(), body), 1);
    body->addWidget(make_chart(QStringLiteral("continuous_chart"), QStringLiteral("Continous Reba Index"), 9,
                               {{QColor(0, 128, 255), 1.5}, {QColor(0, 128, 0), 1.5}, {QColor(255, 0, 0), 3}},
                               continuous, x_axis));
    middle->addWidget(card(QStringLiteral("action_panel"), QString(), body), 0);
    auto* gauge = new reba_ui::RoundGauge(QStringLiteral("Acction Level"), 1, 15, 14,
                                          {{1, 2, QColor(225, 255, 225)},
                                           {2, 4, QColor(255, 234, 213)},
                                           {4, 8, QColor(255, 187, 119)},
                                           {8, 11, QColor(255, 128, 128)},
                                           {11, 15, QColor(255, 0, 0)}});
    gauge->setObjectName(QStringLiteral("gauge_action_level"));
    gauge->setFixedSize(175, 175);
    body->addWidget(gauge);
    auto* risk = make_label(QStringLiteral("No Risk"), nullptr, QStringLiteral("Label_risk"));
    risk->setAlignment(Qt::AlignCenter);
    body->addWidget(risk);
    layout->addLayout(middle, 0);

    layout->addWidget(card(QStringLiteral("punctuations_panel"), QStringLiteral("Punctuations"), body));
    auto* g = new QGridLayout;
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(3);
    const QStringList columns = {
        QStringLiteral("A Group"),  QStringLiteral("B Group"),    QStringLiteral("Load"),        QStringLiteral("Grip"),
        QStringLiteral("C Punct."), QStringLiteral("Reba Index"), QStringLiteral("Action Level")};
    for (int c = 0; c < columns.size(); ++c) {
        auto* h = make_label(columns[c], "head");
        h->setAlignment(Qt::AlignCenter);
        g->addWidget(h, 0, c + 1);
    }
    const QStringList rows = {QStringLiteral("Left"), QStringLiteral("Right")};
    for (int r = 0; r < rows.size(); ++r) {
        g->addWidget(make_label(rows[r], "caption"), r + 1, 0);
        for (int c = 0; c < columns.size(); ++c)
            g->addWidget(cell(QStringLiteral("punctuation_%1_%2").arg(r).arg(c)), r + 1, c + 1);
    }
    body->addLayout(g);
    column->setFixedWidth(560);
    return column;
}

QFrame* Treba::build_thresholds_panel() {
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("Panel1"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addWidget(make_label(QStringLiteral("Thresholds"), "title"));
    const reba::Thresholds defaults;
    QGroupBox* box = nullptr;
    QGridLayout* grid = nullptr;
    std::string_view group;
    for (std::size_t i = 0; i < reba::kThresholdSpecs.size(); ++i) {
        const reba::ThresholdSpec& s = reba::kThresholdSpecs[i];
        if (s.group != group) {
            group = s.group;
            box = new QGroupBox(qs(s.group));
            grid = new QGridLayout(box);
            layout->addWidget(box);
        }
        const int row = grid->rowCount();
        auto* caption = make_label(qs(s.caption), "caption");
        grid->addWidget(caption, row, 0);
        auto* edit = new QSpinBox;
        edit->setObjectName(qs(s.spin_edit));
        edit->setRange(s.minimum, s.maximum);
        edit->setValue(defaults.*s.field);
        edit->setToolTip(QStringLiteral("%1 (%2)").arg(qs(s.caption), qs(s.unit)));
        connect(edit, &QSpinBox::valueChanged, this, &Treba::read_thresholds);
        threshold_edits_[i] = edit;
        grid->addWidget(edit, row, 1);
    }
    auto* ok = make_button(QStringLiteral("Button3"), QStringLiteral("Ok"), QStringLiteral("Close panel"));
    connect(ok, &QPushButton::clicked, panel, &QWidget::hide);
    layout->addWidget(ok, 0, Qt::AlignRight);
    panel->adjustSize();
    return panel;
}

// --- Controls --------------------------------------------------------------

void Treba::read_thresholds() {
    for (std::size_t i = 0; i < reba::kThresholdSpecs.size(); ++i)
        thresholds_.*reba::kThresholdSpecs[i].field = threshold_edits_[i]->value();
}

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

void Treba::SpinEdit1Change() { timer_->setInterval(reba::evaluation_interval_ms(frequency_->value())); }

void Treba::CheckBox1Click() { Q_EMIT plane_visibility_changed(owas_ui::plane_visibility(plane_boxes_)); }

void Treba::set_camera_pictures(const QImage& rgb, const QImage& depth) {
    owas_ui::show_picture(rgb_thumbnail_, rgb);
    owas_ui::show_picture(depth_thumbnail_, depth);
}

void Treba::ButtonThresholdsClick() {
    const QPoint bottom_left =
        thresholds_button_->mapTo(panel_->parentWidget(), QPoint(0, thresholds_button_->height()));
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
    // Switching On from here is a switch change: the clock restarts.
    switch_->setChecked(true);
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
    Q_EMIT evaluation_starting();
    const tracker::TrackerCore& core = acquisition_.core();
    if (!core.skeleton_tracked)
        return;
    tiempo_reba_ += timer_->interval();

    Writer writer(*this);
    reba::resultado(reba::evaluation_input(acquisition_, thresholds_), puntuaciones_, &writer);
}
