// The runtime's result codes by name: the device grid shows them, the
// simulated runtime's configuration accepts them.
#pragma once

#include <array>
#include <string_view>

#include "nui/nui_api.h"

namespace nui {

// Pairs a code with its spelling. The view refers to a string literal in the table below, so it
// stays valid for the whole run and owns nothing.
struct NuiResultName {
    HRESULT code;
    std::string_view name;
};

// Holds the codes of nui_api.h except S_FALSE, once each, so a search by code or by name has at
// most one match. Raise the 28 when adding an entry: too many entries do not compile, while too
// few leave a blank one whose code 0 equals S_OK.
inline constexpr std::array<NuiResultName, 28> kNuiResultNames = {{
    {S_OK, "S_OK"},
    {E_NUI_DEVICE_NOT_READY, "E_NUI_DEVICE_NOT_READY"},
    {E_NUI_NO_MORE_ITEMS, "E_NUI_NO_MORE_ITEMS"},
    {E_NUI_DEVICE_NOT_CONNECTED, "E_NUI_DEVICE_NOT_CONNECTED"},
    {E_NUI_ALREADY_INITIALIZED, "E_NUI_ALREADY_INITIALIZED"},
    {E_PENDING, "E_PENDING"},
    {E_NOTIMPL, "E_NOTIMPL"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {E_POINTER, "E_POINTER"},
    {E_ABORT, "E_ABORT"},
    {E_FAIL, "E_FAIL"},
    {E_UNEXPECTED, "E_UNEXPECTED"},
    {E_ACCESSDENIED, "E_ACCESSDENIED"},
    {E_HANDLE, "E_HANDLE"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {E_NUI_FRAME_NO_DATA, "E_NUI_FRAME_NO_DATA"},
    {E_NUI_STREAM_NOT_ENABLED, "E_NUI_STREAM_NOT_ENABLED"},
    {E_NUI_IMAGE_STREAM_IN_USE, "E_NUI_IMAGE_STREAM_IN_USE"},
    {E_NUI_FRAME_LIMIT_EXCEEDED, "E_NUI_FRAME_LIMIT_EXCEEDED"},
    {E_NUI_FEATURE_NOT_INITIALIZED, "E_NUI_FEATURE_NOT_INITIALIZED"},
    {E_NUI_DATABASE_NOT_FOUND, "E_NUI_DATABASE_NOT_FOUND"},
    {E_NUI_DATABASE_VERSION_MISMATCH, "E_NUI_DATABASE_VERSION_MISMATCH"},
    {E_NUI_NOTCONNECTED, "E_NUI_NOTCONNECTED"},
    {E_NUI_NOTREADY, "E_NUI_NOTREADY"},
    {E_NUI_SKELETAL_ENGINE_BUSY, "E_NUI_SKELETAL_ENGINE_BUSY"},
    {E_NUI_NOTPOWERED, "E_NUI_NOTPOWERED"},
    {E_NUI_BADIINDEX, "E_NUI_BADIINDEX"},
}};

}  // namespace nui
