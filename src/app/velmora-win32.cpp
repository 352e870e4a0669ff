// Velmora.exe: the native Windows window. It restores its controls from Velmora.INI beside
// itself, runs Create! on its own thread, logs to Velmora.LOG beside itself and saves its
// controls when it closes. It takes no arguments.

#include <objbase.h>

#include "app/main_window_run.h"
#include "logging/log_file.h"
#include "platform/platform.h"
#include "platform/profile.h"
#include "settings/control_state.h"
#include "win32/win32_main_window.h"

int main() {
  using namespace velmora;
  // Places are converted at the screen's real DPI, so the system must not scale the window.
  SetProcessDPIAware();
  // The folder dialog needs a single-threaded apartment.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  Platform platform = RealPlatform();
  Log log(platform);
  IniControlStore store(RealProfile(), IniFileName(platform.system), &log);
  win32::Win32MainWindow window(platform.system, store);
  ConnectCreateButton(window.model(), platform, log);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  const int show =
      (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;
  const int code = window.Create(show) ? window.Run() : 1;
  if (SUCCEEDED(com)) CoUninitialize();
  return code;
}
