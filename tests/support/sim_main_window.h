// Starts the real main window over the simulated runtime with a given sensor
// configuration, for the window tests.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <dlfcn.h>

#include <memory>

#include "app/principal.h"
#include "runtimes/sim/sim_control.h"
#include "ui/dialog_service.h"

namespace test_support {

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

}  // namespace test_support
