/*
 * Builds the widgets of the tracker's settings panel. A section's constructor lays out its
 * controls, gives them object names and leaves pointers to them in public members, through which
 * the window reaches them. Starting values are copied from the TrackerOptions or VirtualSensor
 * passed in, or come from defaults, and no signal is connected here, so a control and its option
 * stay in step only through the window's handlers. SettingsPanel creates the sections, puts them
 * in a scrolling grid and sets the file buttons below it. Qt's parent and layout ownership deletes
 * the widgets, so the member pointers are plain references.
 */
#include "tracker/settings_panels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>

#include <QVBoxLayout>
#include <algorithm>

#include <span>
#include <tuple>

#include "tracker/tracker_widgets.h"

namespace tracker_panels {
namespace {

using tracker_widgets::kTopBar;
using tracker_widgets::make_check;
using tracker_widgets::make_spin;

// Rows of caption and field, filled down columns of rows_per_column rows
// from first_row; each column pair is a caption and its field.
void add_fields(QGridLayout* grid, int first_row, int rows_per_column, std::span<const char* const> captions,
                std::span<QSpinBox* const> fields) {
    // The loop runs over fields, so captions needs at least as many entries. With first_row 1 and
    // three rows per column, field 4 goes to row 1 + 4 % 3 = 2, with its caption in column 2 * (4
    // / 3) = 2 and its spin box in column 3.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const int row = first_row + int(i) % rows_per_column, column = 2 * (int(i) / rows_per_column);
        // The label gets no parent here; the layout gives it to the widget it is installed on,
        // which then deletes it.
        grid->addWidget(new QLabel(QLatin1String(captions[i])), row, column);
        grid->addWidget(fields[i], row, column + 1);
    }
}

}  // namespace

// The boxes take their state from o once; later changes to the options reach them through
// Tskeleton_tracker::show_mirrored_options, for the ones it covers.
SkeletonsSection::SkeletonsSection(const tracker::TrackerOptions& o) : QGroupBox(QStringLiteral("Skeletons")) {
    setObjectName(QStringLiteral("section_skeletons"));
    auto* column = new QVBoxLayout(this);
    centered = make_check(QStringLiteral("CheckBox5"), QStringLiteral("Centered Skeleton"), o.centered);
    seated = make_check(QStringLiteral("CheckBox1"), QStringLiteral("Seated Skeleton"), o.seated);
    all_skeletons = make_check(QStringLiteral("CheckBox4"), QStringLiteral("All Skeletons"), o.all_skeletons);
    mixed = make_check(QStringLiteral("CheckBox2"), QStringLiteral("Mixed Skeletons"), o.mixed);
    // "Mixed Skeletons" is available only while "All Skeletons" is on; show_mirrored_options
    // applies the same rule, so change both together.
    mixed->setEnabled(o.all_skeletons);
    for (QCheckBox* box : {centered, seated, all_skeletons, mixed})
        column->addWidget(box);
    // The stretch takes the spare height, so the boxes stay together at the top when the section
    // beside them is taller.
    column->addStretch(1);
}

RenderingSection::RenderingSection(const tracker::TrackerOptions& o) : QGroupBox(QStringLiteral("Skeleton Rendering")) {
    setObjectName(QStringLiteral("section_rendering"));
    auto* form = new QGridLayout(this);
    const_limb_length =
        make_check(QStringLiteral("CheckBox6"), QStringLiteral("Const. Limb Length"), o.const_limb_length);
    form->addWidget(const_limb_length, 0, 0, 1, 2);
    // A spin box holds no value outside its range, so a height of 90 in o would show as 100 while
    // o itself keeps 90.
    height = make_spin(QStringLiteral("SpinEdit16"), 100, 220, o.skeleton_height_cm);
    lines_width = make_spin(QStringLiteral("SpinEdit19"), 1, 20, o.lines_width);
    joints_width = make_spin(QStringLiteral("SpinEdit15"), 1, 20, o.joints_width);
    const std::array<const char*, 3> captions = {"Skeleton Heigth (cm)", "Skeleton Lines Width",
                                                 "Skeleton Joints Width"};
    // Captions and fields are matched by position, so an entry moved in one array must move in the
    // other.
    const std::array<QSpinBox*, 3> fields = {height, lines_width, joints_width};
    // Row 0 belongs to the check box above, so the three fields fill rows 1 to 3 and the stretch
    // goes to row 4.
    add_fields(form, 1, 3, captions, fields);
    form->setRowStretch(4, 1);
}

