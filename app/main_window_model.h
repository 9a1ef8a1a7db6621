// What the main window shows of the sensor table: the device grid, the
// panels and the menus. The core fills it; the window copies it into widgets.
#pragma once

#include <array>
#include <string>

#include "sensors/sensor_table.h"

namespace app {

struct DeviceRow {
    std::string device_id;        // Label3, Label7, Label9, Label11
    std::string detected = "No";  // Label4, Label8, Label10, Label12
    bool main_enabled = false;    // RadioButton2, 1, 3, 4
    std::string friendly_name;    // Edit2, Edit1, Edit3, Edit4
    bool friendly_enabled = false;
    std::string name;                                 // Edit5..Edit8
    std::string status = "NUI_DEVICE_NOT_CONNECTED";  // Label17..Label20
    int tilt = 0;                                     // TrackBar1..TrackBar4
    bool tilt_enabled = false;
};

inline constexpr int kTiltMin = NUI_CAMERA_ELEVATION_MINIMUM;
inline constexpr int kTiltMax = NUI_CAMERA_ELEVATION_MAXIMUM;

inline constexpr const char* kNoDevicesNotice =
    "No devices detected. Is there a sensor plugged in?   Plug in a sensor and wait...";

struct MainWindowModel {
    MainWindowModel();

    std::array<DeviceRow, sensors::kSlotCount> rows;
    int main_row = 0;                   // the row whose "Main device" choice is set
    std::string connected_count = "0";  // Label13

    bool notice_visible = false;  // the no-sensor notice over the grid
    bool windows_panel_visible = false;
    bool applications_panel_visible = false;
    bool windows_menu_visible = false;
    bool applications_menu_visible = false;

    bool kinect_studio_button_enabled = true;
    bool kinect_studio_menu_enabled = true;
    bool rgb_menu_enabled = true;
    bool depth_menu_enabled = true;
    bool tracker_menu_enabled = true;
    bool owas_menu_enabled = true;
};

}  // namespace app
