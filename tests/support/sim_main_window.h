// Starts the real main window over the simulated runtime with a given sensor
// configuration, for the window tests.
#pragma once

#include <QByteArray>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <memory>

#include "app/principal.h"
#include "runtimes/sim/sim_control.h"
#include "ui/dialog_service.h"

namespace test_support {

// The named child of w; the test ends when there is none.
template <class W>
W* child(const QObject& w, const char* name) {
    W* found = w.findChild<W*>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// The configuration goes into dir as "sensors.sim".
inline std::unique_ptr<TPrincipal> start_main_window(const QString& dir, const QString& runtime_path,
                                                     const QByteArray& config) {
    const QString file = QDir(dir).filePath(QStringLiteral("sensors.sim"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(file));
    out.write(config);
    out.close();
    qputenv("POSTURION_SIM", file.toLocal8Bit());
    // The runtime lives once per process: make it read the file again.
    void* handle = dlopen(runtime_path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        qFatal("cannot load %s: %s", qPrintable(runtime_path), dlerror());
    sim::SimControl(handle).reload_config();
    ui::DialogService::clear_history();
    return std::make_unique<TPrincipal>(runtime_path);
}

// The main sensor alone, so the coordinates table fills: the tracker's option
// and the main window's "All" both cleared, so that the start step three
// seconds in cannot turn all-skeletons mode back on while a slow test runs.
inline void main_sensor_only(TPrincipal& w) {
    if (auto* all = w.findChild<QCheckBox*>(QStringLiteral("CheckBox3")); all && all->isChecked())
        all->click();
    w.acquisition().core().options.all_skeletons = false;
}

// The main window over the simulated runtime in manual time, its other
// windows created and the main window shown: every frame is one the test
// asked for with control().advance.
class ManualTimeRig {
public:
    // False (with the reason in qWarning) when the runtime cannot be loaded.
    bool init() {
        if (!dir_.isValid())
            return false;
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("home")).toLocal8Bit());
        runtime_path_ =
            qEnvironmentVariable("POSTURION_BIN_DIR") + QLatin1Char('/') + QLatin1String(nui::kSimRuntimeFileName);
        void* handle = dlopen(runtime_path_.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            qWarning("cannot load %s: %s", qPrintable(runtime_path_), dlerror());
            return false;
        }
        control_ = std::make_unique<sim::SimControl>(handle);
        return control_->ok();
    }

    std::unique_ptr<TPrincipal> start(const QByteArray& config) {
        control_->set_manual_time(true);
        auto w = start_main_window(dir_.path(), runtime_path_, config);
        w->create_windows();
        w->show();
        return w;
    }

    const sim::SimControl& control() const { return *control_; }

private:
    QTemporaryDir dir_;
    QString runtime_path_;
    std::unique_ptr<sim::SimControl> control_;
};

}  // namespace test_support
