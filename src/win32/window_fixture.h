#pragma once

// A real main window for a test: settings in a temporary Velmora.INI, message boxes answered
// from a hook, and a log that writes nothing unless the test selects a level.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/main_window_run.h"
#include "logging/log_file.h"
#include "platform/platform.h"
#include "platform/profile.h"
#include "settings/control_state.h"
#include "testing/temp_dir.h"
#include "win32/native_controls.h"
#include "win32/test_support.h"
#include "win32/win32_main_window.h"

namespace velmora::win32::testing {

class WindowTest : public ::testing::Test {
 protected:
  using Id = MainControlId;

  ~WindowTest() override { window.reset(); }

  /// Opens a window over the settings file, its Create! connected to a real run.
  void Open() {
    window = std::make_unique<Win32MainWindow>(RealSystem(), store);
    ASSERT_TRUE(window->Create());
    ConnectCreateButton(window->model(), RealPlatform(), log);
    PumpFor(30);
  }
  HWND main() const { return window->hwnd(); }
  HWND W(Id id) const { return window->control_window(id); }
  const Control& M(Id id) const { return window->model().control(id); }
  /// A click as the button's own BM_CLICK makes it (the focus moves to the button).
  void Click(Id id) { SendMessageW(W(id), BM_CLICK, 0, 0); }
  /// Replaces a text box's text as the user would: select all, type.
  void Type(Id id, const std::string& text) {
    SetFocus(W(id));
    SendMessageW(W(id), EM_SETSEL, 0, -1);
    SendMessageW(W(id), WM_CHAR, VK_BACK, 1);
    TypeText(W(id), Wide(text));
  }
  std::string Text(Id id) const { return WindowText(W(id)); }
  /// The Windows path of `relative` in the temporary folder.
  std::string Path(const std::string& relative) const { return dir / relative; }

  velmora::testing::TempDir dir;
  IniControlStore store{RealProfile(), dir / "Velmora.INI"};
  Log log{RealPlatform()};
  BoxAnswerer boxes;
  std::unique_ptr<Win32MainWindow> window;
};

}  // namespace velmora::win32::testing
