#include "win32/message_loop.h"

#include <algorithm>
#include <vector>

namespace velmora::win32 {
namespace {

// One user-interface thread: the windows that take dialog keys, in the order they were added.
std::vector<HWND>& DialogWindows() {
  static std::vector<HWND> windows;
  return windows;
}

}  // namespace

void AddDialogWindow(HWND window) {
  DialogWindows().push_back(window);
}

void ForgetDialogWindow(HWND window) {
  std::vector<HWND>& windows = DialogWindows();
  windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

bool PreTranslate(MSG& message) {
  if (message.hwnd == nullptr) return false;
  // A copy: a handler run from inside IsDialogMessage may add or forget a window.
  const std::vector<HWND> windows = DialogWindows();
  for (HWND window : windows) {
    if ((message.hwnd == window || IsChild(window, message.hwnd)) &&
        IsDialogMessageW(window, &message)) {
      return true;
    }
  }
  return false;
}

void PumpPendingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (!PreTranslate(message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

}  // namespace velmora::win32
