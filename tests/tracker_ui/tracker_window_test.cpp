// The skeleton tracker window over a fake sensor, and its option mirror with
// the main window over the simulated runtime.
#include "app/principal.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "runtimes/sim/sim_control.h"
#include "tests/support/fake_sensor.h"
#include "tests/support/sim_main_window.h"
#include "tracker/scene/scene_viewer.h"
#include "tracker/skeleton_tracker.h"
#include "ui/dialog_service.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>

namespace {

// A standing skeleton with every joint tracked, x moved by offset.
NUI_SKELETON_DATA standing(float offset, DWORD quality = 0) {
    // Joint j lies at x = offset + 0.01 j and y = 1.0 - 0.1 (j mod 10), so a joint can be
    // recognised by its x. The right ankle (18) is the lower one, at y = 0.2; centring puts it on
    // the floor and thereby takes the right hand (11) from y = 0.9 to 0.7.
    NUI_SKELETON_DATA d{};
    d.eTrackingState = NUI_SKELETON_TRACKED;
    d.dwQualityFlags = quality;
    for (int j = 0; j < NUI_SKELETON_POSITION_COUNT; ++j) {
        d.SkeletonPositions[j] = {offset + 0.01f * static_cast<float>(j), 1.0f - 0.1f * static_cast<float>(j % 10),
                                  2.0f, 1.0f};
        d.eSkeletonPositionTrackingState[j] = NUI_SKELETON_POSITION_TRACKED;
    }
    return d;
}

QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // QVERIFY in a helper returns from the helper alone: the failure is recorded, but the calling
    // test goes on. The file is closed, and so flushed, when f goes out of scope.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The default lines with some replaced, each ended by CR LF.
QByteArray nui_with(const std::vector<std::pair<int, QByteArray>>& lines) {
    // The file ends in a line break, so the split leaves an empty last piece to remove, and
    // chop(1) takes off the CR still at the end of each line. Line numbers count from 1: a pair
    // with 7 replaces all[6].
    QList<QByteArray> all = file_bytes(QStringLiteral(POSTURION_SHIPPED_CONFIG)).split('\n');
    all.removeLast();
    for (QByteArray& l : all)
        l.chop(1);
    for (const auto& [line, text] : lines)
        all[line - 1] = text;
    return all.join("\r\n") + "\r\n";
}

// Every file under the folders with a digest of its bytes.
std::map<QString, QByteArray> files_under(const QStringList& folders) {
    // Two of these maps are equal only if no file was added, removed or changed in between, which
    // is how a test shows that nothing was written. A folder that does not exist adds nothing.
    std::map<QString, QByteArray> files;
    for (const QString& folder : folders)
        for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            files[path] = QCryptographicHash::hash(file_bytes(path), QCryptographicHash::Sha256);
        }
    return files;
}

}  // namespace

