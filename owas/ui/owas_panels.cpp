/*
 * Builds the panels of the OWAS window from Qt widgets: the toolbar, the segment panels with
 * pictures and time charts, the percentage scales, the risk column and the threshold editors. The
 * constructors lay out each panel, give the widgets their starting values and keep pointers to
 * those that change later in members. Most widgets are created without a parent and are taken over
 * by the panel once their layout is attached to it, so each must end up in a layout. Lambdas build
 * the repeated parts and hand widgets back through reference parameters or return values.
 */
#include "owas/ui/owas_panels.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <string_view>
#include <tuple>
#include <utility>

#include "assessment/ui/bar_chart.h"
#include "assessment/ui/diode_number.h"
#include "assessment/ui/panel_parts.h"
#include "assessment/ui/posture_figure.h"
#include "assessment/ui/switch_button.h"
#include "owas/core/classification.h"
#include "owas/ui/percent_scale.h"
#include "owas/ui/time_chart.h"

namespace owas_ui {
namespace {

using assessment_ui::add_close_button;
using assessment_ui::add_thumbnail;
using assessment_ui::card;
using assessment_ui::make_button;
using assessment_ui::make_card;
using assessment_ui::make_label;
using assessment_ui::make_spin;
using assessment_ui::make_thresholds_frame;
using assessment_ui::PostureFigure;
using assessment_ui::qcolour;
using assessment_ui::qs;

// Fixed colours for the bars of the instantaneous chart; the members chart takes the colour of a
// category instead.
const QColor kPostureBar(192, 128, 0), kLoadBar(226, 181, 165), kRiskBar(0, 0, 255);

// A column of panels, 10 pixels apart.
QVBoxLayout* column_layout(QWidget* column) {
    // Passing the widget installs the layout on it. Qt accepts one layout per widget, so this is
    // called once per column.
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    return layout;
}

// A square of the category's colour.
QLabel* swatch(int category, int width, int height) {
    // Categories count from 1, so the loops below pass k + 1. The label has no parent yet and the
    // caller has to add it to a layout.
    auto* s = new QLabel;
    s->setFixedSize(width, height);
    const platform::Rgb8 c = owas::category_colour(category);
    s->setStyleSheet(
        QStringLiteral("background: rgb(%1,%2,%3); border: 1px solid #8a96a3;").arg(c.r).arg(c.g).arg(c.b));
    return s;
}

}  // namespace

// Fills one row from left to right, so the order of the calls is the order on screen.
Toolbar::Toolbar() {
    QVBoxLayout* body = make_card(this, QStringLiteral("toolbar"), QString());
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    body->addLayout(row);

    enable = new SwitchButton;
    // Object names are what findChild() and style sheet selectors go by, so renaming one here can
    // break a lookup made elsewhere.
    enable->setObjectName(QStringLiteral("AdvSmoothSlider1"));
    enable->setToolTip(QStringLiteral("Enable/Disable OWAS assessment"));
    enable->setChecked(true);
    row->addWidget(make_label(QStringLiteral("switch_caption"), QStringLiteral("OWAS"), "title"));
    row->addWidget(enable);
    row->addSpacing(8);

    row->addWidget(make_label(QStringLiteral("frequency_caption"), QStringLiteral("Frecuency"), "caption"));
    // Number and unit belong together: the spin box runs from 1 to 59 and starts at 5, and the
    // combo box selects its first entry when filled, so the toolbar starts at 5 per second.
    frequency = make_spin(QStringLiteral("SpinEdit1"), 1, 59, 5, QStringLiteral("Observation frequency"));
    row->addWidget(frequency);
    row->addWidget(make_label(QStringLiteral("per_caption"), QStringLiteral("per"), "caption"));
    unit = new QComboBox;
    unit->setObjectName(QStringLiteral("ComboBox1"));
    unit->setToolTip(QStringLiteral("Observation frequency"));
    // The position in this list is what currentIndex() yields, from 0 for second to 2 for hour, so
    // a unit inserted before the end shifts the ones after it.
    unit->addItems({QStringLiteral("second"), QStringLiteral("minute"), QStringLiteral("hour")});
    row->addWidget(unit);
    row->addSpacing(8);

    use_inferred = new QCheckBox(QStringLiteral("Use inferred observations"));
    use_inferred->setObjectName(QStringLiteral("CheckBox5"));
    use_inferred->setToolTip(
        QStringLiteral("If not checked observations will be not used if some joint position is inferred"));
    use_inferred->setChecked(true);
    row->addWidget(use_inferred);
    row->addSpacing(8);

    reset = make_button(QStringLiteral("Button1"), QStringLiteral("Reset"), QStringLiteral("Reset observations"));
    row->addWidget(reset);
    thresholds =
        make_button(QStringLiteral("Button2"), QStringLiteral("Thresholds"), QStringLiteral("Angle Thresholds"));
    row->addWidget(thresholds);
    row->addSpacing(8);

    add_report_controls(row);
    // Takes up the spare width, which keeps the controls at the left and the counters and
    // thumbnails at the right.
    row->addStretch(1);
    add_counters(row);
    row->addSpacing(12);

    rgb_thumbnail = add_thumbnail(row, QStringLiteral("rgb_thumbnail"), QStringLiteral("RGB Camera"));
    depth_thumbnail = add_thumbnail(row, QStringLiteral("depth_thumbnail"), QStringLiteral("Depth Camera"));
}

// Print and the report's options; the summary option goes on a line of its own so the toolbar
// stays as wide as the window.
void Toolbar::add_report_controls(QHBoxLayout* row) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    print = make_button(QStringLiteral("Button5"), QStringLiteral("Print"), QStringLiteral("Generate Report"));
    grid->addWidget(print, 0, 0);
    pdf = new QCheckBox(QStringLiteral("pdf"));
    pdf->setObjectName(QStringLiteral("CheckBox6"));
    // pdf starts checked and txt does not, so one format is selected without any action by the
    // user.
    pdf->setChecked(true);
    txt = new QCheckBox(QStringLiteral("txt"));
    txt->setObjectName(QStringLiteral("CheckBox7"));
    grid->addWidget(pdf, 0, 1);
    grid->addWidget(txt, 0, 2);
    // The full table stays the default; a long run reads better summarised.
    summary = new QCheckBox(QStringLiteral("Summarise observations"));
    summary->setObjectName(QStringLiteral("check_summary"));
    summary->setToolTip(QStringLiteral("One report row per run of equal codes, with its count and time span"));
    // Spans the three columns of the row above, so the long caption does not widen a single one of
    // them.
    grid->addWidget(summary, 1, 0, 1, 3);
    row->addLayout(grid);
}

