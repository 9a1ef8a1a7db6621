// Device-status reports from the runtime's own thread.
#pragma once

#include <cstdint>
#include <string>

#include "nui/nui_api.h"

namespace app {

// The unique device name of the last status report ("-" before any). The
// runtime's thread writes it whole and the user-interface thread reads it whole.
std::string estado_pendiente();
void set_estado_pendiente(const std::string& name);
// How many reports have arrived: a report that repeats the last name (a sensor
// pulled out just after it was plugged in) still counts as new.
std::uint64_t estado_reports();

// Registered with NuiSetDeviceStatusCallback. Touches no window: it only
// stores the reported unique device name.
void callback_estado(HRESULT status, const wchar_t* instance_name, const wchar_t* unique_device_name, void* user_data);

}  // namespace app