// Takes no options: the edits start from a default SmoothingEdits, the same values the window's
// constructor hands to the core with lee_suavizado, so both sides agree at the start.
SmoothingSection::SmoothingSection() : QGroupBox(QStringLiteral("Smoothing")) {
    setObjectName(QStringLiteral("section_smoothing"));
    auto* form = new QGridLayout(this);
    const tracker::SmoothingEdits defaults;
    // The order here has to match the captions below and the order in which smoothing_changed
    // passes the five values on.
    edits = {make_spin(QStringLiteral("SpinEdit1"), 0, 10, defaults.smoothing),
             make_spin(QStringLiteral("SpinEdit2"), 0, 10, defaults.correction),
             make_spin(QStringLiteral("SpinEdit3"), 0, 10, defaults.prediction),
             make_spin(QStringLiteral("SpinEdit4"), 0, 100, defaults.jitter_radius),
             make_spin(QStringLiteral("SpinEdit5"), 0, 100, defaults.max_deviation)};
    const std::array<const char*, 5> captions = {"Smoothing", "Correction", "Prediction", "JitterRadius",
                                                 "MaxDeviationRadius"};
    // With as many rows per column as there are edits, the column quotient is 0 throughout and a
    // single caption and field pair of columns results.
    add_fields(form, 0, int(edits.size()), captions, edits);
    form->setRowStretch(int(edits.size()), 1);
}

CameraTargetSection::CameraTargetSection() : QGroupBox(QStringLiteral("Camera Target")) {
    setObjectName(QStringLiteral("section_camera_target"));
    auto* form = new QGridLayout(this);
    const std::array<const char*, 3> names = {"SpinEdit17", "SpinEdit18", "SpinEdit20"};
    for (std::size_t i = 0; i < target.size(); ++i) {
        // The spin boxes hold whole numbers, hence the tenths: the default 7 for Desp Y means 0.7,
        // the division being done in Tskeleton_tracker::apply_camera_target.
        target[i] = make_spin(QLatin1String(names[i]), -100, 10, kCameraTargetDefaults[i]);
        target[i]->setToolTip(QStringLiteral("Camera target, in tenths of a metre"));
    }
    const std::array<const char*, 3> axes = {"Desp X", "Desp Y", "Desp Z"};
    add_fields(form, 0, int(target.size()), axes, target);
    restore = new QPushButton(QStringLiteral("Restore"));
    restore->setObjectName(QStringLiteral("button_restore"));
    // The fields end at row 2, so the button takes row 3 in the field column and the stretch below
    // it takes row 4.
    form->addWidget(restore, int(target.size()), 1);
    form->setRowStretch(int(target.size()) + 1, 1);
}

EnvironmentSection::EnvironmentSection() : QGroupBox(QStringLiteral("Environment")) {
    setObjectName(QStringLiteral("section_environment"));
    auto* grid = new QGridLayout(this);
    import = new QPushButton(QStringLiteral("Import Environment"));
    import->setObjectName(QStringLiteral("button_import_environment"));
    show = make_check(QStringLiteral("CheckBox7"), QStringLiteral("Show/Hide Environment"), true);
    // The button covers the first caption and field pair of columns, and the check box starts at
    // the second pair, above the rotations.
    grid->addWidget(import, 0, 0, 1, 2);
    grid->addWidget(show, 0, 2, 1, 4);
    const std::array<const char*, 6> names = {"SpinEdit9",  "SpinEdit10", "SpinEdit11",
                                              "SpinEdit12", "SpinEdit13", "SpinEdit14"};
    for (std::size_t i = 0; i < pose.size(); ++i) {
        pose[i] = make_spin(QLatin1String(names[i]), -1000, 1000, 0);
        // The index splits the pose: 0 to 2 are displacements, 3 to 5 rotations. Names and
        // captions follow the same order.
        pose[i]->setToolTip(i < 3 ? QStringLiteral("Centimetres") : QStringLiteral("Degrees"));
    }
    const std::array<const char*, 6> captions = {"Desp X", "Desp Y", "Desp Z", "Rot X", "Rot Y", "Rot Z"};
    // Three rows per column set the displacements beside the rotations: Rot Y, index 4, lands in
    // row 2 with its caption in column 2.
    add_fields(grid, 1, 3, captions, pose);
    // Column 4 lies beyond the fields and takes the spare width, which keeps them packed to the
    // left.
    grid->setColumnStretch(4, 1);
}

