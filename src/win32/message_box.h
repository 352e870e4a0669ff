#pragma once

// The message boxes of the program: the system's MessageBoxW, owned by the main window.

#include <string>

#include "platform/utf16-win32.h"
#include "ui/window_services.h"

namespace velmora::win32 {

/// The program's name, the title of a box that is given none.
inline constexpr char kProgramName[] = "Velmora";

/// The MB_ flags of a box with `buttons` and `icon`.
UINT MessageBoxStyle(MessageButtons buttons, MessageIcon icon);

/// Shows a modal box owned by `owner` (which it disables while it is open) and returns the
/// button pressed. An empty `title` shows kProgramName.
MessageAnswer ShowMessageBox(HWND owner, const std::string& text, const std::string& title,
                             MessageButtons buttons, MessageIcon icon);

}  // namespace velmora::win32