// Captions go into column 0 and values into column 1. Only the values and the status line are kept
// in members, as the captions do not change.
void Toolbar::add_counters(QHBoxLayout* row) {
    auto* counters = new QGridLayout;
    counters->setHorizontalSpacing(8);
    counters->setVerticalSpacing(2);
    observations = make_label(QStringLiteral("observations_count"), QStringLiteral("0"));
    inferred = make_label(QStringLiteral("inferred_count"), QStringLiteral("0"));
    not_tracked = make_label(QStringLiteral("not_tracked_count"), QStringLiteral("0"));
    counters->addWidget(make_label(QStringLiteral("observations_caption"), QStringLiteral("Observations:"), "caption"),
                        0, 0);
    counters->addWidget(observations, 0, 1);
    counters->addWidget(make_label(QStringLiteral("inferred_caption"), QStringLiteral("Inferred:")), 1, 0);
    counters->addWidget(inferred, 1, 1);
    counters->addWidget(make_label(QStringLiteral("not_tracked_caption"), QStringLiteral("Not Tracked:")), 2, 0);
    counters->addWidget(not_tracked, 2, 1);
    for (QLabel* l : {observations, inferred, not_tracked}) {
        // The minimum width and the right alignment keep the columns steady while the numbers grow
        // from one digit to several.
        l->setMinimumWidth(70);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Why the last tick stored nothing, or that it did.
    status = make_label(QStringLiteral("observing_status"), QString(), "caption");
    // Wrapping and the fixed width work together: a long message takes more lines instead of
    // widening the toolbar.
    status->setWordWrap(true);
    status->setFixedWidth(190);
    counters->addWidget(status, 3, 0, 1, 2);
    row->addLayout(counters);
}

// Builds the trunk, arms and legs panels with one lambda and then adds the texts in which they
// differ. The three time charts get the same cycle, each with its own segment.
SegmentPanels::SegmentPanels(const owas::ObservationCycle& cycle) {
    QVBoxLayout* layout = column_layout(this);

    // A panel "<prefix>_panel": its pictures "<prefix>_pictures" | texts | its time
    // chart "<prefix>_chart". Returns the texts' grid.
    auto panel = [&](const QString& prefix, const QString& title, char letter, int pictures, QStackedWidget*& stack,
                     owas::Segment segment, int y_max, const QString& series, TimeChart*& chart) {
        // In each call below, y_max equals the number of pictures: 4 for the trunk, 3 for the arms
        // and 7 for the legs.
        chart = new TimeChart(cycle, segment, y_max, series);
        chart->setObjectName(prefix + QStringLiteral("_chart"));
        stack = new QStackedWidget;
        stack->setObjectName(prefix + QStringLiteral("_pictures"));
        // Letter and number name the picture, T1 to T4 for the trunk. They are added in order, so
        // picture n is at stack index n - 1.
        for (int i = 1; i <= pictures; ++i)
            stack->addWidget(new PostureFigure(QStringLiteral("%1%2").arg(QChar::fromLatin1(letter)).arg(i)));
        // The first picture sets the size for all, so changing the picture does not shift the
        // texts beside it. This needs at least one picture, or widget(0) would be null.
        stack->setFixedSize(stack->widget(0)->sizeHint());

        QVBoxLayout* body = nullptr;
        QFrame* frame = card(prefix + QStringLiteral("_panel"), title, body);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        // Only the chart gets a stretch factor in this row, so it takes the width that the picture
        // and the texts leave over.
        row->addWidget(stack, 0, Qt::AlignTop);
        auto* texts = new QGridLayout;
        texts->setHorizontalSpacing(8);
        texts->setVerticalSpacing(6);
        // At least 215 pixels, more when the longest caption and value need it.
        auto* text_box = new QWidget;
        text_box->setMinimumWidth(215);
        // With Minimum the size hint is the lower bound, so the box may grow but is not squeezed
        // below what its texts need.
        text_box->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        auto* text_layout = new QVBoxLayout(text_box);
        text_layout->setContentsMargins(0, 0, 0, 0);
        text_layout->addLayout(texts);
        // Keeps the text rows together at the top instead of spreading them over the panel's
        // height.
        text_layout->addStretch(1);
        row->addWidget(text_box, 0);
        row->addWidget(chart, 1);
        body->addLayout(row, 1);
        // Equal stretch factors let the three panels share the height of the column.
        layout->addWidget(frame, 1);
        return texts;
    };
    // A caption and its value on one row of a panel's texts.
    auto add_row = [](QGridLayout* texts, int row, const QString& caption, QLabel* value) {
        texts->addWidget(make_label({}, caption, "caption"), row, 0);
        texts->addWidget(value, row, 1);
    };

    QGridLayout* g = panel(QStringLiteral("trunk"), QStringLiteral("Trunk"), 'T', 4, trunk_pictures,
                           owas::Segment::Trunk, 4, QStringLiteral("SeriesTronco"), trunk_chart);
    // A dash stands for a value that has not been set yet.
    trunk_digit = make_label(QStringLiteral("trunk_digit"), QStringLiteral("-"), "digit");
    trunk_text = make_label(QStringLiteral("trunk_text"), QStringLiteral("-"), "value");
    lateralization = make_label(QStringLiteral("lateralization_value"), QStringLiteral("-"), "value");
    torsion = make_label(QStringLiteral("torsion_value"), QStringLiteral("-"), "value");
    flexion = make_label(QStringLiteral("flexion_value"), QStringLiteral("-"), "value");
    flexion->setToolTip(QStringLiteral("Flexion"));
    auto* flexion_caption = make_label(QStringLiteral("flexion_caption"), QStringLiteral("Flexion"), "caption");
    // With the caption hidden, the tooltip on the value is what names it. An explicit hide()
    // outlasts the later change of parent, so the caption does not appear when the panel is shown.
    flexion_caption->hide();
    add_row(g, 0, QStringLiteral("Trunk punctuation:"), trunk_digit);
    // Spans both columns, as this text has no caption beside it.
    g->addWidget(trunk_text, 1, 0, 1, 2);
    add_row(g, 2, QStringLiteral("Lateralization"), lateralization);
    add_row(g, 3, QStringLiteral("Torsion"), torsion);
    // Placed by hand because add_row makes its own caption and gives back no pointer that could be
    // hidden.
    g->addWidget(flexion_caption, 4, 0);
    g->addWidget(flexion, 4, 1);

    // From here on g is the grid of the arms panel, so rows for the trunk have to be added before
    // this line.
    g = panel(QStringLiteral("arms"), QStringLiteral("Arms"), 'A', 3, arms_pictures, owas::Segment::Arms, 3,
              QStringLiteral("seriebrazoizq"), arms_chart);
    arms_digit = make_label(QStringLiteral("arms_digit"), QStringLiteral("-"), "digit");
    right_arm = make_label(QStringLiteral("right_arm_text"), QStringLiteral("-"), "value");
    left_arm = make_label(QStringLiteral("left_arm_text"), QStringLiteral("-"), "value");
    add_row(g, 0, QStringLiteral("Arm punctuation:"), arms_digit);
    add_row(g, 1, QStringLiteral("Right Arm position:"), right_arm);
    add_row(g, 2, QStringLiteral("Left Arm position:"), left_arm);

    g = panel(QStringLiteral("legs"), QStringLiteral("Legs"), 'L', 7, legs_pictures, owas::Segment::Legs, 7,
              QStringLiteral("seriepiernas"), legs_chart);
    legs_digit = make_label(QStringLiteral("legs_digit"), QStringLiteral("-"), "digit");
    legs_text = make_label(QStringLiteral("legs_text"), QStringLiteral("-"), "value");
    // Starts at No, where the other values of this panel start at a dash.
    unilateral = make_label(QStringLiteral("unilateral_text"), QStringLiteral("No"), "value");
    add_row(g, 0, QStringLiteral("Legs punctuation:"), legs_digit);
    g->addWidget(legs_text, 1, 0, 1, 2);
    add_row(g, 2, QStringLiteral("Unilateral support:"), unilateral);
}

// Positions are numbered through all segments: 1 to 4 for the trunk, 5 to 7 for the arms and 8 to
// 13 for the legs. scales and labels hold them in one run, so a position's widgets are found
// without knowing its segment.
PercentPanels::PercentPanels() {
    QVBoxLayout* layout = column_layout(this);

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
            // Position 8, the first of the legs, uses index 7 in the arrays and row 0 in its
            // panel's grid. row_bands and the object names take the number 8 itself.
            const auto i = static_cast<std::size_t>(cual - 1);
            const int r = cual - first;
            auto* caption = make_label({}, qs(positions[i].caption), "caption");
            // Each panel has a grid of its own, so the fixed widths of the captions and the
            // percentages are what line up the scales across the three panels.
            caption->setFixedWidth(170);
            grid->addWidget(caption, r, 0);
            scales[i] = new PercentScale(owas::row_bands(cual));
            scales[i]->setObjectName(QStringLiteral("percent_scale_%1").arg(cual));
            grid->addWidget(scales[i], r, 1);
            labels[i] = make_label(QStringLiteral("percent_label_%1").arg(cual), QStringLiteral("0%"), "percent");
            labels[i]->setFixedWidth(62);
            labels[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->addWidget(labels[i], r, 2);
        }
        body->addLayout(grid);
        auto* risk_row = new QHBoxLayout;
        risk_row->addWidget(make_label({}, QStringLiteral("Segment risk:"), "caption"));
        // risk refers to the member named in the call, so this assignment is what sets trunk_risk,
        // arms_risk or legs_risk.
        risk = make_label(name + QStringLiteral("_risk"), QStringLiteral("Acceptable"), "risk");
        risk_row->addWidget(risk, 1);
        body->addLayout(risk_row);
        layout->addWidget(frame);
    };
    // The three ranges must join without gap or overlap: a number left out would get no scale and
    // label, and one used twice would replace the pointers of the first.
    panel(QStringLiteral("trunk_percent"), QStringLiteral("Trunk"), 1, 4, trunk_risk);
    panel(QStringLiteral("arms_percent"), QStringLiteral("Arms"), 5, 7, arms_risk);
    panel(QStringLiteral("legs_percent"), QStringLiteral("Legs"), 8, 13, legs_risk);

    auto* charts = new QHBoxLayout;
    charts->setSpacing(10);
    // Every member starts in category 1, so the bars begin at the value 1 in that category's
    // colour.
    const QColor c1 = qcolour(owas::category_colour(1));
    members_chart = new BarChart(QStringLiteral("Members Global Risk"),
                                 {{QStringLiteral("Trunk"), 1, c1},
                                  {QStringLiteral("Arms"), 1, c1},
                                  {QStringLiteral("Legs"), 1, c1},
                                  {QStringLiteral("All"), 1, c1}},
                                 4, false, false);
    members_chart->setObjectName(QStringLiteral("members_chart"));
    instant_chart = new BarChart(QStringLiteral("Instantaneous Posture Code and Risk"),
                                 {{QStringLiteral("Trunk"), 0, kPostureBar},
                                  {QStringLiteral("Arms"), 0, kPostureBar},
                                  {QStringLiteral("Legs"), 0, kPostureBar},
                                  {QStringLiteral("Load"), 0, kLoadBar},
                                  {QStringLiteral("Risk"), 0, kRiskBar}},
                                 9, true, true);
    instant_chart->setObjectName(QStringLiteral("instantaneous_chart"));
    // The panel's name is derived from the chart's, giving members_chart_panel, so the object
    // names must be set before this loop.
    for (BarChart* chart : {members_chart, instant_chart}) {
        QVBoxLayout* body = nullptr;
        QFrame* frame = card(chart->objectName() + QStringLiteral("_panel"), QString(), body);
        body->addWidget(chart);
        charts->addWidget(frame, 1);
    }
    // Only the charts get a stretch factor, so extra height goes to them and not to the percentage
    // panels.
    layout->addLayout(charts, 1);
    setFixedWidth(620);
}

