/*
 * Builds the widgets of the REBA window: the toolbar, the six segment panels with their charts,
 * the summary column and the floating thresholds panel. No score is computed here; the
 * constructors create and arrange widgets and leave pointers to them for the window. Value labels
 * are entered by object name in a map the window passes in, and the evaluation later finds them by
 * that name. The segment charts are reached through series and x_axes, both indexed by
 * reba::Segment. Renaming a cell or reordering a chart's lines therefore changes where results
 * appear.
 */
#include "reba/ui/reba_panels.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QValueAxis>

#include <string_view>
#include <utility>
#include <vector>

#include "assessment/ui/panel_parts.h"
#include "assessment/ui/round_gauge.h"
#include "assessment/ui/switch_button.h"

namespace reba_ui {
namespace {

using assessment_ui::card;
using assessment_ui::make_button;
using assessment_ui::make_spin;
using assessment_ui::qs;

// Puts the text first and makes role and name optional. The role becomes the property that the
// style sheet's selectors match.
QLabel* make_label(const QString& text, const char* role = nullptr, const QString& name = {}) {
    return assessment_ui::make_label(name, text, role);
}

// One line of a chart. Its position in the list passed to make_chart is also its position in the
// series handed back.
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
    // Handed back through the reference parameter so that the caller can widen the axis as time
    // passes. The range 0 to 10 is the one clear_graphics restores, and six ticks on it fall at 0,
    // 2, 4, 6, 8 and 10.
    x_axis = new QValueAxis;
    x_axis->setRange(0, 10);
    x_axis->setTickCount(6);
    x_axis->setLabelFormat(QStringLiteral("%.0f"));
    auto* y_axis = new QValueAxis;
    // With y_max 6 the axis gets 7 ticks, one for each of 0 to 6. With 9 it gets 9 / 3 + 1 = 4, at
    // 0, 3, 6 and 9. A y_max above 6 should be a multiple of 3, or the ticks miss the whole
    // numbers that the "%d" labels show.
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
        // The first line of the chart "trunk_panel_chart" is named "trunk_panel_chart_series0".
        line->setObjectName(QStringLiteral("%1_series%2").arg(name).arg(i));
        line->setPen(QPen(lines[i].colour, lines[i].width));
        // attachAxis works only when the series and the axis already belong to the same chart, so
        // both axes are added before this loop and the series before it is attached. The chart
        // takes ownership of all of them.
        chart->addSeries(line);
        line->attachAxis(x_axis);
        line->attachAxis(y_axis);
        series.push_back(line);
    }
    // The view takes ownership of the chart, so the series and axis pointers given to the caller
    // stay valid as long as the view exists.
    auto* view = new QChartView(chart);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    view->setMinimumHeight(120);
    return view;
}

}  // namespace

// Lays the controls out in one row and keeps pointers to them as members. It connects nothing
// itself; the window attaches its slots after construction, so the initial values set here trigger
// no handler.
Toolbar::Toolbar() {
    QVBoxLayout* body = assessment_ui::make_card(this, QStringLiteral("toolbar"), QString());
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    body->addLayout(row);

    row->addWidget(make_label(QStringLiteral("REBA"), "title"));
    enable = new assessment_ui::SwitchButton;
    enable->setObjectName(QStringLiteral("AdvSmoothSlider1"));
    enable->setToolTip(QStringLiteral("Enable/Disable REBA assessment"));
    // Starting off matters: the setChecked(true) in the window's first showEvent is then a real
    // change, which emits toggled and starts the evaluation.
    enable->setChecked(false);
    row->addWidget(enable);
    row->addSpacing(8);

    row->addWidget(make_label(QStringLiteral("Frecuency"), "caption"));
    // From 1 to 10 evaluations a second, starting at 5. Changing the initial value means changing
    // the window's initial timer interval as well.
    frequency = make_spin(QStringLiteral("SpinEdit1"), 1, 10, 5, QStringLiteral("Evaluations per second"));
    row->addWidget(frequency);
    row->addWidget(make_label(QStringLiteral("per second"), "caption"));
    row->addSpacing(8);

    clear = make_button(QStringLiteral("Button1"), QStringLiteral("Clear Graphics"),
                        QStringLiteral("Empty the segment charts"));
    row->addWidget(clear);
    thresholds =
        make_button(QStringLiteral("Button2"), QStringLiteral("Thresholds"), QStringLiteral("Angle Thresholds"));
    row->addWidget(thresholds);
    row->addSpacing(8);

    QGroupBox* planes = assessment_ui::plane_boxes(QStringLiteral("Visibility"), 4, plane_boxes);
    row->addWidget(planes);
    status = make_label(QString(), "caption", QStringLiteral("evaluating_status"));
    // Wrapping inside a fixed width keeps the rest of the row in place when the status text
    // changes between short and long messages.
    status->setWordWrap(true);
    status->setFixedWidth(190);
    row->addWidget(status);
    // The stretch takes up the spare width, which pushes the two thumbnails to the right end of
    // the row.
    row->addStretch(1);

    rgb_thumbnail = assessment_ui::add_thumbnail(row, QStringLiteral("rgb_thumbnail"), QStringLiteral("RGB Camera"));
    depth_thumbnail =
        assessment_ui::add_thumbnail(row, QStringLiteral("depth_thumbnail"), QStringLiteral("Depth Camera"));
}

