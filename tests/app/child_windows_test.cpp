// The main window as a new user meets it: first show, the child windows
// closed and reopened through every route, the expander panel, Help and the
// dark theme's contrast. Over the simulated runtime in manual time.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "app/principal.h"
#include "owas/owas_window.h"
#include "reba/reba_window.h"
#include "tests/support/contrast.h"
#include "tests/support/sim_main_window.h"
#include "tracker/scene/scene_viewer.h"
#include "tracker/skeleton_tracker.h"
#include "ui/dialog_service.h"
#include "views/form_depth.h"
#include "views/form_rgb.h"

namespace {

// The empty [sensor] section attaches one sensor. At 30 fps a frame is due every 33.3 ms, so the
// 34 ms steps used below always cross a frame boundary.
constexpr const char* kOne = "[runtime]\nfps = 30\nscenario = standing\n[sensor]\n";

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. The weights add up to 1,
// green counting most.
double luminance(const QColor& c) {
    const auto channel = [](double v) {
        v /= 255.0;
        // Dark values take the straight part of the sRGB curve, the rest the power part: 10 gives
        // 0.0392 and stays linear, 11 gives 0.0431 and does not.
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The order of the colours does not matter. The result runs from 1 for equal colours to 21 for
// white on black (1.05 / 0.05), and the added 0.05 keeps black from dividing by zero.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// QtTest runs initTestCase first, then the other private slots in order of declaration. Each test
// starts its own main window from the shared rig, so windows opened or closed in one do not carry
// over to the next.
class ChildWindowsTest : public QObject {
    Q_OBJECT

private:
    test_support::ManualTimeRig rig_;

    // Searches all levels below w. A missing control ends the whole run through qFatal, so callers
    // use the result without a null check.
    template <class W>
    static W* child(const QObject& w, const char* name) {
        W* found = w.findChild<W*>(QLatin1String(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    // Visible with its content, and drawing: the tracker's scene repaints, a
    // view's picture follows the next frame.
    void check_showing_and_drawing(TPrincipal& w, QWidget* window, const char* route) {
        // A failed check leaves only this helper: the caller carries on, and the route text in the
        // message tells which case failed.
        QVERIFY2(window->isVisible(), route);
        // A subwindow's frame can be visible while the widget inside it is still hidden, so both
        // are checked.
        QVERIFY2(child<QWidget>(*window, "switch_view") && qobject_cast<QMdiSubWindow*>(window)->widget()->isVisible(),
                 route);
        QVERIFY2(child<QAbstractButton>(*window, "switch_view")->isChecked(), route);
        if (window == w.skeleton_tracker()) {
            scene::SceneViewer* viewer = w.skeleton_tracker()->viewer();
            QVERIFY2(viewer->isVisible(), route);
            // The count is read before the clock moves, so only a repaint that comes after the
            // step can satisfy the wait.
            const std::uint64_t frames = viewer->frames_rendered();
            QVERIFY(rig_.control().advance(34) >= 0);
            QTRY_VERIFY2(viewer->frames_rendered() > frames, route);
            return;
        }
        // Whatever is not the tracker is taken for a camera view without a check, so pass only the
        // tracker, the colour view or the depth view.
        auto* view = static_cast<views::CameraView*>(window);
        // The key changes when the picture is replaced or altered, even if the new pixels are
        // equal, as they may be for a worker standing still.
        const qint64 before = view->picture().cacheKey();
        QVERIFY(rig_.control().advance(34) >= 0);
        QTRY_VERIFY2(view->picture().cacheKey() != before, route);
        QVERIFY2(view->image()->isVisible(), route);
    }

private Q_SLOTS:
    void initTestCase() {
        // Questions get a yes at once; a modal box would otherwise wait for a person.
        ui::DialogService::set_automatic_answer(true);
        QVERIFY(rig_.init());
    }

    void first_show_maximises_and_every_show_takes_the_chosen_slot() {
        const auto w = rig_.start(kOne);
        QTRY_VERIFY(w->windowState() & Qt::WindowMaximized);
        // Empties the chosen slot, so the comparison below can hold only if the next show fills it
        // again from slot 0.
        w->core().table().principal = sensors::Tdispositivo{};
        // The window must be hidden first: showNormal on a visible window would not count as
        // another show.
        w->hide();
        w->showNormal();
        QVERIFY(w->core().table().principal.device.get() == w->core().table().dispositivos[0].device.get());
        // Leaves time for a late maximise to arrive, since the absence of a change cannot be
        // polled for.
        QTest::qWait(20);
        QVERIFY(!(w->windowState() & Qt::WindowMaximized));  // only the first show maximises
    }

    void closed_windows_come_back_whole_through_every_route() {
        const auto w = rig_.start(kOne);
        struct Route {
            const char* name;
            std::function<QWidget*(TPrincipal&)> window;
            std::function<void(TPrincipal&)> reopen;
        };
        // click() does nothing on a disabled button, so a route whose button is disabled fails the
        // visibility check. The same holds for trigger() on a disabled action.
        const auto button = [](const char* name) {
            return [name](TPrincipal& p) { child<QPushButton>(p, name)->click(); };
        };
        const auto action = [](const char* name) {
            return [name](TPrincipal& p) { child<QAction>(p, name)->trigger(); };
        };
        const auto tracker = [](TPrincipal& p) -> QWidget* { return p.skeleton_tracker(); };
        const auto rgb = [](TPrincipal& p) -> QWidget* { return p.form_rgb(); };
        const auto depth = [](TPrincipal& p) -> QWidget* { return p.form_depth(); };
        const Route routes[] = {
            {"tracker by its button", tracker, button("button_skeleton_tracker")},
            {"tracker by All", tracker, button("button_all")},
            {"tracker by OWAS", tracker, button("button_owas")},
            {"tracker by the menu", tracker, action("action_skeleton_tracker")},
            {"tracker after a detection", tracker,
             [](TPrincipal& p) {
                 // The detection runs while the tracker is closed, so the click has to bring it
                 // back drawing from what the detection set up.
                 p.detect_devices();
                 child<QPushButton>(p, "button_skeleton_tracker")->click();
             }},
            {"colour view by its button", rgb, button("button_rgb_map")},
            {"colour view by All", rgb, button("button_all")},
            {"colour view by the menu", rgb, action("action_rgb_map")},
            {"depth view by its button", depth, button("button_depth_map")},
            {"depth view by OWAS", depth, button("button_owas")},
            {"depth view by the menu", depth, action("action_depth_map")},
        };
        for (const Route& route : routes) {
            QWidget* window = route.window(*w);
            // All routes share one main window. Showing and then closing puts the target in the
            // same state whatever the previous route left open.
            window->show();
            window->close();
            // Closed too, so that the OWAS routes start with that window shut.
            w->owas()->close();
            QVERIFY(!window->isVisible());
            route.reopen(*w);
            check_showing_and_drawing(*w, route.window(*w), route.name);
        }
        // The REBA window's button is never visible, but the window opens whole through it too.
        w->reba()->show();
        w->reba()->close();
        // click() needs the button enabled, not visible, which is why it works here where a mouse
        // click could not.
        child<QPushButton>(*w, "button_reba")->click();
        QVERIFY(w->reba()->isVisible());
        QVERIFY(w->reba()->widget()->isVisible());
        // Where the views leave no room below them it rises over them, inside
        // the scroll box's visible part and the screen.
        QTRY_VERIFY(w->windowState() & Qt::WindowMaximized);
        // The maximised flag can be set before the layout has its final size. The window is
        // reopened after the wait so that its place is worked out from that size.
        QTest::qWait(50);
        w->reba()->close();
        child<QPushButton>(*w, "button_reba")->click();
        const QWidget* viewport = w->scroll_box()->viewport();
        // The position is taken as relative to the viewport, whose own rectangle starts at 0,0.
        // The screen check below needs it mapped to global coordinates first.
        QVERIFY2(viewport->rect().contains(w->reba()->geometry()), "REBA window beyond the scroll box");
        const QRect reba_on_screen(viewport->mapToGlobal(w->reba()->pos()), w->reba()->size());
        QVERIFY2(w->screen()->availableGeometry().contains(reba_on_screen), "REBA window outside the screen");
        QCOMPARE(w->reba()->x(), 3);
        w->reba()->close();

        // The OWAS window sits inside the screen's free area, below the depth view.
        const QRect area = w->owas()->screen()->availableGeometry();
        QVERIFY2(area.contains(w->owas()->frameGeometry()), "OWAS window outside the screen");
        w->owas()->close();
    }

    void a_click_on_the_panel_bar_toggles_it_and_the_relayout_keeps_the_views() {
        const auto w = rig_.start(kOne);
        // The depth view is left closed on purpose: the relayout must keep open views open without
        // opening this one.
        w->form_rgb()->show();
        w->skeleton_tracker()->show();
        QWidget* bar = child<QWidget>(*w, "expander_header");
        QWidget* content = child<QWidget>(*w, "expander_content");
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(5, 5));
        // isHidden() tells whether the widget itself was hidden, whatever the state of its
        // parents.
        QVERIFY(content->isHidden());
        QVERIFY(!child<QLabel>(*w, "link_expand")->isHidden());
        QVERIFY(child<QLabel>(*w, "link_collapse")->isHidden());
        QVERIFY(w->relayout_timer()->isActive());
        QCOMPARE(w->relayout_timer()->interval(), 1000);
        // Called directly to avoid waiting out the 1000 ms. It must also stop the timer, or a
        // second relayout would follow.
        w->relayout();
        QVERIFY(!w->relayout_timer()->isActive());
        check_showing_and_drawing(*w, w->form_rgb(), "colour view after the relayout");
        check_showing_and_drawing(*w, w->skeleton_tracker(), "tracker after the relayout");
        QVERIFY(!w->form_depth()->isVisible());

        // Emitting the signal stands in for a click on the link, with no need to find where its
        // text is drawn.
        Q_EMIT child<QLabel>(*w, "link_expand")->linkActivated(QStringLiteral("#"));
        QVERIFY(!content->isHidden());
        QVERIFY(child<QLabel>(*w, "link_expand")->isHidden());
    }

    void help_opens_the_manual_made_for_this_build() {
        const auto w = rig_.start(kOne);
        std::string opened;
        // Records the address instead of starting a browser, and reports success so that no
        // message follows.
        w->set_opener([&](const std::string& url) {
            opened = url;
            return true;
        });
        w->set_application_folder(qEnvironmentVariable("POSTURION_BIN_DIR"));
        child<QAction>(*w, "action_posturion")->trigger();
        QVERIFY2(QString::fromStdString(opened).endsWith(QLatin1String("/manual.html")), opened.c_str());
        // toLocalFile() gives an empty path for anything but a file URL, so opening the page also
        // proves the address is a local one.
        QFile page(QUrl(QString::fromStdString(opened)).toLocalFile());
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QByteArray html = page.readAll();
        QVERIFY(html.contains("<title>Posturion NUI user manual</title>"));
        QVERIFY(html.contains("name=\"the-main-window\""));  // in-page links find their headings

        // Both records are cleared so that what is found below comes from the second trigger
        // alone.
        opened.clear();
        ui::DialogService::clear_history();
        w->set_application_folder(QStringLiteral("/no/such/folder"));
        child<QAction>(*w, "action_posturion")->trigger();
        QVERIFY(opened.empty());
        QVERIFY(!ui::DialogService::history().empty());
        QVERIFY(ui::DialogService::history().back().text.contains(QLatin1String("cannot be found")));
    }

    // The desktop's handler starts but cannot show the page (xdg-open without
    // a handler): the user is told, with the manual's path.
    void help_says_so_when_nothing_shows_the_manual() {
        // The false command starts and exits with a failure code. No opener is set on the window
        // here, so the real launching path runs.
        qputenv("POSTURION_OPENER", "false");
        const auto w = rig_.start(kOne);
        w->set_application_folder(qEnvironmentVariable("POSTURION_BIN_DIR"));
        ui::DialogService::clear_history();
        child<QAction>(*w, "action_posturion")->trigger();
        // Polled, because the failure may be known only after the launched program has ended.
        QTRY_VERIFY(!ui::DialogService::history().empty());
        qunsetenv("POSTURION_OPENER");
        const QString manual = QDir(qEnvironmentVariable("POSTURION_BIN_DIR")).filePath(QStringLiteral("manual.html"));
        QCOMPARE(
            ui::DialogService::history().back().text,
            QStringLiteral("The user manual %1 could not be opened: no program to show it was found.").arg(manual));
    }

    void every_control_reads_well_on_the_dark_theme() {
        const auto w = rig_.start(kOne);
        // The search also reaches child windows of their own, such as the OWAS window, hence the
        // filters below.
        const QList<QWidget*> controls = w->findChildren<QWidget*>();
        int checked = 0;
        for (QWidget* c : controls) {
            if (!qobject_cast<QSpinBox*>(c) && !qobject_cast<QAbstractButton*>(c) && !qobject_cast<QLabel*>(c) &&
                !qobject_cast<QScrollBar*>(c))
                continue;
            if (c->window() != w.get())
                continue;  // the OWAS window has its own style sheet
            if (c->objectName() == QLatin1String("switch_view"))
                continue;  // paints its own white text on green or grey
            // The main window's own controls and the camera views'; the tracker
            // and REBA windows keep their own colours.
            QWidget* sub = c->parentWidget();
            // Climbs to the nearest enclosing subwindow. Ending on null means the control sits
            // directly in the main window and is checked; a label in the REBA window ends on a
            // subwindow that is no camera view and is skipped.
            while (sub && !qobject_cast<QMdiSubWindow*>(sub))
                sub = sub->parentWidget();
            if (sub && !qobject_cast<views::CameraView*>(sub))
                continue;
            const QPalette p = c->palette();
            const QString name = c->objectName();
            // The group is named because a palette's current group can vary with the window's
            // state.
            const auto active = [&p](QPalette::ColorRole role) { return p.color(QPalette::Active, role); };
            // 4.5 is the WCAG minimum for normal text: white passes on grey 118 at about 4.54 and
            // fails on grey 119 at about 4.48.
            QVERIFY2(contrast(active(QPalette::ButtonText), active(QPalette::Button)) >= 4.5, qPrintable(name));
            QVERIFY2(contrast(active(QPalette::Text), active(QPalette::Base)) >= 4.5, qPrintable(name));
            QVERIFY2(contrast(active(QPalette::WindowText), active(QPalette::Window)) >= 4.5, qPrintable(name));
            QVERIFY2(contrast(p.color(QPalette::Disabled, QPalette::ButtonText),
                              p.color(QPalette::Disabled, QPalette::Button)) >= 3.0,
                     qPrintable(name));
            // Disabled text is measured against the active window colour, as its surroundings may
            // still be enabled.
            QVERIFY2(contrast(p.color(QPalette::Disabled, QPalette::WindowText), active(QPalette::Window)) >= 3.0,
                     qPrintable(name));
            ++checked;
        }
        QVERIFY(child<QSpinBox>(*w, "SpinEdit1"));
        // Guards against filters that skip nearly everything, which would let the loop pass
        // without testing much.
        QVERIFY(checked > 20);
    }

    // One theme everywhere: the OWAS and REBA windows and the message boxes
    // are dark like the main window, and every text in them reads on its
    // background as painted.
    void every_window_shares_the_dark_theme() {
        const auto w = rig_.start(kOne);
        w->owas_button_clicked();
        child<QPushButton>(*w, "button_reba")->click();
        // One second in ten steps, about 30 frames at 30 fps, so the windows are judged with
        // frames behind them. The wait after it gives the event loop real time to read and paint.
        for (int i = 0; i < 10; ++i)
            QVERIFY(rig_.control().advance(100) >= 0);
        QTest::qWait(300);
        QMessageBox box(QMessageBox::Information, QStringLiteral("Posturion"), QStringLiteral("Text"));
        // The box is never shown; its palette alone is judged.
        const QColor box_window = box.palette().color(QPalette::Window);
        QVERIFY2(test_support::luminance(box_window) < 0.2, qPrintable(box_window.name()));
        QVERIFY(test_support::contrast(box.palette().color(QPalette::WindowText), box_window) >= 4.5);
        for (QWidget* window : std::initializer_list<QWidget*>{w->owas(), w->reba()}) {
            QVERIFY(window->isVisible());
            // Taken from the painted pixels, since a style sheet can paint colours that the
            // palette does not tell.
            const QColor background = test_support::dominant_colour(window->grab().toImage());
            QVERIFY2(test_support::luminance(background) < 0.2,
                     qPrintable(window->objectName() + QLatin1Char(' ') + background.name()));
            int checked = 0;
            const QStringList bad = test_support::unreadable_labels(*window, &checked);
            QVERIFY2(bad.isEmpty(), qPrintable(window->objectName() + QLatin1String(": ") + bad.join(", ")));
            // An empty list of bad labels means little if few were looked at, so the count is
            // checked as well.
            QVERIFY(checked > 20);
        }
    }
};

// Supplies main() with the application object. The class is defined in a .cpp, so its moc output
// has to be included after it.
QTEST_MAIN(ChildWindowsTest)
#include "child_windows_test.moc"
