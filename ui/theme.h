// The dark theme of the main window and its child windows: every role set,
// so that spin arrows, scroll bars, check marks and disabled texts stay
// readable on the dark grey background.
#pragma once

#include <QPalette>

namespace ui {

QPalette dark_palette();
// The dark palette for the whole application: message boxes, file dialogs,
// progress dialogs and every window that sets no palette of its own.
void use_dark_theme();

}  // namespace ui
