/*
 * Builds the fixed parts of the tracker window: the bar along the top, the joint table at the left
 * and the 3D view with its overlays. Each constructor creates its child widgets, hands them to a
 * layout that gives them a parent and so an owner, and keeps pointers to those that are updated
 * later. No signals are connected in these constructors; that is left to the code holding the
 * pointers. The joint table is filled once from the coordinates passed in, and a delegate then
 * draws its number cells from the text, colour and alignment stored in the items.
 */
#include "tracker/tracker_panels.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "tracker/scene/scene_viewer.h"
#include "tracker/tracker_widgets.h"
#include "ui/on_off_switch.h"

namespace tracker_panels {
namespace {

using tracker_widgets::kButtonFace;
using tracker_widgets::kRed;
using tracker_widgets::kTopBar;
using tracker_widgets::make_check;
using tracker_widgets::set_colours;

const QColor kCellBackground(48, 48, 48);

// Both heights also enter the table's total height, so the sizes set on the headers and that sum
// must stay in step.
constexpr int kRowHeight = 16;
constexpr int kHeaderHeight = 18;

QColor qcolor(const platform::Rgb8& c) { return {c.r, c.g, c.b}; }

// A small square of colour before a legend text.
QWidget* legend_entry(const QColor& colour, const QString& text) {
    // The entry starts without a parent; it gains one, and with it an owner, when the legend's
    // layout joins the panel.
    auto* entry = new QWidget;
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    auto* swatch = new QFrame;
    swatch->setFixedSize(10, 10);
    swatch->setFrameShape(QFrame::Box);
    set_colours(swatch, colour, Qt::black);
    row->addWidget(swatch);
    row->addWidget(new QLabel(text));
    return entry;
}

// Paints a coordinate cell's text in one pass. The cells change with every
// frame, and the style lays each text out twice (to place it, then to draw it).
// The numbers fit their cells, so nothing is elided; the margins are the style's.
class CoordinateCell : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the text alone, with no selection or focus marks. That suits this table, where
    // JointPanel turns off selection, focus and editing; a table that allows them would need the
    // base class's painting.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QWidget* view = option.widget;
        // The option may carry no widget, and then the application's style supplies the margin.
        const QStyle* style = view ? view->style() : QApplication::style();
        // The text margin is the style's focus frame margin plus one pixel. With a metric of 2 the
        // margin is 3, so a cell 30 pixels wide leaves 24 for the text.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        // setForeground stores a brush in the item; a cell without one falls back to the palette's
        // text colour.
        const QVariant foreground = index.data(Qt::ForegroundRole);
        // The view uses one painter for many cells, so the pen and font set here are restored
        // afterwards and do not leak into the next cell.
        painter->save();
        painter->setPen(foreground.canConvert<QBrush>() ? foreground.value<QBrush>().color()
                                                        : option.palette.color(QPalette::Text));
        painter->setFont(option.font);
        painter->drawText(option.rect.adjusted(margin, 0, -margin, 0), index.data(Qt::TextAlignmentRole).toInt(),
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

}  // namespace

TopBar::TopBar() {
    setObjectName(QStringLiteral("panel_top_bar"));
    // The height is the sum of its parts: 3 pixels of margin above, the 19-pixel settings button
    // and 3 pixels below make 25.
    setFixedHeight(25);
    set_colours(this, kTopBar, Qt::white);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 3, 3);
    row->setSpacing(10);

    auto* on_off = new ui::OnOffSwitch;
    on_off->setObjectName(QStringLiteral("switch_view"));
    on_off->setToolTip(QStringLiteral("Activate/Deactivate Skeleton Tracking visualization"));
    view_switch = on_off;
    row->addWidget(view_switch);

    fps = new QLabel(QStringLiteral("-"));
    fps->setObjectName(QStringLiteral("label_fps"));
    // The minimum width keeps the widgets beside it from shifting as the text changes length, as
    // long as the text fits in 64 pixels.
    fps->setMinimumWidth(64);
    row->addWidget(fps);

    loading = new QLabel(QStringLiteral("Loading. Please, wait..."));
    loading->setObjectName(QStringLiteral("label_loading"));
    QFont bold = loading->font();
    bold.setBold(true);
    loading->setFont(bold);
    set_colours(loading, QColor(128, 0, 0), Qt::white);
    loading->setContentsMargins(6, 0, 6, 0);
    // A hidden widget takes no room in a layout, so the label has to be laid out again when it is
    // shown, before it can be painted in place.
    loading->hide();
    row->addWidget(loading);
    // The stretch takes up the spare width and so keeps the settings button at the right edge.
    row->addStretch(1);

