#include "app/texto_resultado.h"

#include <array>
#include <cstdio>
#include <utility>

std::string texto_resultado(HRESULT code) {
    static constexpr std::array<std::pair<std::uint32_t, const char*>, 28> kNames = {{
        {0x00000000u, "S_OK"},
        {0x00000015u, "E_NUI_DEVICE_NOT_READY"},
        {0x00000103u, "E_NUI_NO_MORE_ITEMS"},
        {0x0000048Fu, "E_NUI_DEVICE_NOT_CONNECTED"},
        {0x000004DFu, "E_NUI_ALREADY_INITIALIZED"},
        {0x8000000Au, "E_PENDING"},
        {0x80004001u, "E_NOTIMPL"},
        {0x80004002u, "E_NOINTERFACE"},
        {0x80004003u, "E_POINTER"},
        {0x80004004u, "E_ABORT"},
        {0x80004005u, "E_FAIL"},
        {0x8000FFFFu, "E_UNEXPECTED"},
        {0x80070005u, "E_ACCESSDENIED"},
        {0x80070006u, "E_HANDLE"},
        {0x8007000Eu, "E_OUTOFMEMORY"},
        {0x80070057u, "E_INVALIDARG"},
        {0x83010001u, "E_NUI_FRAME_NO_DATA"},
        {0x83010002u, "E_NUI_STREAM_NOT_ENABLED"},
        {0x83010003u, "E_NUI_IMAGE_STREAM_IN_USE"},
        {0x83010004u, "E_NUI_FRAME_LIMIT_EXCEEDED"},
        {0x83010005u, "E_NUI_FEATURE_NOT_INITIALIZED"},
        {0x8301000Du, "E_NUI_DATABASE_NOT_FOUND"},
        {0x8301000Eu, "E_NUI_DATABASE_VERSION_MISMATCH"},
        {0x83010014u, "E_NUI_NOTCONNECTED"},
        {0x83010015u, "E_NUI_NOTREADY"},
        {0x830100AAu, "E_NUI_SKELETAL_ENGINE_BUSY"},
        {0x8301027Fu, "E_NUI_NOTPOWERED"},
        // The colon belongs to the name as the grid has always shown it.
        {0x83010585u, "E_NUI_BADIINDEX:"},
    }};
    const auto value = static_cast<std::uint32_t>(code);
    for (const auto& [number, name] : kNames) {
        if (number == value)
            return name;
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(value));
    return hex;
}
