/*
 * Builds the fixed controls of the main window: header band, device panel, button columns, the
 * expander that holds them, and the menus. Small factory functions create each control with its
 * object name, and the constructors place them in layouts and keep pointers for the window to
 * connect. No signal is connected here, so the controls do nothing until the window wires them.
 * The expander creates the three panels itself, whereas the menus are added to a bar passed in by
 * the caller.
 */
#include "app/principal_panels.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/device_grid.h"
#include "app/main_window_model.h"
#include "ui/labels.h"

namespace app {
namespace {

using ui::make_label;

// Made without a parent: the button gets one, and with it an owner, when its layout is installed
// on a panel. A button that is never laid out would stay a separate top-level widget.
QPushButton* make_button(const QString& object_name, const QString& text, const QString& hint) {
    auto* button = new QPushButton(text);
    button->setObjectName(object_name);
    button->setToolTip(hint);
    return button;
}

// The menu creates the action and owns it; callers only borrow the pointer.
QAction* make_action(QMenu* menu, const QString& object_name, const QString& text) {
    QAction* action = menu->addAction(text);
    action->setObjectName(object_name);
    return action;
}

QMenu* make_menu(QMenuBar* bar, const QString& object_name, const QString& title) {
    QMenu* menu = bar->addMenu(title);
    menu->setObjectName(object_name);
    return menu;
}

QCheckBox* make_check(const QString& object_name, const QString& text) {
    auto* box = new QCheckBox(text);
    box->setObjectName(object_name);
    return box;
}

// A bold notice laid over the device grid, hidden until needed.
QLabel* make_notice(const QString& object_name, const QString& text) {
    QLabel* notice = make_label(object_name, text);
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);
    // A label paints no background of its own by default, so without this the grid would show
    // through the notice and the Window colour set below would have no effect.
    notice->setAutoFillBackground(true);
    QPalette p = notice->palette();
    p.setColor(QPalette::Window, QColor(70, 70, 70));
    p.setColor(QPalette::WindowText, Qt::white);
    notice->setPalette(p);
    QFont font = notice->font();
    font.setBold(true);
    notice->setFont(font);
    notice->hide();
    return notice;
}

// The text becomes an HTML anchor, which makes the label emit linkActivated when clicked. It is
// inserted unescaped, so characters such as < or & in it would be read as markup.
QLabel* make_link(const QString& object_name, const QString& text) {
    return make_label(object_name, QStringLiteral("<a href=\"#\" style=\"color:white\">%1</a>").arg(text));
}

}  // namespace

Header::Header() {
    setObjectName(QStringLiteral("header"));
    setFixedHeight(48);
}

// The band is filled first and the rule drawn over its last 4 pixels. With the fixed height of 48
// the rule covers y 44 to 47, and the text is centred in the 44 pixels above it, with a 16 pixel
// margin on either side.
void Header::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(60, 60, 60));
    p.fillRect(QRect(0, height() - 4, width(), 4), QColor(184, 20, 49));
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPointSize(18);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(16, 0, width() - 32, height() - 4), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Posturion NUI"));
}

DevicesControl::DevicesControl() : QGroupBox(QStringLiteral("Devices Control")) {
    setObjectName(QStringLiteral("panel_devices_control"));
    auto* layout = new QVBoxLayout(this);

    // The grid and, over it, the two notice panels.
    auto* stack = new QGridLayout;
    // The grid and both notices share cell (0, 0). The order matters: widgets added later lie
    // above earlier ones, so the notices cover the grid when shown.
    grid = new DeviceGrid;
    stack->addWidget(grid, 0, 0);
    no_devices = make_notice(QStringLiteral("panel_no_devices"), QString::fromLatin1(kNoDevicesNotice));
    restarting = make_notice(QStringLiteral("panel_restarting"), QStringLiteral("Restarting devices. Please wait..."));
    stack->addWidget(no_devices, 0, 0);
    stack->addWidget(restarting, 0, 0);
    layout->addLayout(stack);

    auto* count_row = new QHBoxLayout;
    count_row->addWidget(make_label(QStringLiteral("label_connected"), QStringLiteral("Connected devices:")));
    connected_count = make_label(QStringLiteral("Label13"), QStringLiteral("0"));
    count_row->addWidget(connected_count);
    // The stretch takes the spare width and keeps the number next to its caption.
    count_row->addStretch(1);
    layout->addLayout(count_row);

    auto* options = new QHBoxLayout;
    seated = make_check(QStringLiteral("CheckBox1"), QStringLiteral("Seated mode"));
    near_mode = make_check(QStringLiteral("CheckBox2"), QStringLiteral("Near mode"));
    all_skeletons = make_check(QStringLiteral("CheckBox3"), QStringLiteral("All skeletons"));
    event_wait = new QSpinBox;
    event_wait->setObjectName(QStringLiteral("SpinEdit1"));
    // The spin box clamps to this range: setting 600 from code would give 500.
    event_wait->setRange(0, 500);
    event_wait->setValue(20);
    restart = make_button(QStringLiteral("button_restart_devices"), QStringLiteral("Restart devices"),
                          QStringLiteral("Show RGB, Depth and Skeleton Tracker windows"));
    options->addWidget(seated);
    options->addWidget(near_mode);
    options->addWidget(all_skeletons);
    options->addSpacing(12);
    options->addWidget(make_label(QStringLiteral("label_event_wait"), QStringLiteral("Event wait (ms)")));
    options->addWidget(event_wait);
    options->addStretch(1);
    options->addWidget(restart);
    layout->addLayout(options);
}

// Sets only the title and name; the derived constructor has to create its buttons and then pass
// them to stack().
ButtonColumn::ButtonColumn(const QString& title, const QString& object_name) : QGroupBox(title) {
    setObjectName(object_name);
}