// Stacks the cards from top to bottom. They share one body variable, which each card() call points
// at the new card, so the content of a card must be added before the next call.
RiskColumn::RiskColumn() {
    QVBoxLayout* layout = column_layout(this);
    QVBoxLayout* body = nullptr;

    layout->addWidget(card(QStringLiteral("code_panel"), QStringLiteral("OWAS CODE"), body));
    auto* code_grid = new QGridLayout;
    const std::array<QString, 4> captions = {QStringLiteral("Trunk"), QStringLiteral("Arms"), QStringLiteral("Legs"),
                                             QStringLiteral("Load")};
    const std::array<QString, 4> names = {QStringLiteral("code_trunk"), QStringLiteral("code_arms"),
                                          QStringLiteral("code_legs"), QStringLiteral("code_load")};
    // Column i holds one digit of the code with its caption above. captions, names and code must
    // therefore keep the same order: trunk, arms, legs, load.
    for (std::size_t i = 0; i < 4; ++i) {
        auto* c = make_label({}, captions[i], "caption");
        c->setAlignment(Qt::AlignCenter);
        code_grid->addWidget(c, 0, static_cast<int>(i));
        code[i] = make_label(names[i], QStringLiteral("-"), "code");
        code[i]->setAlignment(Qt::AlignCenter);
        code_grid->addWidget(code[i], 1, static_cast<int>(i));
    }
    body->addLayout(code_grid);

    // A risk panel: its caption, then the diode beside its text.
    auto risk_panel = [&](const QString& name, const QString& title, const QString& caption, const QString& prefix,
                          int digits, int diode_width, const QString& text) {
        // Sets the outer body through the capture, so after the call it still belongs to the card
        // made here.
        layout->addWidget(card(name, title, body));
        body->addWidget(make_label({}, caption, "caption"));
        auto* row = new QHBoxLayout;
        auto* diode = new DiodeNumber(digits);
        diode->setObjectName(prefix + QStringLiteral("_diode"));
        diode->setFixedSize(diode_width, 54);
        row->addWidget(diode);
        QLabel* label = make_label(prefix + QStringLiteral("_text"), text, "risk");
        row->addWidget(label, 1);
        body->addLayout(row);
        return std::pair{diode, label};
    };
    // The two calls differ mainly in the diode: one digit in 54 pixels for the instantaneous risk,
    // four digits in 120 pixels for the global one.
    std::tie(instant_diode, instant_text) =
        risk_panel(QStringLiteral("risk_panel"), QStringLiteral("RISK"), QStringLiteral("Instantaneous Risk"),
                   QStringLiteral("instantaneous"), 1, 54, QString());
    std::tie(global_diode, global_text) =
        risk_panel(QStringLiteral("global_panel"), QStringLiteral("GLOBAL RISK"), QStringLiteral("Global Risk"),
                   QStringLiteral("global"), 4, 120, QStringLiteral("-"));
    // This table ends up in the global risk card, because the last risk_panel call left body
    // there.
    auto* table = new QGridLayout;
    table->setHorizontalSpacing(10);
    table->addWidget(
        make_label(QStringLiteral("risk_table_header"), QStringLiteral("Postures      Percentage"), "caption"), 0, 1, 1,
        2, Qt::AlignRight);
    for (int k = 0; k < 4; ++k) {
        // Category k + 1 sits at index k: for k = 2 that is risk_counts[2], named risk3_count, in
        // grid row 3. Row 0 holds the header.
        const auto i = static_cast<std::size_t>(k);
        auto* row = new QHBoxLayout;
        row->addWidget(swatch(k + 1, 14, 14));
        row->addWidget(make_label({}, QStringLiteral("Risk %1").arg(k + 1), "caption"));
        table->addLayout(row, k + 1, 0);
        risk_counts[i] = make_label(QStringLiteral("risk%1_count").arg(k + 1), QStringLiteral("-"), "value");
        risk_percents[i] = make_label(QStringLiteral("risk%1_percent").arg(k + 1), QStringLiteral("-"), "value");
        for (QLabel* l : {risk_counts[i], risk_percents[i]})
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->addWidget(risk_counts[i], k + 1, 1);
        table->addWidget(risk_percents[i], k + 1, 2);
    }
    body->addLayout(table);

    layout->addWidget(card(QStringLiteral("legend_panel"), QStringLiteral("Action categories"), body));
    auto* legend = new QGridLayout;
    legend->setVerticalSpacing(4);
    for (int k = 0; k < 4; ++k) {
        QLabel* s = swatch(k + 1, 28, 16);
        s->setObjectName(QStringLiteral("legend_swatch_%1").arg(k + 1));
        // Two pairs of swatch and caption go into each row: k = 3 gives row 1, with the swatch in
        // column 2 and the caption in column 3.
        legend->addWidget(s, k / 2, (k % 2) * 2);
        legend->addWidget(make_label(QStringLiteral("legend_caption_%1").arg(k + 1), qs(owas::category_legend(k + 1))),
                          k / 2, (k % 2) * 2 + 1);
    }
    body->addLayout(legend);

    auto* load_box = new QGroupBox(QStringLiteral("Load"));
    load_box->setObjectName(QStringLiteral("RadioGroup1"));
    auto* load_layout = new QVBoxLayout(load_box);
    // A button group is not a widget and no layout adopts it, so it gets its parent here. It is
    // exclusive by default, and the ids 0 to 2 equal the index in kLoadItems, so checkedId() gives
    // the index of the chosen load.
    load = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(qs(owas::kLoadItems[static_cast<std::size_t>(i)]));
        b->setObjectName(QStringLiteral("RadioGroup1_%1").arg(i));
        load->addButton(b, i);
        load_layout->addWidget(b);
    }
    // With one button checked from the start, the user cannot leave the exclusive group without a
    // selection.
    load->button(0)->setChecked(true);
    layout->addWidget(card(QStringLiteral("load_panel"), QString(), body));
    // The card is created only after the box is filled, and the plane boxes below join the same
    // card.
    body->addWidget(load_box);

    // Plane grids of the tracker scene.
    body->addWidget(assessment_ui::plane_boxes(QStringLiteral("Auxiliar planes visibility"), 2, plane_boxes));
    // Collects the spare height at the bottom, so the cards above are not stretched.
    layout->addStretch(1);
    setFixedWidth(330);
}