// Fills a grid of two rows and three columns: trunk, neck and legs above, upper arm, lower arm and
// wrist below. The labels go into the caller's map as they are made, so the map must already exist
// when this runs.
SegmentPanels::SegmentPanels(Cells& cell_map) : cells_(cell_map) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);

    const QColor red(255, 0, 0);
    // A panel: its cells above, its chart below. Returns the cells' grid.
    auto panel = [&](const QString& name, const QString& title, int row, int column, const QVector<LineSpec>& lines,
                     const std::vector<reba::Segment>& fed) {
        // fed lists the segments that drive the chart, in the order of lines: fed[i] feeds
        // lines[i]. It may be shorter than lines but not longer, because the loop below indexes
        // the created series with it.
        QVBoxLayout* body = nullptr;
        QFrame* frame = card(name, title, body);
        auto* cells = new QGridLayout;
        cells->setHorizontalSpacing(6);
        cells->setVerticalSpacing(3);
        body->addLayout(cells);
        QVector<QLineSeries*> chart_series;
        QValueAxis* x_axis = nullptr;
        // The segment charts run from 0 to 6. The stretch of 1 gives the chart the panel's spare
        // height, while the cells keep theirs.
        body->addWidget(make_chart(name + QStringLiteral("_chart"), QString(), 6, lines, chart_series, x_axis), 1);
        for (std::size_t i = 0; i < fed.size(); ++i) {
            series[static_cast<std::size_t>(fed[i])] = chart_series[static_cast<int>(i)];
            x_axes[static_cast<std::size_t>(fed[i])] = x_axis;
        }
        grid->addWidget(frame, row, column);
        return std::pair{frame, cells};
    };
    // Headings sit in grid row 0, so the value rows of each panel start at row 1. A span of 2
    // centres one heading over an angle and a score column.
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
        // Goes through cell() so that the total is registered like any other value. The role is
        // replaced before the label joins the layout, so the style sheet finds "total" when it
        // first styles it.
        QLabel* l = cell(name);
        l->setProperty("role", QStringLiteral("total"));
        g->addWidget(l, row, column);
    };
    // An angle cell the layout keeps room for but never shows.
    auto hidden = [](QGridLayout* g, int row, int column) {
        // Made without cell(), so it is not in the map and no result can reach it. Keeping its
        // size while hidden holds the column width, and the explicit hide() keeps it from
        // appearing when its parent is shown.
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
        // Each row gives the caption, the name of the angle cell and the name of the score cell.
        // The names are the keys under which results arrive.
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
            // Row 2 is torsion, which has no measure for the neck. Its caption gets the warning
            // role, and the object name lets the style sheet address this one label.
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
        // Right takes columns 1 and 2, Left takes 3 and 4. The rows below must follow the same
        // order: angle, then score, for each side.
        head(g, 1, QStringLiteral("Right"), 2);
        head(g, 3, QStringLiteral("Left"), 2);
    };
    {
        auto [frame, g] =
            panel(QStringLiteral("legs_panel"), QStringLiteral("Legs"), 0, 2, {{red, 1.5}}, {reba::Segment::Legs});
        sided_heads(g);
        caption(g, 1, QStringLiteral("Flexion"));
        // Each knee has an angle cell, but the legs have one support result and one total for both
        // sides, so the score positions of this row stay empty.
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
        // Abduction is a yes-or-no result with no angle to show, so both angle positions hold
        // placeholders and the scores stay in columns 2 and 4.
        hidden(g, 2, 1);
        g->addWidget(cell(QStringLiteral("Label63")), 2, 2);
        hidden(g, 2, 3);
        g->addWidget(cell(QStringLiteral("Label75")), 2, 4);
        caption(g, 3, QStringLiteral("Elevation"));
        // On this row just the left side has a visible value cell; the placeholder keeps the right
        // side's score in its column.
        hidden(g, 3, 1);
        g->addWidget(cell(QStringLiteral("Label62")), 3, 2);
        g->addWidget(cell(QStringLiteral("Label49")), 3, 3);
        g->addWidget(cell(QStringLiteral("Label76")), 3, 4);
        caption(g, 4, QStringLiteral("Upper arm punct.:"));
        total(g, 4, 2, QStringLiteral("Label61"));
        total(g, 4, 4, QStringLiteral("Label77"));
    }
    {
        // The left arm comes first here although RightLowerArm precedes it in Segment. That is
        // harmless because the series are filed by segment value: the red line goes to slot 5 and
        // the darker one to slot 4.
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
        // Segment has no value for the wrist, so fed is empty and this chart's line is not put
        // into series.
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
    // Equal stretch factors share the width evenly, so no panel grows at the expense of its
    // neighbours.
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
}

