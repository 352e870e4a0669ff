#pragma once

// What the main window, its About box and a run ask of the toolkit: message boxes, the
// pointer, widget writes, repaints, the processing of pending messages, the folder picker,
// closing the window and the About box's native window. The Qt window, the Win32 window and
// the headless window each supply one.
//
// Every behaviour lives in MainWindow and AboutBox; a front end only translates. Its rules:
// - One native event becomes one call of MainWindow (or of MainWindow::about()): see the
//   event entry points there.
// - One Refresh (or RefreshAbout) becomes one widget write, of the one property it names.
//   Refresh comes only for a real change made by the program; a change the user made in the
//   widget itself is never written back (see ChangeSource).
// - A service that can fail says so in its result (a Failure with its description); it shows
//   nothing itself and never throws. The window shows the failure's box.

#include <optional>
#include <string>
#include <string_view>

#include "ui/about_box_design.h"
#include "ui/control.h"
#include "ui/form.h"
#include "ui/main_window_design.h"
#include "util/failure.h"
#include "util/message_box.h"

namespace velmora {

/// The folder picker's answer.
struct [[nodiscard]] FolderChoice {
  std::string path;      ///< the chosen folder's full path; empty when nothing was chosen
  MaybeFailure failure;  ///< set when the picker failed; `path` is then empty
};

/// Which of the program's windows owns the About box, as the system tells it.
struct [[nodiscard]] OwnerLookup {
  bool found = false;    ///< the box's owner is one of the program's windows (the main window)
  MaybeFailure failure;  ///< set when the system could not be asked
};

/// A message box's text for a failure: `text`, CR LF and the failure's description.
std::string FailureText(std::string_view text, const Failure& failure);

class WindowServices {
 public:
  virtual ~WindowServices() = default;

  // --- Message boxes, pointer, painting and the message loop (the run uses these too) -------
  /// Shows a modal box and returns the button pressed. The toolkit processes messages while
  /// the box is open. A box given an empty title shows the program's name, "Velmora".
  virtual MessageAnswer ShowMessage(const std::string& text, const std::string& title,
                                    MessageButtons buttons, MessageIcon icon) = 0;
  /// Shows the busy (true) or the normal pointer over the window.
  virtual void SetBusyPointer(bool busy) = 0;
  /// The program changed `what` of the main window's control `id`: write that one property
  /// into its widget (kText: the text or caption; kValue: a check box's state, greyed
  /// included; kSelected: an option button's; kEnabled: whether it takes input). The status
  /// line (lblStatus) is repainted from here at once, so it stays current while a run keeps
  /// the thread busy; it is refreshed at every status, even one that repeats the last. A
  /// control that loses kEnabled while it has the focus hands the focus on, as the toolkit
  /// does (to the next control of the focus order that takes it).
  virtual void Refresh(MainControlId id, const Control& control, ControlProperty what) = 0;
  /// Repaints the window at once, without running any event handler.
  virtual void Repaint() = 0;
  /// Runs the window's waiting event handlers (Cancel above all), then returns.
  virtual void ProcessPendingMessages() = 0;
  /// The main window's control that has the keyboard focus, or none (the focus is elsewhere).
  virtual std::optional<MainControlId> FocusedControl() const = 0;
  /// Puts the keyboard focus on the main window's control `id`, as a click on it would.
  virtual void Focus(MainControlId id) = 0;
  /// Sets the window's title. A window without a title bar may ignore it.
  virtual void SetTitle(const std::string& title) { (void)title; }
  /// True when nobody answers the Yes/No boxes: a rule does (a scheduled run's --yes), so a
  /// Yes cannot be trusted to mean that repeating a failed step is wanted once more.
  virtual bool Unattended() const { return false; }

  // --- The main window's commands -------------------------------------------------------------
  /// The folder picker: a modal folder dialog owned by the main window (on Windows the
  /// top-level window whose title is the main window's; none when no window has it), with
  /// `prompt` above the tree and `start` (when not empty) selected and in view. Returns the
  /// chosen folder's path as the system gives it (a drive root keeps its separator), an empty
  /// path when the user cancelled or the choice has no file-system path, or a failure.
  virtual FolderChoice PickFolder(const std::string& start, const std::string& prompt) = 0;
  /// Exit: closes the main window as its close box does, so that the front end's handling
  /// of a close (which calls MainWindow::Close) runs.
  virtual void CloseWindow() = 0;

  // --- The About box's native window (AboutBox drives it) ---------------------------------------
  /// Creates the About box from AboutBoxDesign() with the texts of `about` (its loaded
  /// controls) and shows it modeless, owned by the main window and centred on it.
  virtual void ShowAbout(const Form& about) = 0;
  /// Brings the open About box to the front and activates it.
  virtual void BringAboutToFront() = 0;
  /// The program changed `what` of the open About box's control `id`: one widget write.
  virtual void RefreshAbout(AboutControlId id, const Control& control, ControlProperty what) = 0;
  /// Asks the system for the About box's owner (GetWindow with GW_OWNER on Windows) and tells
  /// whether it is one of the program's windows, taken in their order of opening.
  virtual OwnerLookup FindAboutOwner() = 0;
  /// Shows the owner window's icon in the About box's imgLogo.
  [[nodiscard]] virtual MaybeFailure ShowOwnerIconInAbout() = 0;
  /// Destroys the About box's window; nothing is saved.
  virtual void CloseAbout() = 0;
};

}  // namespace velmora