// Table texts and editor numbers are copied out of vs, so a later change to the sensor has to be
// written to the widgets again.
SensorsSection::SensorsSection(const tracker::VirtualSensor& vs) : QGroupBox(QStringLiteral("Sensors")) {
    setObjectName(QStringLiteral("section_sensors"));
    auto* column = new QVBoxLayout(this);

    table = new QTableWidget(tracker::kSensorRows, tracker::kSensorColumns);
    table->setObjectName(QStringLiteral("table_sensors"));
    QStringList headers;
    for (const char* h : tracker::kSensorHeaders)
        headers << QLatin1String(h);
    table->setHorizontalHeaderLabels(headers);
    // A hidden column keeps its index and its items, so the column constants still hold and code
    // can go on using the cells. Setting its width further down does not show it.
    table->setColumnHidden(tracker::kSensorVis, true);
    // This copy of the font is also used to measure the headings below; the measured widths hold
    // only while the header draws with the same font.
    QFont header_font = table->horizontalHeader()->font();
    header_font.setBold(false);
    table->horizontalHeader()->setFont(header_font);
    table->verticalHeader()->hide();
    // The fixed table height below counts the same 18 pixels per row; change both together.
    table->verticalHeader()->setDefaultSectionSize(18);
    // Setting the default size also resizes the existing columns, so the individual widths must
    // come after it.
    table->horizontalHeader()->setDefaultSectionSize(38);
    table->horizontalHeader()->setMinimumSectionSize(20);
    table->setColumnWidth(tracker::kSensorName, 44);
    table->setColumnWidth(tracker::kSensorJoint1, 58);
    table->setColumnWidth(tracker::kSensorJoint2, 58);
    // Every heading whole ("Pos X", "Size X"); the table scrolls sideways instead.
    const QFontMetrics header_metrics(header_font);
    // Columns are only widened: a heading 40 pixels wide in a 38 pixel column makes it 54, while a
    // column already wide enough keeps its width.
    for (int c = 0; c < tracker::kSensorColumns; ++c)
        table->setColumnWidth(c, std::max(table->columnWidth(c), header_metrics.horizontalAdvance(headers[c]) + 14));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // This stops the user from typing in the cells; code can still set their texts.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFixedHeight(20 + 18 * tracker::kSensorRows + 2 * table->frameWidth() + 16);
    // The table takes ownership of the items. Its size and both loop bounds use the same
    // constants, which vs.rows must cover as well.
    for (int r = 0; r < tracker::kSensorRows; ++r)
        for (int c = 0; c < tracker::kSensorColumns; ++c)
            table->setItem(r, c, new QTableWidgetItem(QString::fromStdString(vs.rows[std::size_t(r)][std::size_t(c)])));
    column->addWidget(table);

    auto* editors = new QGridLayout;
    // The grid joins the column layout before it is filled, so the widgets added to it get this
    // section as their parent at once.
    column->addLayout(editors);
    name = new QLineEdit;
    name->setObjectName(QStringLiteral("edit_sensor_name"));
    editors->addWidget(new QLabel(QStringLiteral("Name")), 0, 0);
    editors->addWidget(name, 0, 1);
    for (std::size_t j = 0; j < joints.size(); ++j) {
        joints[j] = new QComboBox;
        // Object names and captions count from 1, the array from 0: joints[0] is
        // combo_sensor_joint1.
        joints[j]->setObjectName(QStringLiteral("combo_sensor_joint%1").arg(j + 1));
        for (const char* item : tracker::kSensorJointItems)
            joints[j]->addItem(QLatin1String(item));
        // Row 0 continues after the name's two columns: joint 1 takes columns 2 and 3, joint 2
        // columns 4 and 5, the same six columns the numbers use below.
        editors->addWidget(new QLabel(QStringLiteral("Joint %1").arg(j + 1)), 0, 2 + 2 * int(j));
        editors->addWidget(joints[j], 0, 3 + 2 * int(j));
    }
    const std::array<const char*, 9> names = {"spin_sensor_pos_x",  "spin_sensor_pos_y",  "spin_sensor_pos_z",
                                              "spin_sensor_rot_x",  "spin_sensor_rot_y",  "spin_sensor_rot_z",
                                              "spin_sensor_size_x", "spin_sensor_size_y", "spin_sensor_size_z"};
    // One index ties names, ranges, starting values and captions together: 0 to 2 are Pos, 3 to 5
    // Rot, 6 to 8 Size.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const tracker::SensorNumberRange range = tracker::kSensorNumberRanges[i];
        numbers[i] = make_spin(QLatin1String(names[i]), range.min, range.max, vs.editors.numbers[i]);
    }
    const std::array<const char*, 9> captions = {"Pos X", "Pos Y",  "Pos Z",  "Rot X", "Rot Y",
                                                 "Rot Z", "Size X", "Size Y", "Size Z"};
    // Pos, Rot and Size each get a pair of columns in rows 1 to 3: Size Y, index 7, has its
    // caption in row 2, column 4.
    add_fields(editors, 1, 3, captions, numbers);
    enabled = make_check(QStringLiteral("check_sensor_enabled"), QStringLiteral("Enabled"), true);
    visible = make_check(QStringLiteral("check_sensor_visible"), QStringLiteral("Visible"), true);
    colocar = make_check(QStringLiteral("check_colocar"), QStringLiteral("Colocar"), false,
                         QStringLiteral("Place the box on the right hand; clear to arm it"));
    auto* checks = new QHBoxLayout;
    for (QCheckBox* c : {enabled, visible, colocar})
        checks->addWidget(c);
    checks->addStretch(1);
    editors->addLayout(checks, 4, 0, 1, 6);
}

