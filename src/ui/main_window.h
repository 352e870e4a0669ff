#pragma once

// The main window as the core sees it, with no toolkit in it: its controls (a Form built from
// the design), the status line, the cancel flag, the About box and the window's own event
// handlers. A front end (Qt, Win32, or the headless window of the command line and the tests)
// supplies the WindowServices, forwards the user's events to the entry points below and
// mirrors the controls into its widgets through WindowServices::Refresh.
//
// What a front end does, and nothing more:
// - Builds its widgets from MainWindowDesign() (places in twips: TwipsToPixels at the display's
//   DPI; MainWindowPlaceOf where frames are not real parents), then calls Open before the
//   window is first shown. On a close (the close box, and Exit through
//   WindowServices::CloseWindow) it asks RequestClose and, when the answer is yes, calls Close
//   and closes the window; Close is never refused.
// - Paces its status line, its repaints and its processing of messages during a run with a
//   WindowPacer (ui/repaint_pacer.h), at the intervals that suit its toolkit.
// - Turns each native event into one call, by control id:
//     push button clicked                 -> Click(id)
//     check box clicked (now shows value) -> UserChangedValue(id, value)
//     option button clicked               -> UserSelected(id)
//     text edited by the user             -> TypedText(id, text)   (Win32 EN_CHANGE, Qt
//                                            textEdited; the echo of the window's own write
//                                            carries the model's text and changes nothing)
//     text box lost the focus             -> FocusLost(id)
//   and the About box's events to about() (see about_box.h).
// - Turns each Refresh(id, control, what) into one write of that one property of that
//   widget. A user's change is never refreshed back into the widget that made it, so an edit
//   keeps its caret and its undo; the reactions to it (the shift toggle enabling the shift
//   box, say) are refreshed as the program's changes they are.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"
#include "platform/version_info.h"
#include "ui/about_box.h"
#include "ui/control_store.h"
#include "ui/form.h"
#include "ui/main_window_design.h"
#include "ui/window_services.h"

namespace velmora {

/// A change of one control made as a user makes it, from outside the window (the command
/// line's options): text typed into a box, a check box ticked or cleared, an option button
/// selected.
struct ControlEntry {
  enum class Kind { kType, kTick, kClear, kSelect };
  MainControlId control;
  Kind kind;
  std::string text;  ///< what kType types
};

class MainWindow {
 public:
  /// The window in its design state; its title is empty until Open. `read_version` gives the
  /// title and the About box's texts (the executable's version information by default).
  MainWindow(WindowServices& services, System& system,
             VersionReader read_version = ReadVersionInfo);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  Form& form() { return form_; }
  const Form& form() const { return form_; }
  /// The control `id`; stable for the window's lifetime.
  Control& control(MainControlId id) { return form_.controls()[static_cast<std::size_t>(id)]; }
  const Control& control(MainControlId id) const {
    return form_.controls()[static_cast<std::size_t>(id)];
  }
  /// The id of `control`, one of this window's.
  MainControlId IdOf(const Control& control) const {
    return static_cast<MainControlId>(form_.IndexOf(control));
  }
  /// True when check box `id` counts as set (anything but unchecked).
  bool IsChecked(MainControlId id) const { return IsSet(control(id)); }
  WindowServices& services() { return services_; }
  System& system() { return system_; }
  const std::string& title() const { return title_; }
  AboutBox& about() { return about_; }

  /// The cancel flag: false when the window opens, set by Cancel, cleared by each run.
  bool CancelRequested() const { return cancel_requested_; }
  void SetCancelRequested(bool requested) { cancel_requested_ = requested; }

  /// True while a run started by Create! (or by a direct call of the run) is in progress. The
  /// run sets it; a front end may consult it when the user closes the window.
  bool RunInProgress() const { return run_in_progress_; }
  void SetRunInProgress(bool running) { run_in_progress_ = running; }

  /// The user closes the window (its close box, or Exit through WindowServices::CloseWindow).
  /// Outside a run the answer is true: the front end goes on with Close and closes the window.
  /// During a run the window must stay until the run has ended: the request acts as Cancel
  /// and is kept, the answer is false and the front end keeps the window open; when the run
  /// started by Create! returns, the window asks the front end to close it once more
  /// (WindowServices::CloseWindow).
  bool RequestClose();

  /// Replaces the status line with "YYYY-DD-MM hh:nn:ss" (local time, day before month), a
  /// blank and `text`, and has it repainted at once (a Refresh of lblStatus every time).
  void SetStatus(std::string_view text);

