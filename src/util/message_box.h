#pragma once

// The words of a message box: its buttons, its icon and the button pressed. The window shows
// the boxes (ui/window_services.h); the run asks for them (generation/run_window.h).

namespace velmora {

enum class MessageButtons { kOk, kYesNo };
enum class MessageIcon { kNone, kWarning, kQuestion, kError };
enum class MessageAnswer { kOk, kYes, kNo };

}  // namespace velmora
