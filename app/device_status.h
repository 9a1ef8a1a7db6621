// Device-status reports from the runtime's own thread.
#pragma once

#include <string>

#include "nui/nui_api.h"

namespace app {

// The unique device name of the last status report ("-" before any). The
// runtime's thread writes it whole and the user-interface thread reads it whole.
std::string estado_pendiente();
void set_estado_pendiente(const std::string& name);

// Registered with NuiSetDeviceStatusCallback. Touches no window: it only
// stores the reported unique device name.
void callback_estado(HRESULT status, const wchar_t* instance_name, const wchar_t* unique_device_name, void* user_data);

}  // namespace app