// QtTest calls initTestCase first and then the other private slots in the order of their
// declaration, within one process. A test must therefore leave shared places, such as the user's
// settings folder, as the later ones expect them.
class TrackerWindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString runtime_path_;

    // The tracker alone, with one fake sensor as Device 1 and main sensor.
    struct Rig {
        // Members are destroyed in reverse order, so the sensor outlives the table that holds a
        // reference to it, and the table outlives the acquisition built on it.
        test_support::FakeSensor sensor;
        HANDLE event = platform::create_event();
        sensors::SensorTable table;
        tracker::Acquisition acquisition{table};
        QMdiArea area;
        Tskeleton_tracker* tracker = nullptr;

        explicit Rig(const QString& app_folder = {}) {
            // The event stays signalled, so each Timer1Timer call reads next_frame; a test sets
            // the frame and then ticks by hand.
            platform::set_event(event);
            sensor.AddRef();
            sensors::Tdispositivo& slot = table.dispositivos[0];
            slot.device = sensors::SensorRef::adopt(&sensor);
            slot.nombre = "SIM-0001";
            slot.FSkeletonEvent = event;
            table.principal = slot;
            tracker = new Tskeleton_tracker(acquisition, nullptr, app_folder);
            area.addSubWindow(tracker);
            area.resize(1000, 700);
            // In Qt isVisible is true only if the parents are shown too, hence the area is shown
            // as well as the tracker.
            area.show();
            tracker->show();
            // Set on the core and not through the check boxes, so a box may still show the other
            // state. Fixed limb lengths are off to keep the coordinates as the fake sensor sent
            // them, apart from the centring.
            tracker->core().options.all_skeletons = false;
            tracker->core().options.const_limb_length = false;
        }
        ~Rig() {
            // The window goes first, before the event is closed and before the acquisition and
            // table it works on, which are members and are destroyed later.
            delete tracker;
            platform::close_event(event);
        }
        template <class W>
        W* child(const char* name) const {
            // A wrong name ends the whole run, so callers can use the pointer without a check.
            W* found = tracker->findChild<W*>(QLatin1String(name));
            if (!found)
                qFatal("no control %s", name);
            return found;
        }
        template <class W>
        void click(const char* name) const {
            // click() sends the signals a user's click would send, but does nothing on a disabled
            // button.
            child<W>(name)->click();
        }
        QString cell(int row, int column) const {
            // This is the text shown in the cell, which can differ from the core's table_model:
            // some seated rows show a dash while the model keeps the number.
            return child<QTableWidget>("table_coordinates")->item(row, column)->text();
        }
        std::array<bool, 4> warnings() const {
            return {child<QLabel>("warning_bottom")->isVisible(), child<QLabel>("warning_top")->isVisible(),
                    child<QLabel>("warning_left")->isVisible(), child<QLabel>("warning_right")->isVisible()};
        }
    };

    std::unique_ptr<TPrincipal> start_principal(const QByteArray& config) {
        auto w = test_support::start_main_window(dir_.path(), runtime_path_, config);
        if (!w->started())
            qFatal("the main window did not start");
        w->create_windows();
        w->show();
        return w;
    }

    // The runtime the main window bound: the same handle as its own.
    sim::SimControl control() const {
        // dlopen on a library that is already loaded returns the handle in use and raises its
        // count, so the control sees the state of the sensors the window is using.
        return sim::SimControl(dlopen(runtime_path_.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // This comes before the first window is made: the user's default configuration is kept
        // under XDG_CONFIG_HOME, and the tests must not read or overwrite the one of whoever runs
        // them.
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("home")).toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", dir_.filePath(QStringLiteral("system")).toLocal8Bit());
        // Dialogs are answered by the program, otherwise a modal box would wait for a user and
        // hold up the run; tests that care about an answer queue their own.
        ui::DialogService::set_automatic_answer(true);
        runtime_path_ =
            qEnvironmentVariable("POSTURION_BIN_DIR") + QLatin1Char('/') + QLatin1String(nui::kSimRuntimeFileName);
    }

    // The coordinate cells, painted in one pass for speed, look exactly as the
    // style paints them: texts, colours of each joint state, alignment, margins.
    void coordinate_cells_look_as_the_style_paints_them() {
        Rig rig;
        rig.sensor.next_frame.SkeletonData[0] = standing(0.0f);
        rig.sensor.next_frame.SkeletonData[0].eSkeletonPositionTrackingState[7] = NUI_SKELETON_POSITION_INFERRED;
        rig.sensor.next_frame.SkeletonData[0].eSkeletonPositionTrackingState[9] = NUI_SKELETON_POSITION_NOT_TRACKED;
        rig.tracker->Timer1Timer();
        auto* table = rig.child<QTableWidget>("table_coordinates");
        // The first picture uses the table's own column delegates. Setting those to null makes the
        // view fall back to its default delegate, so the second picture is the style's own
        // painting, and the two are compared whole.
        const QImage fast = table->grab().toImage();
        for (int c = 1; c < 4; ++c)
            table->setItemDelegateForColumn(c, nullptr);
        QCOMPARE(fast, table->grab().toImage());
    }

    void real_time_off_freezes_the_table_while_the_status_moves() {
        Rig rig;
        rig.sensor.next_frame.SkeletonData[0] = standing(0.0f);
        rig.tracker->Timer1Timer();
        const QString x_before = rig.cell(5, 1);
        QCOMPARE(x_before, QStringLiteral("50"));  // 0.05 m right of the hip centre

        rig.child<QCheckBox>("check_real_time")->click();
        // The clipping flag shows that this second frame is read and reaches the status, while the
        // table and the joint set stay as they were.
        rig.sensor.next_frame.SkeletonData[0] = standing(0.3f, NUI_SKELETON_QUALITY_CLIPPED_TOP);
        rig.tracker->Timer1Timer();

        QCOMPARE(rig.cell(5, 1), x_before);
        QVERIFY(rig.child<QLabel>("warning_top")->isVisible());
        QCOMPARE(rig.tracker->core().joints(0).positions[5].x, 0.05f);
    }

    // With "All Skeletons" on the table shows no values while the status says
    // "Tracked": one line above it says why; the option stays as it is.
    void the_table_says_why_it_shows_no_values_with_all_skeletons_on() {
        Rig rig;
        auto* notice = rig.child<QLabel>("label_table_notice");
        rig.sensor.next_frame.SkeletonData[0] = standing(0.0f);
        rig.tracker->Timer1Timer();
        QVERIFY(notice->isHidden());
        QCOMPARE(rig.cell(5, 1), QStringLiteral("50"));

        // A fresh rig: its table has not received any values yet, so the dashes expected below are
        // the ones it started with.
        Rig all;
        auto* box = all.child<QCheckBox>("CheckBox4");
        box->setChecked(false);  // the rig turned the option off behind the box
        box->click();
        QVERIFY(all.tracker->core().options.all_skeletons);
        all.sensor.next_frame.SkeletonData[0] = standing(0.0f);
        all.tracker->Timer1Timer();
        QCOMPARE(all.child<QLabel>("label_status")->text(), QStringLiteral("Tracked"));
        QCOMPARE(all.cell(5, 1), QStringLiteral("-"));
        auto* shown = all.child<QLabel>("label_table_notice");
        QVERIFY(shown->isVisibleTo(all.tracker));
        QCOMPARE(shown->text(), QStringLiteral("No values while All Skeletons is on"));
        QVERIFY2(shown->width() >= shown->sizeHint().width(), "the line is cut");
        QVERIFY(all.tracker->core().options.all_skeletons);

        box->click();
        QVERIFY(shown->isHidden());
    }

    // The virtual sensors' headings are whole: each column as wide as its heading needs.
    void the_sensor_table_shows_every_heading_whole() {
        Rig rig;
        auto* table = rig.child<QTableWidget>("table_sensors");
        QHeaderView* header = table->horizontalHeader();
        const QFontMetrics metrics(header->font());
        // The 8 pixels asked for beyond the text leave room for the heading's margins. A hidden
        // column is passed over, since its heading is not seen.
        for (int c = 0; c < table->columnCount(); ++c) {
            if (table->isColumnHidden(c))
                continue;
            const QString text = table->horizontalHeaderItem(c)->text();
            QVERIFY2(header->sectionSize(c) >= metrics.horizontalAdvance(text) + 8, qPrintable(text));
        }
    }

    // Seated, the lower body is not tracked: its rows show "-", not red
    // numbers; a lower joint that is tracked, and every upper one, keep theirs.
    void seated_untracked_lower_joints_show_no_position() {
        Rig rig;
        rig.tracker->core().options.seated = true;
        NUI_SKELETON_DATA d = standing(0.0f);
        // In seated mode the lower body is the hip centre, the spine and the eight leg joints.
        // Joint 19 is then set back to tracked and the left hand to untracked as counter-examples:
        // both must keep their numbers.
        for (int j : {0, 1, 12, 13, 14, 15, 16, 17, 18, 19})
            d.eSkeletonPositionTrackingState[j] = NUI_SKELETON_POSITION_NOT_TRACKED;
        d.eSkeletonPositionTrackingState[19] = NUI_SKELETON_POSITION_TRACKED;
        d.eSkeletonPositionTrackingState[7] = NUI_SKELETON_POSITION_NOT_TRACKED;  // left hand, upper body
        rig.sensor.next_frame.SkeletonData[0] = d;
        rig.tracker->Timer1Timer();
        for (int j : {0, 1, 12, 13, 14, 15, 16, 17, 18})
            for (int c = 1; c <= 3; ++c)
                QVERIFY2(rig.cell(j, c) == QStringLiteral("-"), qPrintable(QString::number(j)));
        QVERIFY(rig.cell(19, 2) != QStringLiteral("-"));
        QVERIFY(rig.cell(7, 2) != QStringLiteral("-"));  // red, with its number
        // The assessments still read the texts.
        QVERIFY(rig.tracker->core().table_model.rows[14].cells[1] != "-");

        // The same frame is read again with the option off, and the untracked joint gets its
        // number back: the dashes depend on seated mode and not on the joint state alone.
        rig.tracker->core().options.seated = false;
        rig.tracker->Timer1Timer();
        QVERIFY(rig.cell(14, 2) != QStringLiteral("-"));
    }

    void status_label_and_clipping_warnings_follow_each_frame() {
        Rig rig;
        auto* status = rig.child<QLabel>("label_status");
        // Nothing has been read yet, so the label is a neutral grey; red appears further down,
        // once a frame without a tracked skeleton has been read.
        QCOMPARE(status->text(), QStringLiteral("Not Tracked"));
        QCOMPARE(status->palette().color(QPalette::Window), QColor(240, 240, 240));
        QCOMPARE(status->palette().color(QPalette::WindowText), QColor(Qt::black));

        rig.sensor.next_frame.SkeletonData[1] =
            standing(0.0f, NUI_SKELETON_QUALITY_CLIPPED_BOTTOM | NUI_SKELETON_QUALITY_CLIPPED_LEFT);
        rig.tracker->Timer1Timer();
        QCOMPARE(status->text(), QStringLiteral("Tracked"));
        QCOMPARE(status->palette().color(QPalette::Window), QColor(0, 255, 0));
        QCOMPARE(rig.warnings(), (std::array<bool, 4>{true, false, true, false}));
        QCOMPARE(rig.child<QLabel>("warning_bottom")->text(), QStringLiteral("Warning!  CLIPPED BOTTOM"));

        rig.sensor.next_frame = NUI_SKELETON_FRAME{};
        rig.tracker->Timer1Timer();
        QCOMPARE(status->text(), QStringLiteral("Not Tracked"));
        QCOMPARE(status->palette().color(QPalette::Window), QColor(255, 0, 0));
        QCOMPARE(rig.warnings(), (std::array<bool, 4>{false, false, false, false}));
    }

    void table_cells_take_the_colour_of_the_joint_state() {
        Rig rig;
        NUI_SKELETON_DATA data = standing(0.0f);
        data.eSkeletonPositionTrackingState[7] = NUI_SKELETON_POSITION_INFERRED;
        data.eSkeletonPositionTrackingState[11] = NUI_SKELETON_POSITION_NOT_TRACKED;
        rig.sensor.next_frame.SkeletonData[0] = data;
        rig.tracker->Timer1Timer();
        auto* table = rig.child<QTableWidget>("table_coordinates");
        QCOMPARE(table->item(7, 0)->text(), QStringLiteral("Left hand"));
        // Row n belongs to joint n: 6 is tracked and white, 7 inferred and orange, 11 untracked
        // and red. Column 0 holds the joint's name.
        QCOMPARE(table->item(6, 2)->foreground().color(), QColor(255, 255, 255));
        QCOMPARE(table->item(7, 2)->foreground().color(), QColor(255, 128, 0));
        QCOMPARE(table->item(11, 3)->foreground().color(), QColor(255, 0, 0));
    }

    void restore_puts_the_camera_target_back() {
        Rig rig;
        auto* x = rig.child<QSpinBox>("SpinEdit17");
        auto* y = rig.child<QSpinBox>("SpinEdit18");
        auto* z = rig.child<QSpinBox>("SpinEdit20");
        // The boxes count tenths of a metre: -5, 1 and 3 give the target (-0.5, 0.1, 0.3), and the
        // 7 restored in y gives 0.7.
        x->setValue(-5);
        y->setValue(1);
        z->setValue(3);
        QCOMPARE(rig.tracker->scene().camera().target, (geometry::TVector3f{-0.5f, 0.1f, 0.3f}));

        rig.child<QPushButton>("button_restore")->click();
        QCOMPARE((std::array<int, 3>{x->value(), y->value(), z->value()}), (std::array<int, 3>{0, 7, 0}));
        QCOMPARE(rig.tracker->scene().camera().target, (geometry::TVector3f{0.0f, 0.7f, 0.0f}));
    }

    void switching_off_and_on_resumes_acquisition_and_ticks_real_time() {
        Rig rig;
        auto* view_switch = rig.child<QAbstractButton>("switch_view");
        auto* real_time = rig.child<QCheckBox>("check_real_time");
        QVERIFY(view_switch->isChecked());
        QVERIFY(rig.tracker->acquisition_timer()->isActive());

        // One switch governs three things, the acquisition timer, the viewer's cadencer and the
        // Real Time box, and switching it on again has to bring back all three.
        view_switch->click();
        QVERIFY(!rig.tracker->acquisition_timer()->isActive());
        QVERIFY(!rig.tracker->viewer()->cadencer_running());
        QVERIFY(!real_time->isChecked());

        view_switch->click();
        QVERIFY(rig.tracker->acquisition_timer()->isActive());
        QVERIFY(rig.tracker->viewer()->cadencer_running());
        QVERIFY(real_time->isChecked());
        QVERIFY(rig.tracker->core().options.real_time);
    }

    void closing_keeps_acquiring_and_reopening_switches_the_view_on() {
        Rig rig;
        auto* view_switch = rig.child<QAbstractButton>("switch_view");
        view_switch->click();
        // Switching the view off has stopped the timer, so it is started again by hand; finding it
        // active after close() shows that closing leaves acquisition alone.
        rig.tracker->acquisition_timer()->start();
        rig.tracker->close();
        QVERIFY(rig.tracker->acquisition_timer()->isActive());
        QVERIFY(!rig.tracker->viewer()->cadencer_running());

        rig.tracker->show();
        QVERIFY(view_switch->isChecked());
        QVERIFY(rig.tracker->viewer()->cadencer_running());
    }

    void floor_box_hides_the_grid_and_its_axes_but_not_the_origin_marker() {
        Rig rig;
        rig.child<QCheckBox>("check_floor")->click();
        QVERIFY(!rig.tracker->scene().find<scene::Grid>("floor")->visible());
        QVERIFY(rig.tracker->scene().find<scene::Axes>("origin")->visible());
        rig.child<QCheckBox>("check_floor")->click();
        QVERIFY(rig.tracker->scene().find<scene::Grid>("floor")->visible());
    }

    void seated_mode_and_seated_skeleton_mirror_each_other() {
        const auto w = start_principal("[sensor]\nid = SIM-0001\n");
        Tskeleton_tracker* tracker = w->skeleton_tracker();
        // Both windows have a box named CheckBox1, so each search starts from its own window, and
        // the text check below makes sure that the first one found the main window's box.
        auto* seated_mode = w->findChild<QCheckBox*>(QStringLiteral("CheckBox1"));
        auto* seated_skeleton = tracker->findChild<QCheckBox*>(QStringLiteral("CheckBox1"));
        QVERIFY(seated_mode && seated_skeleton);
        QCOMPARE(seated_mode->text(), QStringLiteral("Seated mode"));

        seated_mode->click();
        QVERIFY(seated_skeleton->isChecked());
        QVERIFY(tracker->core().options.seated);
        // 5 here against 1 at the end: seated mode adds the bit of value 4 to the sensor's flags
        // and leaves the bit of value 1 set.
        QCOMPARE(control().tracking_flags("SIM-0001"), DWORD{5});

        seated_skeleton->click();
        QVERIFY(!seated_mode->isChecked());
        QVERIFY(!tracker->core().options.seated);
        QCOMPARE(control().tracking_flags("SIM-0001"), DWORD{1});
    }

    void all_skeletons_mirror_and_set_the_skeleton_wait() {
        const auto w = start_principal("[sensor]\nid = SIM-0001\n");
        Tskeleton_tracker* tracker = w->skeleton_tracker();
        auto* all_main = w->findChild<QCheckBox*>(QStringLiteral("CheckBox3"));
        auto* event_wait = w->findChild<QSpinBox*>(QStringLiteral("SpinEdit1"));
        auto* all_tracker = tracker->findChild<QCheckBox*>(QStringLiteral("CheckBox4"));
        auto* mixed = tracker->findChild<QCheckBox*>(QStringLiteral("CheckBox2"));
        QVERIFY(all_main && event_wait && all_tracker && mixed);

        event_wait->setValue(500);
        if (all_main->isChecked())
            all_main->click();  // on from the tracker's configuration
        QVERIFY(!all_tracker->isChecked());
        all_main->click();
        QVERIFY(all_tracker->isChecked());
        QVERIFY(mixed->isEnabled());
        QCOMPARE(tracker->core().espera_evento, 500);

        // With the option off the wait drops to 0 and the spin box no longer reaches the core: the
        // 300 entered below leaves it at 0.
        all_tracker->click();
        QVERIFY(!all_main->isChecked());
        QVERIFY(!mixed->isEnabled());
        QCOMPARE(tracker->core().espera_evento, 0);

        event_wait->setValue(300);
        QCOMPARE(tracker->core().espera_evento, 0);
    }

    void configuration_files_save_and_load_as_the_buttons_say() {
        QTemporaryDir dir;
        ui::DialogService::clear_history();
        Rig rig(dir.path());
        // conf.nui is missing: the creation reports it and keeps the defaults.
        QCOMPARE(ui::DialogService::history().size(), std::size_t{1});
        QVERIFY(ui::DialogService::history().back().text.contains(QStringLiteral("conf.nui: cannot open")));

        const QString saved = dir.filePath(QStringLiteral("a.nui"));
        ui::DialogService::queue_file_names({saved});
        // The answer no leaves the environment out, and with the other settings untouched the file
        // comes out byte for byte like the shipped default.
        ui::DialogService::queue_answers({false});
        rig.click<QPushButton>("button_save_as");
        QCOMPARE(ui::DialogService::history().back().text, QStringLiteral("Do you want to save environment?"));
        QCOMPARE(file_bytes(saved), file_bytes(QStringLiteral(POSTURION_SHIPPED_CONFIG)));

        const QString mesh = QStringLiteral(MESH_TEST_DATA "/cube_strips.ply");
        const QString edited = dir.filePath(QStringLiteral("b.nui"));
        rig.click<QCheckBox>("CheckBox5");
        write_file(edited, nui_with({{1, "True"}, {7, "25"}, {19, "45"}, {24, mesh.toUtf8()}}));
        ui::DialogService::queue_file_names({edited});
        rig.click<QPushButton>("button_open_configuration");
        QVERIFY(rig.child<QCheckBox>("CheckBox5")->isChecked());
        QVERIFY(rig.tracker->core().options.centered);
        QCOMPARE(rig.child<QSpinBox>("SpinEdit1")->value(), 10);
        QCOMPARE(rig.tracker->core().parametros_suavizado.fSmoothing, 1.0f);
        const scene::Mesh* environment = rig.tracker->scene().find<scene::Mesh>("environment");
        QCOMPARE(environment->triangle_count(), std::size_t{12});
        QVERIFY(environment->visible());
        QCOMPARE(environment->turn_degrees(), 45.0f);
        QCOMPARE(rig.tracker->mesh_file(), mesh);

        // The default goes to the user's settings folder, never beside the shipped one.
        const QString user_default = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/posturion/conf.nui");
        QFile::remove(user_default);
        // Two questions follow: whether to overwrite the default, and whether to save the
        // environment.
        ui::DialogService::queue_answers({true, true});
        rig.click<QPushButton>("button_save_default");
        // The save writes the values now in use and not the text that was loaded: True comes back
        // as -1, and 25 as the limited 10.
        QCOMPARE(file_bytes(user_default), nui_with({{1, "-1"}, {7, "10"}, {19, "45"}, {24, mesh.toUtf8()}}));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("conf.nui"))));

        // A mesh that does not load: its error, and the lines before it stay.
        write_file(edited, nui_with({{7, "3"}, {24, MESH_TEST_DATA "/not_ply.stl"}}));
        ui::DialogService::queue_file_names({edited});
        rig.click<QPushButton>("button_open_configuration");
        QVERIFY(ui::DialogService::history().back().text.endsWith(QStringLiteral("Not a valid ply file !")));
        QCOMPARE(rig.child<QSpinBox>("SpinEdit1")->value(), 3);
        QCOMPARE(environment->triangle_count(), std::size_t{12});

        rig.click<QPushButton>("button_open_default");
        QCOMPARE(rig.child<QSpinBox>("SpinEdit1")->value(), 10);

        // An empty line 24 keeps the mesh shown but forgets its name.
        write_file(edited, nui_with({}));
        ui::DialogService::queue_file_names({edited, saved});
        rig.click<QPushButton>("button_open_configuration");
        QCOMPARE(environment->triangle_count(), std::size_t{12});
        QVERIFY(rig.tracker->mesh_file().isEmpty());
        ui::DialogService::queue_answers({true});
        rig.click<QPushButton>("button_save_as");
        QCOMPARE(file_bytes(saved), file_bytes(QStringLiteral(POSTURION_SHIPPED_CONFIG)));
        // Cancelled dialogs change nothing.
        ui::DialogService::queue_file_names({QString()});
        rig.click<QPushButton>("button_import_environment");
        QCOMPARE(ui::DialogService::history().back().text, QStringLiteral("Select PLY format mesh"));
        QVERIFY(rig.tracker->mesh_file().isEmpty());
        QVERIFY(QFile::remove(user_default));  // the later windows start from the shipped default
    }

    // Both saves go through the output helper: a FIFO with the file's name is
    // refused with its error, and nothing more is asked. The test holds the
    // FIFO open for reading, so a save that followed it would not block.
    void saving_onto_a_fifo_shows_the_error_and_asks_nothing_more() {
        QTemporaryDir dir;
        Rig rig(dir.path());
        const QString fifo = dir.filePath(QStringLiteral("fifo.nui"));
        // "Save as Default" writes the user's own default.
        const QString user_dir = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/posturion");
        QVERIFY(QDir().mkpath(user_dir));
        const QString conf = user_dir + QStringLiteral("/conf.nui");
        for (const QString& path : {fifo, conf}) {
            // mkfifo fails on a name already taken, so the user's default must have been removed
            // by the tests that ran before this one.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
            // With O_NONBLOCK this open returns at once although nobody is writing, and the read
            // below gives 0 or -1 when there is no data and does not wait.
            const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
            QVERIFY(reader >= 0);
            // Cleared in each round, so back() and the loop over the history see the messages of
            // this save alone.
            ui::DialogService::clear_history();
            if (path == fifo) {
                ui::DialogService::queue_file_names({fifo});
                rig.click<QPushButton>("button_save_as");
            } else {
                ui::DialogService::queue_answers({true});
                rig.click<QPushButton>("button_save_default");
            }
            char byte = 0;
            const auto got = ::read(reader, &byte, 1);
            ::close(reader);
            QVERIFY(got <= 0);  // nothing reached the FIFO
            const auto& shown = ui::DialogService::history();
            QVERIFY(!shown.empty());
            QCOMPARE(shown.back().kind, ui::DialogService::Kind::Error);
            QVERIFY2(shown.back().text.contains(path + QStringLiteral(": is not a regular file")),
                     qPrintable(shown.back().text));
            for (const auto& r : shown)
                QVERIFY(!r.text.contains(QStringLiteral("save environment")));
        }
        // Left in place, the FIFO would be met as the user's default by the windows created in
        // later tests.
        QFile::remove(conf);
    }

    void a_point_cloud_is_shown_as_points_at_its_pose() {
        Rig rig;
        ui::DialogService::queue_file_names({QStringLiteral(MESH_TEST_DATA "/points.ply")});
        rig.click<QPushButton>("button_import_environment");
        const scene::PointList* points = rig.tracker->scene().find<scene::PointList>("environment_points");
        QCOMPARE(points->size(), std::size_t{5});
        QVERIFY(points->visible());
        QCOMPARE(rig.tracker->scene().find<scene::Mesh>("environment")->triangle_count(), std::size_t{0});
        // The barycentre (0.3, 0.3, 0.3) is the origin; Desp X moves it 1 m.
        rig.child<QSpinBox>("SpinEdit9")->setValue(100);
        // The edit counts centimetres, so 100 is 1 m. The first point lies at (0, 0, 0) in the
        // file: less the barycentre and plus 1 m in x, it comes to (0.7, -0.3, -0.3).
        QCOMPARE(points->positions()[0], (geometry::TVector3f{0.7f, -0.3f, -0.3f}));
        rig.click<QCheckBox>("CheckBox7");
        QVERIFY(!points->visible());
    }

    // The right hand of the fake skeleton sits at (0.11, 0.7, 0) once centred.
    void the_indicator_shows_while_the_hand_is_inside_the_placed_box() {
        Rig rig;
        auto* indicator = rig.child<QLabel>("indicator_right_hand");
        QVERIFY(indicator->isVisible());
        QCOMPARE(indicator->palette().color(QPalette::Window), QColor(184, 20, 49));
        QCOMPARE(rig.child<QLineEdit>("edit_sensor_name")->text(), QStringLiteral("Sen 1"));
        auto* table = rig.child<QTableWidget>("table_sensors");
        QCOMPARE(table->columnCount(), 14);
        QVERIFY(table->isColumnHidden(13));
        QCOMPARE(table->horizontalHeaderItem(12)->text(), QStringLiteral("Enab"));

        NUI_SKELETON_DATA data = standing(0.0f);
        rig.sensor.next_frame.SkeletonData[0] = data;
        // While this box is ticked, a tick moves the sensor box to the right hand and keeps the
        // indicator off. Unticking it below leaves the sensor box where it is and starts the test
        // against the hand.
        rig.click<QCheckBox>("check_colocar");
        rig.tracker->Timer1Timer();
        const scene::Box* box = rig.tracker->scene().find<scene::Box>("sensor_box");
        QVERIFY(box->visible());
        QCOMPARE(box->position(), (geometry::TVector3f{0.11f, 0.7f, 0.0f}));
        QVERIFY(!indicator->isVisible());

        rig.click<QCheckBox>("check_colocar");
        // The box is 0.1 m wide, so it reaches 0.05 m to each side of the position it was placed
        // at: 0.049 is inside and 0.06 outside. The last value comes back in on the other side.
        const std::vector<std::pair<float, bool>> hand_x = {
            {0.0f, true}, {0.049f, true}, {0.06f, false}, {-0.03f, true}};
        for (const auto& [dx, inside] : hand_x) {
            data.SkeletonPositions[11].x = 0.11f + dx;
            rig.sensor.next_frame.SkeletonData[0] = data;
            rig.tracker->Timer1Timer();
            QCOMPARE(indicator->isVisible(), inside);
        }
        QCOMPARE(box->position(), (geometry::TVector3f{0.11f, 0.7f, 0.0f}));

        // Editing row 1, then selecting row 2, keeps row 1's edits.
        rig.child<QSpinBox>("spin_sensor_size_x")->setValue(40);
        QCOMPARE(box->size().x, 0.4f);
        table->selectRow(1);
        QCOMPARE(table->item(0, 9)->text(), QStringLiteral("40"));
        QCOMPARE(rig.child<QSpinBox>("spin_sensor_size_x")->value(), 10);
        QCOMPARE(rig.child<QLineEdit>("edit_sensor_name")->text(), QStringLiteral("Sen 2"));
    }

    void mixed_skeletons_run_the_fusion_into_joints_mix() {
        Rig rig;
        auto* all = rig.child<QCheckBox>("CheckBox4");
        auto* mixed = rig.child<QCheckBox>("CheckBox2");
        if (!all->isChecked())
            all->click();
        QVERIFY(!rig.tracker->fusion_timer()->isActive());
        mixed->click();
        QVERIFY(rig.tracker->fusion_timer()->isActive());
        QCOMPARE(rig.tracker->fusion_timer()->interval(), 200);

        // Device 2 sees the left shoulder a quarter turn away and tracks the left hand, which Device 1 infers.
        test_support::FakeSensor second;
        second.AddRef();
        rig.table.dispositivos[1].device = sensors::SensorRef::adopt(&second);
        tracker::TrackerCore& core = rig.tracker->core();
        for (int k = 0; k < 2; ++k) {
            tracker::JointSet& set = core.joints(k);
            set.colours.assign(20, tracker::colores_joint(tracker::JointState::Tracked));
            rig.table.dispositivos[std::size_t(k)].skeleton_tracked_time = platform::Clock::instance().now_datetime();
        }
        // Joint 4 gives the turn between the two views: x and z of (0, -0.2) for Device 2 are
        // (0.2, 0) for Device 1. The same quarter turn takes Device 2's hand from (0, -0.4) to
        // (0.4, 0), the values expected below.
        core.joints(0).positions[4] = {0.2f, 0.5f, 0.0f};
        core.joints(1).positions[4] = {0.0f, 0.5f, -0.2f};
        core.joints(1).positions[7] = {0.0f, 0.3f, -0.4f};
        core.joints(0).colours[7] = tracker::colores_joint(tracker::JointState::Inferred);
        QTRY_COMPARE(core.joints_mix.positions[7].x, 0.4f);
        QCOMPARE(core.joints_mix.positions[7].z, 0.0f);

        all->click();  // off: the fusion stops
        QVERIFY(!rig.tracker->fusion_timer()->isActive());
        // second is declared after rig and so destroyed before it; the table must let go of its
        // reference here, while the object still exists.
        rig.table.dispositivos[1].device.reset();
    }

    // A view whose scene does not change draws nothing at its cadence; a
    // change is drawn once, at the next step.
    void an_unchanged_scene_is_not_drawn_again() {
        Rig rig;
        scene::SceneViewer* viewer = rig.tracker->viewer();
        // Showing the window asks for a frame of its own. It has to be drawn before the count is
        // taken, or it would be mistaken for a needless one.
        QTRY_VERIFY(!viewer->repaint_requested());
        QTest::qWait(50);
        const std::uint64_t still = viewer->frames_rendered();
        QTest::qWait(200);
        QCOMPARE(viewer->frames_rendered(), still);
        viewer->request_repaint();
        QTRY_COMPARE(viewer->frames_rendered(), still + 1);
        QTest::qWait(100);
        QCOMPARE(viewer->frames_rendered(), still + 1);
    }

    // Reopened after a while, the view draws again at once and counts its frames.
    void a_reopened_view_counts_its_frames_again() {
        Rig rig;
        scene::SceneViewer* viewer = rig.tracker->viewer();
        QTimer moving;
        connect(&moving, &QTimer::timeout, viewer, &scene::SceneViewer::request_repaint);
        // Asks for a repaint every 5 ms, because an unchanged scene is not drawn and there would
        // be no frames to count.
        moving.start(5);
        QTRY_VERIFY(viewer->frames_rendered() > 2);
        rig.tracker->close();
        QTest::qWait(1500);
        auto* fps = rig.child<QLabel>("label_fps");
        fps->setText(QStringLiteral("-"));  // so the first count after the reopen shows
        rig.tracker->show();
        const std::uint64_t shown = viewer->frames_rendered();
        // Within a second, not after as long as the window was closed.
        QTRY_VERIFY_WITH_TIMEOUT(viewer->frames_rendered() > shown + 3, 1000);
        QTRY_VERIFY_WITH_TIMEOUT(fps->text() != QLatin1String("-"), 3000);
        // A rate of 0.0 would also have replaced the dash, so the value itself is checked as well.
        QVERIFY2(fps->text() != QLatin1String("0.0 FPS"), qPrintable(fps->text()));
    }

    // The view draws at its cadence only while it can be seen.
    void a_covered_view_draws_nothing() {
        Rig rig;
        scene::SceneViewer* viewer = rig.tracker->viewer();
        QTimer moving;  // the scene keeps changing
        connect(&moving, &QTimer::timeout, viewer, &scene::SceneViewer::request_repaint);
        moving.start(5);
        const std::uint64_t start = viewer->frames_rendered();
        QTRY_VERIFY(viewer->frames_rendered() > start + 2);

        auto* cover = new QWidget;
        // The cover is as large as the area set up by the rig, so it lies over the whole tracker.
        // The area wraps it in a sub window, which is what parentWidget() returns and what is
        // raised and later hidden.
        rig.area.addSubWindow(cover)->setGeometry(0, 0, 1000, 700);
        cover->show();
        cover->parentWidget()->raise();
        QTest::qWait(100);  // let the cover's first paint settle
        const std::uint64_t covered = viewer->frames_rendered();
        QTest::qWait(200);
        QCOMPARE(viewer->frames_rendered(), covered);

        // Repaint requests kept coming while the view was covered, so drawing resumes once it can
        // be seen again.
        cover->parentWidget()->hide();
        QTRY_VERIFY(viewer->frames_rendered() > covered);
    }

    void save_as_default_asks_first_and_no_writes_nothing() {
        QTemporaryDir dir;
        Rig rig(dir.path());
        const QStringList places = {dir.path(), qEnvironmentVariable("XDG_CONFIG_HOME")};
        const auto before = files_under(places);
        ui::DialogService::clear_history();
        ui::DialogService::queue_answers({false});
        rig.click<QPushButton>("button_save_default");
        const auto& asked = ui::DialogService::history();
        // One entry: after a no, the question about the environment is not asked.
        QCOMPARE(asked.size(), std::size_t{1});
        QCOMPARE(asked[0].kind, ui::DialogService::Kind::Question);
        QCOMPARE(asked[0].text, QStringLiteral("Default configuration will be over written. Do you want to continue?"));
        QVERIFY(files_under(places) == before);
    }

    void a_configuration_with_the_environment_off_leaves_its_mesh_hidden() {
        QTemporaryDir dir;
        Rig rig(dir.path());
        const QString mesh = QStringLiteral(MESH_TEST_DATA "/cube_strips.ply");
        const QString file = dir.filePath(QStringLiteral("hidden.nui"));
        write_file(file, nui_with({{6, "0"}, {24, mesh.toUtf8()}}));
        ui::DialogService::queue_file_names({file});
        rig.click<QPushButton>("button_open_configuration");
        const scene::Mesh* environment = rig.tracker->scene().find<scene::Mesh>("environment");
        QCOMPARE(environment->triangle_count(), std::size_t{12});
        QVERIFY(!rig.child<QCheckBox>("CheckBox7")->isChecked());
        QVERIFY(!environment->visible());
    }

    // The right hand of the fake skeleton sits at (0.11, 0.7, 0) once centred.
    void while_colocar_is_ticked_the_box_follows_the_hand_on_every_refresh() {
        Rig rig;
        auto* indicator = rig.child<QLabel>("indicator_right_hand");
        const scene::Box* box = rig.tracker->scene().find<scene::Box>("sensor_box");
        NUI_SKELETON_DATA data = standing(0.0f);
        rig.click<QCheckBox>("check_colocar");
        for (const int x_mm : {110, 310, 10, -240}) {
            // The hip centre is at x = 0, so centring leaves the hand's x alone and the cell shows
            // x_mm itself: 0.31 m gives 310.
            data.SkeletonPositions[11].x = float(x_mm) / 1000.0f;
            rig.sensor.next_frame.SkeletonData[0] = data;
            rig.tracker->Timer1Timer();
            QCOMPARE(rig.cell(11, 1), QString::number(x_mm));
            QCOMPARE(box->position(), (geometry::TVector3f{float(x_mm / 1000.0), 0.7f, 0.0f}));
            // The hand is at the centre of the box, yet the indicator stays off because the box is
            // still being placed.
            QVERIFY(!indicator->isVisible());
        }
    }

    void with_show_values_cleared_the_sensor_test_stops_and_the_indicator_stays() {
        Rig rig;
        auto* indicator = rig.child<QLabel>("indicator_right_hand");
        NUI_SKELETON_DATA data = standing(0.0f);
        rig.sensor.next_frame.SkeletonData[0] = data;
        rig.click<QCheckBox>("check_colocar");
        rig.tracker->Timer1Timer();
        rig.click<QCheckBox>("check_colocar");  // armed around the hand
        // Two rounds, one for each state the indicator can be left in. With the values shown it
        // follows the hand; once they are cleared, the hand crosses the border the other way and
        // the indicator must not change.
        for (const bool inside : {true, false}) {
            rig.child<QCheckBox>("check_show_values")->setChecked(true);
            data.SkeletonPositions[11].x = inside ? 0.11f : 0.5f;
            rig.sensor.next_frame.SkeletonData[0] = data;
            rig.tracker->Timer1Timer();
            QCOMPARE(indicator->isVisible(), inside);

            rig.click<QCheckBox>("check_show_values");
            data.SkeletonPositions[11].x = inside ? 0.5f : 0.11f;
            rig.sensor.next_frame.SkeletonData[0] = data;
            rig.tracker->Timer1Timer();
            QCOMPARE(indicator->isVisible(), inside);
        }
    }
};

// Supplies main with an application object. The moc output is included after it because the class
// with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TrackerWindowTest)
#include "tracker_window_test.moc"
