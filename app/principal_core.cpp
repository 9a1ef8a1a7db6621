/*
 * Keeps the sensor table and the model that the main window displays, and opens and closes the
 * sensors' streams. Detection rebuilds both: it empties the grid, has the views stop through
 * hooks_, closes the old events, takes up the ready sensors, fills their rows and opens their
 * streams. Slot k of the table belongs to row k of the model. The main-sensor record is assigned
 * from the chosen slot, so it has to be assigned again when that slot changes.
 */
#include "app/principal_core.h"

#include <algorithm>

#include "app/kinect_studio.h"
#include "app/text_util.h"
#include "app/texto_resultado.h"

namespace app {

MainWindowModel::MainWindowModel() {
    for (int k = 0; k < sensors::kSlotCount; ++k) {
        const std::string name = "Device " + std::to_string(k + 1);
        rows[k].device_id = name;
        rows[k].friendly_name = name;
    }
}

namespace {

// The runtime's four flags are 0x1, 0x2, 0x8 and 0x20, which add up to 0x2B. The streams and the
// skeleton tracking that creareventos opens rely on them.
inline constexpr DWORD kInitializeFlags = NUI_INITIALIZE_FLAG_USES_DEPTH_AND_PLAYER_INDEX |
                                          NUI_INITIALIZE_FLAG_USES_COLOR | NUI_INITIALIZE_FLAG_USES_SKELETON |
                                          NUI_INITIALIZE_FLAG_USES_DEPTH;  // 0x2B

template <typename F>
void ignoring_failures(F&& step) {
    try {
        step();
    } catch (...) {
        // A view that cannot be stopped must not keep the sensors from being re-detected.
    }
}

// Takes the handle by reference and marks it invalid, so a second call does not close the same
// event twice.
void close_if_valid(HANDLE& event) {
    if (event != platform::kInvalidHandle)
        platform::close_event(event);
    event = platform::kInvalidHandle;
}

}  // namespace

PrincipalCore::PrincipalCore(const nui::NuiRuntime& runtime, WindowHooks* hooks) : nui_(runtime), hooks_(hooks) {}

bool PrincipalCore::set_kinect_studio_command(const std::string& command) {
    ruta_kinect_studio_ = path_from_command(command);
    if (!ruta_kinect_studio_.empty())
        return true;
    model_.kinect_studio_button_enabled = false;
    model_.kinect_studio_menu_enabled = false;
    return false;
}

// Leaves tilt, device_id and friendly_name as they were, as well as the chosen main row; what
// detection finds out anew is cleared.
void PrincipalCore::reset_grid() {
    for (DeviceRow& row : model_.rows) {
        row.name.clear();
        row.status = "NUI_DEVICE_NOT_CONNECTED";
        row.detected = "No";
        row.tilt_enabled = false;
        row.main_enabled = false;
        row.friendly_enabled = false;
    }
    model_.kinect_studio_button_enabled = false;
    model_.kinect_studio_menu_enabled = false;
}

// Needs a sensor in slot k. The status text shows the result of NuiInitialize, but the controls
// are enabled by NuiStatus, asked afterwards. Row 0 alone sets the two Kinect Studio flags here.
void PrincipalCore::fill_row(int k) {
    sensors::Tdispositivo& slot = table_.dispositivos[k];
    DeviceRow& row = model_.rows[k];
    INuiSensor* sensor = slot.device.get();

    row.name = to_utf8(sensor->NuiUniqueId());
    row.status = texto_resultado(sensor->NuiInitialize(kInitializeFlags));
    const bool ready = sensor->NuiStatus() == S_OK;
    if (ready) {
        // Stays 0 if the angle cannot be read; the clamp then keeps the tilt between kTiltMin and
        // kTiltMax.
        LONG angle = 0;
        sensor->NuiCameraElevationGetAngle(&angle);
        row.tilt = std::clamp(static_cast<int>(angle), kTiltMin, kTiltMax);
        slot.skeleton_tracked_time = 0.0;
    }
    row.tilt_enabled = ready;
    row.detected = ready ? "Yes" : "No";
    row.main_enabled = ready;
    row.friendly_enabled = ready;
    if (k == 0) {
        model_.kinect_studio_button_enabled = ready;
        model_.kinect_studio_menu_enabled = ready;
    }
}

void PrincipalCore::detect_devices() {
    // Start from nothing: an empty grid, no streams, no sensors.
    reset_grid();
    // The events must be closed while the slots still hold their sensors, because destruyeeventos
    // skips empty slots and their handles would stay open.
    destruyeeventos();
    if (hooks_)
        hooks_->refresh_now();
    for (sensors::Tdispositivo& slot : table_.dispositivos)
        slot.device.reset();

    // The ready sensors; indexes beyond the four slots are ignored.
    int count = 0;
    if (FAILED(nui_.NuiGetSensorCount(&count)))
        return;
    // This counts sensors that are not ready too, as compare_sensor_count sets it against the
    // runtime's own count.
    table_.sensores_conocidos = count;
    int ready = 0;
    for (int i = 0; i < count && i < sensors::kSlotCount; ++i) {
        INuiSensor* created = nullptr;
        if (FAILED(nui_.NuiCreateSensorByIndex(i, &created)) || !created)
            continue;
        sensors::SensorRef sensor = sensors::SensorRef::adopt(created);
        if (sensor->NuiStatus() != S_OK)
            continue;
        ++ready;
        // The slot is the runtime's index, not a running number: if index 0 is not ready and index
        // 1 is, slot 1 is filled, slot 0 stays empty and ready is 1.
        table_.dispositivos[i].device = std::move(sensor);
    }

    // Each slot takes its row's friendly name.
    model_.connected_count = std::to_string(ready);
    for (int k = 0; k < sensors::kSlotCount; ++k)
        table_.dispositivos[k].nombre = model_.rows[k].friendly_name;

    // Every row whose slot holds a sensor. A not-ready sensor before a
    // ready one leaves a gap, so rows follow the slots, not the count.
    for (int k = 0; k < sensors::kSlotCount; ++k) {
        if (table_.dispositivos[k].device)
            fill_row(k);
    }

    // Re-check the main device: an empty chosen slot falls back to row 1.
    if (model_.main_row > 0) {
        const sensors::SensorRef& chosen = table_.dispositivos[model_.main_row].device;
        if (!chosen || chosen->NuiStatus() == S_OK)
            model_.main_row = 0;
    }

    // The main-sensor record, and the count once more for the grid.
    table_.principal = table_.dispositivos[model_.main_row];
    model_.connected_count = std::to_string(ready);

    const bool found = ready > 0;
    model_.notice_visible = !found;
    model_.windows_panel_visible = found;
    model_.applications_panel_visible = found;
    model_.windows_menu_visible = found;
    model_.applications_menu_visible = found;
    model_.rgb_menu_enabled = found;
    model_.depth_menu_enabled = found;
    model_.tracker_menu_enabled = found;
    model_.owas_menu_enabled = found;
    if (!found)
        return;  // no sensor: nothing to open

    // Sensors found: Kinect Studio may record them; open every slot's streams.
    model_.kinect_studio_menu_enabled = true;
    if (hooks_)
        hooks_->set_colour_frame_size(640, 480);
    for (sensors::Tdispositivo& slot : table_.dispositivos)
        creareventos(slot);
    // creareventos wrote the new handles into the slots, so the record assigned earlier lacks
    // them.
    table_.principal = table_.dispositivos[model_.main_row];
}

// The sensor must have been initialized by fill_row; an empty slot is skipped. Each event is
// created before the call that hands it to the runtime. The colour resolution matches the 640 by
// 480 given to the colour view.
void PrincipalCore::creareventos(sensors::Tdispositivo& record) {
    INuiSensor* sensor = record.device.get();
    if (!sensor)
        return;
    record.FCamVideoEvent = platform::create_event(true, false);
    sensor->NuiImageStreamOpen(NUI_IMAGE_TYPE_COLOR, NUI_IMAGE_RESOLUTION_640x480, 0, 2, record.FCamVideoEvent,
                               &record.FCamVideoStream);
    sensor->NuiImageStreamSetImageFrameFlags(record.FCamVideoStream, 1);

    record.FDepthEvents = platform::create_event(true, false);
    sensor->NuiImageStreamOpen(NUI_IMAGE_TYPE_DEPTH_AND_PLAYER_INDEX, NUI_IMAGE_RESOLUTION_640x480, 0, 2,
                               record.FDepthEvents, &record.FDepthStream);
    sensor->NuiImageStreamSetImageFrameFlags(record.FDepthStream, 1);

    record.FSkeletonEvent = platform::create_event(true, false);
    sensor->NuiSkeletonTrackingEnable(record.FSkeletonEvent, NUI_SKELETON_TRACKING_FLAG_SUPPRESS_NO_FRAME_DATA);
}

// The views stop first, so that none is still using an event when it is closed. Each hook has its
// own guard, so a failing one does not keep the others from running.
void PrincipalCore::destruyeeventos() {
    if (hooks_) {
        ignoring_failures([this] { hooks_->stop_and_close_depth_view(); });
        ignoring_failures([this] { hooks_->stop_and_close_colour_view(); });
        ignoring_failures([this] { hooks_->stop_and_close_tracker(); });
    }
    for (sensors::Tdispositivo& slot : table_.dispositivos) {
        if (!slot.device)
            continue;
        close_if_valid(slot.FDepthEvents);
        close_if_valid(slot.FCamVideoEvent);
        close_if_valid(slot.FSkeletonEvent);
    }
}

// Gives 1 for more sensors than the last detection counted and -1 for fewer: 2 known and 1 now
// gives -1. A failed query gives 0, the same as no change.
int PrincipalCore::compare_sensor_count(int& count) const {
    count = 0;
    if (FAILED(nui_.NuiGetSensorCount(&count)))
        return 0;
    return count > table_.sensores_conocidos ? 1 : count < table_.sensores_conocidos ? -1 : 0;
}

// With stop_at_failure the first failure returns at once; otherwise the remaining sensors are
// still shut down. The slots keep their sensor objects, which release_sensors drops.
bool PrincipalCore::shutdown_sensors(bool stop_at_failure) {
    bool ok = true;
    for (sensors::Tdispositivo& slot : table_.dispositivos) {
        INuiSensor* sensor = slot.device.get();
        if (!sensor)
            continue;
        // The call stands before "&& ok" so that it runs even after an earlier failure, while ok
        // stays false to the end.
        ok = SUCCEEDED(sensor->NuiSkeletonTrackingDisable()) && ok;
        if (!ok && stop_at_failure)
            return false;
        sensor->NuiShutdown();
        for (HANDLE* event : {&slot.FSkeletonEvent, &slot.FDepthEvents, &slot.FCamVideoEvent}) {
            if (*event != platform::kInvalidHandle)
                ok = platform::close_event(*event) && ok;
            *event = platform::kInvalidHandle;
            if (!ok && stop_at_failure)
                return false;
        }
    }
    return ok;
}

void PrincipalCore::release_sensors() {
    for (sensors::Tdispositivo& slot : table_.dispositivos)
        slot.device.reset();
}

void PrincipalCore::send_tilt(int row, int degrees) {
    if (row < 0 || row >= sensors::kSlotCount)
        return;
    if (INuiSensor* sensor = table_.dispositivos[row].device.get())
        sensor->NuiCameraElevationSetAngle(degrees);
}

// Keeps main_row and the main-sensor record in step. A row out of range changes neither; naming
// the current row again refreshes the record from its slot.
void PrincipalCore::choose_main_row(int row) {
    if (row < 0 || row >= sensors::kSlotCount)
        return;
    model_.main_row = row;
    table_.principal = table_.dispositivos[row];
}

}  // namespace app