// Makes a value label that shows "-" until a result is written, and registers it under its object
// name. Names must be unique: a second cell with the same name would replace the first in the map,
// and the first would then stop receiving values.
QLabel* SegmentPanels::cell(const QString& name) {
    QLabel* l = make_label(QStringLiteral("-"), "cell", name);
    cells_[name] = l;
    return l;
}

// Stacks the bar chart, the continuous chart beside the gauge, and the table of punctuations. Each
// call to card() points body at the new card's layout, so a widget has to be added to body before
// the next card is made.
Summary::Summary(Cells& cells, const QVector<assessment_ui::BarChart::Bar>& bars) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QVBoxLayout* body = nullptr;

    bar_chart = new assessment_ui::BarChart(QStringLiteral("Instantaneous Reba Index"), bars, 9, true, false);
    bar_chart->setObjectName(QStringLiteral("instantaneous_chart"));
    bar_chart->set_vertical_captions(true);
    bar_chart->setMinimumHeight(260);
    layout->addWidget(card(QStringLiteral("instantaneous_panel"), QString(), body), 1);
    body->addWidget(bar_chart);

    // The continuous chart and the action-level gauge side by side.
    auto* middle = new QHBoxLayout;
    middle->setSpacing(8);
    // These receive the pointers make_chart hands back. The chart owns the lines and the axis,
    // which therefore outlive these locals.
    QVector<QLineSeries*> continuous;
    QValueAxis* x_axis = nullptr;
    middle->addWidget(card(QStringLiteral("continuous_panel"), QString(), body), 1);
    body->addWidget(make_chart(QStringLiteral("continuous_chart"), QStringLiteral("Continous Reba Index"), 9,
                               {{QColor(0, 128, 255), 1.5}, {QColor(0, 128, 0), 1.5}, {QColor(255, 0, 0), 3}},
                               continuous, x_axis));
    middle->addWidget(card(QStringLiteral("action_panel"), QString(), body), 0);
    // The bands meet at their ends, and each starts at the lowest REBA score of its risk level.
    // The levels 1, 2-3, 4-7, 8-10 and 11-15 thus become 1 to 2, 2 to 4, 4 to 8, 8 to 11 and 11 to
    // 15.
    auto* gauge = new assessment_ui::RoundGauge(QStringLiteral("Acction Level"), 1, 15, 14,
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
        for (int c = 0; c < columns.size(); ++c) {
            // The name is built from the row and column indexes: "punctuation_0_5" is the Left
            // row's Reba Index. Inserting a column renames the cells to its right. In the grid
            // both indexes shift by one, past the headings and the row captions.
            const QString name = QStringLiteral("punctuation_%1_%2").arg(r).arg(c);
            cells[name] = make_label(QStringLiteral("-"), "cell", name);
            g->addWidget(cells[name], r + 1, c + 1);
        }
    }
    body->addLayout(g);
    // With a fixed width here, the segment panels take all the extra width when the window grows.
    setFixedWidth(560);
}

// Builds one labelled edit for each entry of kThresholdSpecs, so a new threshold needs an entry
// there and not a change here.
ThresholdsPanel::ThresholdsPanel() {
    QVBoxLayout* layout = assessment_ui::make_thresholds_frame(this, QString());
    // A default-constructed Thresholds supplies the initial values, read through each spec's
    // member pointer.
    const reba::Thresholds defaults;
    QGroupBox* box = nullptr;
    QGridLayout* grid = nullptr;
    std::string_view group;
    for (std::size_t i = 0; i < reba::kThresholdSpecs.size(); ++i) {
        const reba::ThresholdSpec& s = reba::kThresholdSpecs[i];
        // A new box opens whenever the group differs from the previous entry's, so entries of one
        // group must stand next to each other. The present table gives three boxes: Trunk, Neck
        // and Upper arm. The first entry also opens one, which is why box and grid are set before
        // they are used.
        if (s.group != group) {
            group = s.group;
            box = new QGroupBox(qs(s.group));
            grid = new QGridLayout(box);
            layout->addWidget(box);
        }
        // Read once so that the caption and its edit share a row; after the caption is added,
        // rowCount() would already be one higher. An empty QGridLayout reports 1 row, so the first
        // entry lands in row 1.
        const int row = grid->rowCount();
        auto* caption = make_label(qs(s.caption), "caption");
        grid->addWidget(caption, row, 0);
        // The index must stay that of the spec, because Treba::read_thresholds pairs edits[i] with
        // kThresholdSpecs[i].
        edits[i] = make_spin(qs(s.spin_edit), s.minimum, s.maximum, defaults.*s.field,
                             QStringLiteral("%1 (%2)").arg(qs(s.caption), qs(s.unit)));
        grid->addWidget(edits[i], row, 1);
    }
    assessment_ui::add_close_button(this, layout);
}

}  // namespace reba_ui