FileButtons::FileButtons() {
    setObjectName(QStringLiteral("panel_file_buttons"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    // The table holds the addresses of the member pointers, so the loop creates a button and
    // stores it in its member in one step. The order is that on screen, left to right.
    const std::array<std::tuple<QPushButton**, const char*, const char*>, 4> buttons = {
        {{&save_default, "button_save_default", "Save as Default"},
         {&open_default, "button_open_default", "Open Default"},
         {&save_as, "button_save_as", "Save as..."},
         {&open_configuration, "button_open_configuration", "Open Configuration"}}};
    for (const auto& [button, name, caption] : buttons) {
        *button = new QPushButton(QLatin1String(caption));
        (*button)->setObjectName(QLatin1String(name));
        layout->addWidget(*button);
    }
}

SettingsPanel::SettingsPanel(const tracker::TrackerOptions& o, const tracker::VirtualSensor& vs, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("panel_settings"));
    // The size must stay fixed: place_settings works out the panel's position from kWidth.
    setFixedSize(kWidth, kHeight);
    setFrameShape(QFrame::StyledPanel);
    QPalette pp = palette();
    pp.setColor(QPalette::Window, kTopBar);
    setPalette(pp);
    // A child widget does not paint its own background by default; without this the palette colour
    // would not show and the window would be seen through the panel.
    setAutoFillBackground(true);
    // A child hidden explicitly stays hidden when its parent is shown; otherwise the panel would
    // open together with the window.
    hide();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(4);
    auto* sections = new QWidget;
    sections->setObjectName(QStringLiteral("settings_sections"));
    auto* grid = new QGridLayout(sections);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(8);

    skeletons = new SkeletonsSection(o);
    rendering = new RenderingSection(o);
    smoothing = new SmoothingSection;
    camera_target = new CameraTargetSection;
    grid->addWidget(skeletons, 0, 0);
    grid->addWidget(rendering, 0, 1);
    grid->addWidget(smoothing, 1, 0);
    grid->addWidget(camera_target, 1, 1);
    environment = new EnvironmentSection;
    grid->addWidget(environment, 2, 0, 1, 2);
    sensors = new SensorsSection(vs);
    grid->addWidget(sensors, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("scroll_settings"));
    // The scroll area takes ownership of the widget, which must have its layout by now to be sized
    // and shown properly.
    scroll->setWidget(sections);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no sideways scrolling here, the sections have to fit the panel's width; the sensors
    // table brings its own scroll bar.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The stretch factor gives the spare height to the scroll area, leaving the buttons their
    // natural height.
    outer->addWidget(scroll, 1);
    files = new FileButtons;
    outer->addWidget(files);
}

}  // namespace tracker_panels
