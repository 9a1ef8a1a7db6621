#include "app/texto_resultado.h"

#include <cstdint>
#include <cstdio>

#include "nui/result_names.h"

namespace app {

std::string texto_resultado(HRESULT code) {
    // The colon belongs to the name as the grid has always shown it.
    if (code == E_NUI_BADIINDEX)
        return "E_NUI_BADIINDEX:";
    for (const nui::NuiResultName& r : nui::kNuiResultNames) {
        if (r.code == code)
            return std::string(r.name);
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(static_cast<std::uint32_t>(code)));
    return hex;
}

}  // namespace app