// Makes one row per entry of kThresholdSpecs, so captions, limits and hints are changed in that
// table and not here.
ThresholdsPanel::ThresholdsPanel() {
    QVBoxLayout* layout = make_thresholds_frame(this, QStringLiteral("Panel1_title"));
    // The editors start from a default-constructed Thresholds; a caller with other values in use
    // has to set them itself.
    const owas::Thresholds defaults;
    QGridLayout* grid = nullptr;
    std::string_view group;
    int row = 0;
    for (std::size_t i = 0; i < owas::kThresholdSpecs.size(); ++i) {
        const owas::ThresholdSpec& s = owas::kThresholdSpecs[i];
        // A new box starts whenever the group differs from that of the entry before, so entries of
        // one group must be adjacent or its title appears twice. The first entry needs a group
        // name, because group starts empty and grid is still null.
        if (s.group != group) {
            group = s.group;
            auto* box = new QGroupBox(qs(s.group));
            grid = new QGridLayout(box);
            layout->addWidget(box);
            row = 0;
        }
        auto* caption = make_label({}, qs(s.caption), "caption");
        caption->setToolTip(qs(s.hint));
        grid->addWidget(caption, row, 0);
        // s.field is a pointer to a member of Thresholds, so defaults.*s.field reads the value
        // that this row edits. edits[i] shares the index of its spec, so an editor can be matched
        // to its field again.
        edits[i] = make_spin(qs(s.spin_edit), s.minimum, s.maximum, defaults.*s.field, qs(s.hint));
        grid->addWidget(edits[i], row, 1);
        ++row;
    }
    add_close_button(this, layout);
}

}  // namespace owas_ui
