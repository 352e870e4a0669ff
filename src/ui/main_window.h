#pragma once

// The main window as the core sees it, with no toolkit in it: its controls (a Form built from
// the design), the status line, the cancel flag and the window's own event handlers. A front
// end (Qt, Win32, or the headless window of the command line and the tests) supplies the
// WindowServices, forwards the user's events to the handlers below and mirrors the controls
// into its widgets through WindowServices::Refresh.

#include <functional>
#include <string>
#include <string_view>

#include "platform/system.h"
#include "ui/control_store.h"
#include "ui/form.h"
#include "ui/main_window_design.h"
#include "ui/window_services.h"

namespace velmora {

class MainWindow {
 public:
  /// The window in its design state; its title is empty until Open.
  MainWindow(WindowServices& services, System& system);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  Form& form() { return form_; }
  const Form& form() const { return form_; }
  /// The control `id`; stable for the window's lifetime.
  Control& control(MainControlId id) { return form_.controls()[static_cast<std::size_t>(id)]; }
  const Control& control(MainControlId id) const {
    return form_.controls()[static_cast<std::size_t>(id)];
  }
  /// True when check box `id` counts as set (anything but unchecked).
  bool IsChecked(MainControlId id) const { return IsSet(control(id)); }
  WindowServices& services() { return services_; }
  System& system() { return system_; }
  const std::string& title() const { return title_; }

  /// The cancel flag: false when the window opens, set by Cancel, cleared by each run.
  bool CancelRequested() const { return cancel_requested_; }
  void SetCancelRequested(bool requested) { cancel_requested_ = requested; }

  /// True while a run started by Create! (or by a direct call of the run) is in progress. The
  /// run sets it; a front end may consult it when the user closes the window.
  bool RunInProgress() const { return run_in_progress_; }
  void SetRunInProgress(bool running) { run_in_progress_ = running; }

  /// Replaces the status line with "YYYY-DD-MM hh:nn:ss" (local time, day before month), a
  /// blank and `text`, and has it repainted at once.
  void SetStatus(std::string_view text);

  /// Opening: sets the title to AppTitle(), restores every control from `store` in the control
  /// list order (fallback ""), then shows "<title> loaded." in the status line.
  void Open(ControlStore& store);
  /// Closing: saves every control to `store`, in the control list order.
  void Close(ControlStore& store);

  /// A click on the push button `name`. Returns false (and does nothing) when there is no such
  /// push button or it is disabled. Cancel sets the cancel flag; the other buttons call their
  /// hook below, when one is set.
  bool Click(std::string_view name);
  /// The control `name` lost the focus: the three path boxes drop one trailing separator.
  void FocusLost(std::string_view name);

  /// Handlers that live outside this toolkit-neutral layer. Each is optional.
  struct Hooks {
    /// Create!: the generation run (see generation/generate_mirror.h).
    std::function<void(MainWindow&)> create_folder;
    /// A "..." button: `box` is the text box it fills, `prompt` the picker's prompt.
    std::function<void(MainWindow&, MainControlId box, const std::string& prompt)> browse;
    /// About...: opens the About box.
    std::function<void(MainWindow&)> about;
    /// Exit: the front end closes the window (which calls Close).
    std::function<void(MainWindow&)> exit;
  };
  Hooks hooks;

 private:
  void OnChanged(Control& control);

  WindowServices& services_;
  System& system_;
  Form form_;
  std::string title_;
  bool cancel_requested_ = false;
  bool run_in_progress_ = false;
};

/// The status-line time stamp of `time`: "YYYY-DD-MM hh:nn:ss".
std::string StatusTimeStamp(const LocalTime& time);

/// Drops one trailing path separator from the text of `box` (a text box of `form`).
void TrimTrailingBackslash(Form& form, Control& box);

}  // namespace velmora