// Call it once per column, after the buttons exist: it installs the layout, and a widget can hold
// only one. The panel becomes the buttons' parent here.
void ButtonColumn::stack(std::initializer_list<QPushButton*> buttons) {
    auto* layout = new QVBoxLayout(this);
    for (QPushButton* b : buttons)
        layout->addWidget(b);
    // Takes the leftover height, so the buttons keep to the top when a neighbouring panel is
    // taller.
    layout->addStretch(1);
}

WindowsPanel::WindowsPanel() : ButtonColumn(QStringLiteral("Windows"), QStringLiteral("panel_windows")) {
    rgb =
        make_button(QStringLiteral("button_rgb_map"), QStringLiteral("RGB Map"), QStringLiteral("Show RGB Map window"));
    depth = make_button(QStringLiteral("button_depth_map"), QStringLiteral("Depth Map"),
                        QStringLiteral("Show Depth Map window"));
    tracker = make_button(QStringLiteral("button_skeleton_tracker"), QStringLiteral("Skeleton Tracker"),
                          QStringLiteral("Show Skeleton Tracker window"));
    all = make_button(QStringLiteral("button_all"), QStringLiteral("All"),
                      QStringLiteral("Show RGB, Depth and Skeleton Tracker windows"));
    kinect_studio = make_button(QStringLiteral("button_kinect_studio"), QStringLiteral("Kinect Studio"),
                                QStringLiteral("Open Kinect Studio. Kinect Studio must be installed"));
    // The order of this list is the order on screen, whatever the order of creation above.
    stack({rgb, depth, tracker, all, kinect_studio});
}

ApplicationsPanel::ApplicationsPanel()
    : ButtonColumn(QStringLiteral("Applications"), QStringLiteral("panel_applications")) {
    owas = make_button(QStringLiteral("button_owas"), QStringLiteral("OWAS"),
                       QStringLiteral("Open OWAS assessment window"));
    reba = make_button(QStringLiteral("button_reba"), QStringLiteral("REBA"),
                       QStringLiteral("Open REBA assessment window"));
    seated = make_button(QStringLiteral("button_seated"), QStringLiteral("SEATED"), QString());
    // An explicit hide() lasts when the parent is shown, so these two stay out of sight until
    // something shows them. The layout gives hidden widgets no room, which leaves OWAS alone at
    // the top.
    reba->hide();
    seated->hide();
    stack({owas, reba, seated});
}

// The title bar and the content are separate widgets in one column, so hiding the content folds
// all three panels while the bar with its links stays visible.
Expander::Expander() {
    setObjectName(QStringLiteral("expander"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    bar = new QWidget;
    bar->setObjectName(QStringLiteral("expander_header"));
    bar->setCursor(Qt::PointingHandCursor);
    auto* title_row = new QHBoxLayout(bar);
    title_row->setContentsMargins(0, 2, 0, 2);
    auto* title = make_label(QStringLiteral("expander_caption"),
                             QStringLiteral("        Devices Control, Windows and Applications"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    collapse = make_link(QStringLiteral("link_collapse"), QStringLiteral("Click to collapse"));
    expand = make_link(QStringLiteral("link_expand"), QStringLiteral("Click to expand"));
    // The expander starts open, so only the collapse link shows. Code that hides or shows the
    // content has to swap the two links as well.
    expand->hide();
    title_row->addWidget(title);
    title_row->addStretch(1);
    title_row->addWidget(collapse);
    title_row->addWidget(expand);
    layout->addWidget(bar);

    content = new QWidget;
    content->setObjectName(QStringLiteral("expander_content"));
    auto* panels = new QHBoxLayout(content);
    panels->setContentsMargins(0, 0, 0, 0);
    devices = new DevicesControl;
    // Stretch 1 against the default 0 of the other two: extra width goes to the device panel, and
    // the button columns keep their preferred width.
    panels->addWidget(devices, 1);
    windows = new WindowsPanel;
    panels->addWidget(windows);
    applications = new ApplicationsPanel;
    panels->addWidget(applications);
    layout->addWidget(content);
}

// The bar owns the menus and each menu its actions, so these pointers are valid only while the bar
// lives; destroying this struct removes nothing from it.
MainMenus::MainMenus(QMenuBar* bar) {
    // The ampersand marks the keyboard mnemonic, here Alt+F; the Help menu has none.
    file = make_menu(bar, QStringLiteral("menu_file"), QStringLiteral("&File"));
    kinect_studio = make_action(file, QStringLiteral("action_kinect_studio"), QStringLiteral("&Kinect Studio"));
    exit = make_action(file, QStringLiteral("action_exit"), QStringLiteral("&Exit"));

    windows = make_menu(bar, QStringLiteral("menu_windows"), QStringLiteral("&Windows"));
    rgb = make_action(windows, QStringLiteral("action_rgb_map"), QStringLiteral("&RGB Map"));
    depth = make_action(windows, QStringLiteral("action_depth_map"), QStringLiteral("&Depth Map"));
    tracker = make_action(windows, QStringLiteral("action_skeleton_tracker"), QStringLiteral("&Skeleton Tracker"));

    applications = make_menu(bar, QStringLiteral("menu_applications"), QStringLiteral("&Applications"));
    owas = make_action(applications, QStringLiteral("action_owas"), QStringLiteral("&Owas"));

    help = make_menu(bar, QStringLiteral("menu_help"), QStringLiteral("Help"));
    manual = make_action(help, QStringLiteral("action_posturion"), QStringLiteral("Posturion"));
    about = make_action(help, QStringLiteral("action_about"), QStringLiteral("About..."));
}

}  // namespace app
