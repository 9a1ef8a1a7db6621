// The sensor management of the main window without its widgets: the sensor
// table, detection, stream opening and teardown.
#pragma once

#include <string>

#include "app/main_window_model.h"
#include "nui/runtime_binding.h"
#include "sensors/sensor_table.h"

namespace app {

// What detection needs from the window layer. Every hook may be left as is
// when the window it names does not exist yet.
class WindowHooks {
public:
    virtual ~WindowHooks() = default;
    // Stop the window's periodic timers and close it.
    virtual void stop_and_close_depth_view() {}
    virtual void stop_and_close_colour_view() {}
    virtual void stop_and_close_tracker() {}
    // Show the model as it stands now (detection resets the grid first).
    virtual void refresh_now() {}
    virtual void set_colour_frame_size(int /*width*/, int /*height*/) {}
};

class PrincipalCore {
public:
    // The runtime must outlive the core; hooks may be null.
    explicit PrincipalCore(const nui::NuiRuntime& runtime, WindowHooks* hooks = nullptr);
    PrincipalCore(const PrincipalCore&) = delete;
    PrincipalCore& operator=(const PrincipalCore&) = delete;

    void set_hooks(WindowHooks* hooks) { hooks_ = hooks; }

    // At start-up: the Kinect Studio path from its registered
    // command. Returns false (and disables its button and menu entry) when
    // there is none.
    bool set_kinect_studio_command(const std::string& command);
    const std::string& ruta_kinect_studio() const { return ruta_kinect_studio_; }

    // Rebuilds the sensor table and the model.
    void detect_devices();
    // Creates the record's three events and opens its colour, depth and
    // skeleton streams; nothing for a record without a sensor.
    static void creareventos(sensors::Tdispositivo& record);
    // Closes the views, then every filled slot's events.
    void destruyeeventos();

    // The attached-sensor count against sensores_conocidos: +1 more, -1 fewer,
    // 0 the same or unknown (the runtime could not count). count gets the count.
    int compare_sensor_count(int& count) const;

    // For each slot holding a sensor: skeleton tracking off, the sensor shut
    // down, its skeleton, depth and colour events closed. Returns false when a
    // step failed; with stop_at_failure nothing more is tried after it.
    bool shutdown_sensors(bool stop_at_failure);
    // Empties the four slots' sensor references.
    void release_sensors();

    // NuiCameraElevationSetAngle on row's (0-based) sensor; nothing without one.
    void send_tilt(int row, int degrees);

    // The user's "Main device" choice: row (0-based) becomes the main sensor.
    void choose_main_row(int row);

    sensors::SensorTable& table() { return table_; }
    const sensors::SensorTable& table() const { return table_; }
    MainWindowModel& model() { return model_; }
    const MainWindowModel& model() const { return model_; }

private:
    void reset_grid();
    void fill_row(int k);

    const nui::NuiRuntime& nui_;
    WindowHooks* hooks_;
    sensors::SensorTable table_;
    MainWindowModel model_;
    std::string ruta_kinect_studio_;
};

}  // namespace app