    settings = new QToolButton;
    settings->setObjectName(QStringLiteral("button_settings"));
    settings->setToolTip(QStringLiteral("Smoothing parameters"));
    settings->setText(QStringLiteral("Settings"));
    // Checkable, so the button stays down after a click and can show whether the settings are
    // open.
    settings->setCheckable(true);
    settings->setAutoRaise(true);
    settings->setFixedHeight(19);
    row->addWidget(settings);
}

JointPanel::JointPanel(const tracker::CoordinatesTable& table, bool show_values_on, const std::string& status_text) {
    setObjectName(QStringLiteral("panel_left"));
    // The columns need 80 + 3 * 34 = 182 pixels, and a 1-pixel table frame on each side brings
    // that to 184. Widening a column means widening the panel too, because horizontal scrolling is
    // off.
    setFixedWidth(188);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* heading = new QLabel(QStringLiteral("Joint Centers Coordinates"));
    heading->setObjectName(QStringLiteral("label_coordinates"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);

    notice = new QLabel(QString::fromLatin1(kAllSkeletonsNotice));
    notice->setObjectName(QStringLiteral("label_table_notice"));
    notice->setAlignment(Qt::AlignCenter);
    QPalette np = notice->palette();
    np.setColor(QPalette::WindowText, QColor(255, 210, 120));
    notice->setPalette(np);
    // While hidden, the notice leaves no gap between the heading and the table.
    notice->hide();
    column->addWidget(notice);

    coordinates = new QTableWidget(tracker::kJointCount, 4);
    coordinates->setObjectName(QStringLiteral("table_coordinates"));
    coordinates->setHorizontalHeaderLabels(
        {QStringLiteral("Joint"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
    coordinates->verticalHeader()->hide();
    coordinates->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A style's minimum section size may be larger than 16 pixels, so it is lowered along with the
    // default size; taller rows would no longer fit the fixed table height.
    coordinates->verticalHeader()->setMinimumSectionSize(kRowHeight);
    coordinates->verticalHeader()->setDefaultSectionSize(kRowHeight);
    coordinates->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    coordinates->horizontalHeader()->setFixedHeight(kHeaderHeight);
    coordinates->setColumnWidth(0, 80);
    for (int c = 1; c < 4; ++c) {
        coordinates->setColumnWidth(c, 34);
        // Columns 1 to 3 use the quick delegate, while the captions in column 0 keep the standard
        // one. A view does not own its delegates, so the table is passed as the parent that
        // deletes them.
        coordinates->setItemDelegateForColumn(c, new CoordinateCell(coordinates));
    }
    coordinates->setEditTriggers(QAbstractItemView::NoEditTriggers);
    coordinates->setSelectionMode(QAbstractItemView::NoSelection);
    coordinates->setFocusPolicy(Qt::NoFocus);
    coordinates->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    coordinates->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    coordinates->setShowGrid(true);
    coordinates->setGridStyle(Qt::SolidLine);
    // Exactly the header, all rows and the frame on both sides: 20 rows with a 1-pixel frame would
    // give 18 + 320 + 2 = 340. With the vertical scroll bar off, a smaller height would put the
    // last rows out of reach.
    coordinates->setFixedHeight(kHeaderHeight + kRowHeight * tracker::kJointCount + 2 * coordinates->frameWidth());
    QPalette tp = coordinates->palette();
    tp.setColor(QPalette::Base, kCellBackground);
    tp.setColor(QPalette::Text, Qt::white);
    coordinates->setPalette(tp);
    for (int j = 0; j < tracker::kJointCount; ++j) {
        // The same index j picks the caption and the row of coordinates, so both must list the
        // joints in the same order. The table takes ownership of the items.
        auto* caption = new QTableWidgetItem(QString::fromLatin1(tracker::kJointCaptions[static_cast<std::size_t>(j)]));
        caption->setForeground(QColor(210, 210, 210));
        coordinates->setItem(j, 0, caption);
        const auto& row = table.rows[static_cast<std::size_t>(j)];
        for (int c = 0; c < 3; ++c) {
            auto* cell = new QTableWidgetItem(QString::fromStdString(row.cells[static_cast<std::size_t>(c)]));
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // One colour serves all three cells of a joint. CoordinateCell reads it back, with the
            // alignment, when painting.
            cell->setForeground(qcolor(row.colour));
            // Column 0 holds the caption, so coordinate c goes into column c + 1: x, with c = 0,
            // lands in column 1.
            coordinates->setItem(j, c + 1, cell);
        }
    }
    column->addWidget(coordinates);

    auto* legend = new QHBoxLayout;
    legend->setSpacing(8);
    // These colours are given here, whereas the cells take theirs from row.colour, so a change to
    // the colour of a tracking state has to be made in both places.
    legend->addWidget(legend_entry(Qt::white, QStringLiteral("Tracked")));
    legend->addWidget(legend_entry(QColor(255, 128, 0), QStringLiteral("Inferred")));
    legend->addWidget(legend_entry(kRed, QStringLiteral("NotTracked")));
    legend->addStretch(1);
    column->addLayout(legend);

    show_values = make_check(QStringLiteral("check_show_values"), QStringLiteral("Show values"), show_values_on,
                             QStringLiteral("Show/Hide joints coordinates"));
    column->addWidget(show_values);
    // The stretch pushes the status label to the bottom of the panel.
    column->addStretch(1);

    status = new QLabel(QString::fromStdString(status_text));
    status->setObjectName(QStringLiteral("label_status"));
    status->setAlignment(Qt::AlignCenter);
    status->setFixedHeight(30);
    QFont big = status->font();
    big.setPointSize(12);
    big.setBold(true);
    status->setFont(big);
    status->setFrameShape(QFrame::StyledPanel);
    set_colours(status, kButtonFace, Qt::black);
    column->addWidget(status);
}

ViewPanel::ViewPanel(bool real_timeon) {
    setObjectName(QStringLiteral("panel_view"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The middle row and column take the spare space, so the outer ones shrink to their contents
    // and the overlays placed in the corners stay there.
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);

    viewer = new scene::SceneViewer;
    viewer->setObjectName(QStringLiteral("view_3d"));
    viewer->setFocusPolicy(Qt::StrongFocus);
    // The viewer covers all nine cells and is added first. Widgets added to the grid later are
    // stacked above it, which makes them overlays; adding the viewer after them would cover them.
    grid->addWidget(viewer, 0, 0, 3, 3);

    auto* boxes = new QFrame;
    boxes->setObjectName(QStringLiteral("panel_view_options"));
    // A plain child widget does not fill its own background, so the palette's window colour would
    // not show without this. The alpha of 190 out of 255 lets about a quarter of the view through.
    boxes->setAutoFillBackground(true);
    QPalette bp = boxes->palette();
    bp.setColor(QPalette::Window, QColor(40, 40, 40, 190));
    bp.setColor(QPalette::WindowText, Qt::white);
    boxes->setPalette(bp);
    auto* box_column = new QVBoxLayout(boxes);
    box_column->setContentsMargins(6, 3, 8, 3);
    box_column->setSpacing(1);
    real_time = make_check(QStringLiteral("check_real_time"), QStringLiteral("Real Time"), real_timeon);
    floor = make_check(QStringLiteral("check_floor"), QStringLiteral("Floor"), true);
    box_column->addWidget(real_time);
    box_column->addWidget(floor);
    grid->addWidget(boxes, 0, 0, Qt::AlignTop | Qt::AlignLeft);

    // The order bottom, top, left, right is shared by the names, the captions, the warnings array
    // and the alignments given below. Code that shows a warning by its index relies on it too.
    const std::array<const char*, 4> names = {"warning_bottom", "warning_top", "warning_left", "warning_right"};
    const std::array<const char*, 4> captions = {"Warning!  CLIPPED BOTTOM", "Warning!  CLIPPED TOP",
                                                 "Warning!  CLIPPED LEFT", "Warning!  CLIPPED RIGHT"};
    for (std::size_t w = 0; w < warnings.size(); ++w) {
        auto* warning = new QLabel(QString::fromLatin1(captions[w]));
        warning->setObjectName(QLatin1String(names[w]));
        warning->setAlignment(Qt::AlignCenter);
        warning->setContentsMargins(8, 2, 8, 2);
        QFont bold = warning->font();
        bold.setBold(true);
        warning->setFont(bold);
        set_colours(warning, QColor(200, 30, 30), Qt::white);
        // Each warning starts hidden and is shown through its stored pointer.
        warning->hide();
        warnings[w] = warning;
    }
    // Each warning spans the whole grid, so it is centred along the edge of the full view and not
    // within a single cell.
    grid->addWidget(warnings[0], 0, 0, 3, 3, Qt::AlignBottom | Qt::AlignHCenter);
    grid->addWidget(warnings[1], 0, 0, 3, 3, Qt::AlignTop | Qt::AlignHCenter);
    grid->addWidget(warnings[2], 0, 0, 3, 3, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(warnings[3], 0, 0, 3, 3, Qt::AlignRight | Qt::AlignVCenter);

    // Shown while the right hand is inside the virtual sensor's box.
    auto* hand = new QLabel(QStringLiteral("Rigth Hand Sensor"));
    hand->setObjectName(QStringLiteral("indicator_right_hand"));
    hand->setContentsMargins(8, 2, 8, 2);
    QFont hand_font = hand->font();
    hand_font.setBold(true);
    hand->setFont(hand_font);
    set_colours(hand, QColor(184, 20, 49), Qt::white);
    hand_indicator = hand;
    // The bottom left cell keeps the indicator clear of the option boxes, which occupy the top
    // left one.
    grid->addWidget(hand, 2, 0, Qt::AlignBottom | Qt::AlignLeft);
}

}  // namespace tracker_panels
