#pragma once

// The thread's message loops: the main loop, the pumping that a long handler (the generation
// run) does between its steps, and the one step before dispatching that every loop shares:
// the dialog keys (Tab, arrows, Esc, Enter) of the program's windows.
//
// Message boxes and the shell's folder dialog run loops of their own; what must also happen
// there (the About box's key preview) is done by a message hook instead (see
// win32_about_box.cpp).

#include "platform/utf16-win32.h"

namespace velmora::win32 {

/// Makes `window` take the dialog keys for itself and its controls in every loop below, until
/// it is forgotten (or destroyed). The windows are asked in the order they were added.
void AddDialogWindow(HWND window);
void ForgetDialogWindow(HWND window);

/// The shared step before dispatching: true when a dialog window took `message`.
bool PreTranslate(MSG& message);

/// Runs the handlers of every message waiting now, then returns. A WM_QUIT is put back for the
/// loop that owns it and ends the pumping.
void PumpPendingMessages();

/// Runs the thread's loop until `done` says so (checked after each message) or WM_QUIT comes.
/// Returns the WM_QUIT code, or 0.
template <typename Done>
int RunMessageLoop(Done done) {
  MSG message;
  while (!done()) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);
    if (got < 0) return 1;
    if (!PreTranslate(message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return 0;
}

}  // namespace velmora::win32
