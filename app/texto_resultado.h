#pragma once

#include <string>

#include "nui/nui_api.h"

namespace app {

// A runtime result code as the name shown in the device grid's status column;
// a code without a name becomes its eight upper-case hexadecimal digits.
std::string texto_resultado(HRESULT code);

}  // namespace app