  /// Opening: sets the title to the AppTitle of the version information, restores every
  /// control from `store` in the control list order (fallback ""), then shows "<title>
  /// loaded." in the status line. A failing step (the version information cannot be read,
  /// the store hands back a failure) shows its description in the box "Failure at load"
  /// (error icon) and skips the steps after it; the window still opens.
  void Open(ControlStore& store);
  /// Closing: saves the controls to `store` in the control list order, ends the saving
  /// (ControlStore::FinishSaving), then closes an open About box. A failure the store hands
  /// back shows "Failure at unload" (error icon) and leaves the later controls unsaved. After an
  /// opening that failed, only the controls that were restored or have changed since are saved, so
  /// that a failed opening never replaces the stored settings with the design state.
  void Close(ControlStore& store);

  // --- Events, one call per native event -----------------------------------------------------
  /// A click on the push button `id`. Returns false (and does nothing) when `id` is not a push
  /// button or is disabled. Cancel sets the cancel flag; Create! calls hooks.create_folder, or,
  /// when RunRefusal() gives a reason, shows it in a box (warning icon) and starts no run;
  /// "..." browses for its box; About... shows the About box; Exit asks the front end to close
  /// the window (WindowServices::CloseWindow).
  bool Click(MainControlId id);
  /// The same by the control's name; false for a name the window does not have.
  bool Click(std::string_view name);
  /// The control `id` lost the focus: the three path boxes drop one trailing separator.
  void FocusLost(MainControlId id);
  void FocusLost(std::string_view name);
  /// The user edited text box `id`, whose widget now shows `text`: the model takes it and the
  /// window reacts, without writing it back into that widget. False when `id` is no text box.
  bool TypedText(MainControlId id, std::string text);
  /// The user clicked check box `id`, whose widget now shows `value` (a CheckValue): as
  /// TypedText. False when `id` is no check box.
  bool UserChangedValue(MainControlId id, int value);
  /// The user selected option button `id`; the toolkit has cleared the rest of its group
  /// itself, so neither it nor they are written back. False when `id` is no option button.
  bool UserSelected(MainControlId id);

  /// Makes `entry` as a user would: first ticks the check box without which its control
  /// cannot be used (the shift for the shift text, sorting for the number order; not to clear
  /// it, which needs no such box), then makes
  /// the change under the window's rules (relative entries and the shift clear each other;
  /// selecting a button clears the rest of its group), and after typing leaves the box, so
  /// that a path box drops one trailing separator. Every change counts as the program's own
  /// and is refreshed into the widgets.
  void Enter(const ControlEntry& entry);

  /// Why Create! starts no run with the options as they stand, as the box says it; empty when
  /// it starts one. A location shift that is on and holds a control character (CR, LF, any
  /// other C0 control or DEL) would write lines of its own choosing into every playlist. The
  /// one check of both the window's Create! and velmora-cli.
  std::string RunRefusal() const;

  /// The picker of the two "..." buttons: the chosen folder's path, or "" when nothing was
  /// chosen. A failing picker shows "Failure in browsing for folder." CR LF its description,
  /// titled with the window's title, warning icon, and gives "".
  std::string PickFolder(const std::string& start, const std::string& prompt);

  /// Handlers that live above this layer. Each is optional.
  struct Hooks {
    /// Create!: the generation run (ConnectCreateButton in app/main_window_run.h).
    std::function<void(MainWindow&)> create_folder;
  };
  Hooks hooks;

 private:
  void OnChanged(Control& changed, ControlProperty what, ChangeSource source);
  void FollowFocus(MainControlId id, bool enabled, bool had_focus);
  void Browse(MainControlId box, std::string_view prompt);
  void ShowLoadFailure(const Failure& failure);
  bool Valid(MainControlId id) const {
    return static_cast<std::size_t>(id) < form_.controls().size();
  }

  WindowServices& services_;
  System& system_;
  VersionReader read_version_;
  Form form_;
  AboutBox about_;
  std::string title_;
  bool cancel_requested_ = false;
  bool run_in_progress_ = false;
  bool close_after_run_ = false;
  /// Per control: whether Close saves it (it holds a restored or a changed state).
  std::vector<bool> to_save_;
  /// Per control that the program disabled while it had the focus: where the focus went.
  struct HandedFocus {
    bool handed = false;
    std::optional<MainControlId> to;
  };
  std::vector<HandedFocus> focus_handed_;
};

/// The status-line time stamp of `time`: "YYYY-DD-MM hh:nn:ss".
std::string StatusTimeStamp(const LocalTime& time);

/// Drops one trailing path separator from the text of `box` (a text box of `form`).
void TrimTrailingBackslash(Form& form, Control& box);

}  // namespace velmora
