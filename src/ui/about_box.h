#pragma once

// The About box as the core sees it: its controls (a Form built from AboutBoxDesign()), whether
// it is open, and the handlers of its events, with no toolkit in it. The main window owns one
// and opens it from About...; the front end's About window forwards its events here and is
// driven through the About calls of WindowServices.
//
// A front end's About window:
// - ShowAbout: create the window and its widgets from AboutBoxDesign() with the texts of the
//   form it is given, show it modeless, owned by and centred on the main window.
// - Each activation of the box (its first showing included) -> Activated().
// - Each key press that reaches the box or one of its controls, before the control sees it
//   (key preview) -> KeyPressed(the character it produces, or 0 for a key that produces none:
//   arrows, function keys, Shift alone). Under Win32 that is each WM_CHAR addressed to the box
//   or its children, taken in the message loops before IsDialogMessage; under Qt the key
//   event's text, its first character or 0.
// - A click on OK (and Esc, which presses it) -> Clicked(btnClose); a click on a label or the
//   image -> Clicked(that id); a click that the window itself receives -> ClickedAt(x, y, dpi),
//   which tells the frame's free area (closes) from the margin (does nothing). Under Qt a
//   press on the frame where frame->childAt(pos) is null is Clicked(fraInformation).
// - RefreshAbout: one widget write; CloseAbout: destroy the window.

#include <functional>

#include "platform/system.h"
#include "platform/version_info.h"
#include "ui/about_box_design.h"
#include "ui/form.h"
#include "ui/window_services.h"

namespace velmora {

/// Reads the version information (ReadVersionInfo in the program; a fake in tests): returns 0
/// or the system's error code.
using VersionReader = std::function<int(VersionInfo*)>;

class AboutBox {
 public:
  AboutBox(WindowServices& services, System& system, VersionReader read_version);
  AboutBox(const AboutBox&) = delete;
  AboutBox& operator=(const AboutBox&) = delete;

  bool IsOpen() const { return open_; }
  const Form& form() const { return form_; }
  const Control& control(AboutControlId id) const {
    return form_.controls()[static_cast<std::size_t>(id)];
  }

  /// About...: a closed box is loaded (its labels from the version information) and shown;
  /// an open one is brought to the front and not loaded again. When the version information
  /// cannot be read, the box "Failure on showing about screen." tells why, the labels keep
  /// their placeholders, and the box still opens.
  void Show();
  /// The box became the active window: shows the owner's icon in imgLogo when GetOwnerForm
  /// finds the owner. A failure to show it raises "Failure on activating about screen." and
  /// leaves imgLogo as it was. Each of the two activation failures is shown once per opening.
  void Activated();
  /// A key press before the focused control sees it; `character` is what it produces, 0 for
  /// none. Any character (letters, digits, blank, Enter, Esc, ...) closes the box. True when
  /// the key closed it.
  bool KeyPressed(char32_t character);
  /// A click on control `id`: OK and the frame's free area close the box; the labels and the
  /// image do nothing. True when the click closed it.
  bool Clicked(AboutControlId id);
  /// A click that the box's window itself received, at a client-area point in pixels at
  /// `dpi`: inside fraInformation's place it is a click on the frame's free area (closes),
  /// elsewhere it is the margin (nothing). True when the click closed the box.
  bool ClickedAt(int x, int y, int dpi);
  /// Closes an open box at once (nothing is saved; the next Show loads it again from its
  /// placeholders). Does nothing when it is closed.
  void Close();

  /// Whether the box's owner is one of the program's windows. When the system cannot be
  /// asked, shows "Failure on getting owner form." and answers no.
  bool GetOwnerForm();

 private:
  void Load();
  void SetLabel(AboutControlId id, std::string text);
  void ShowFailure(std::string_view text, const Failure& failure);
  void OnChanged(Control& changed, ControlProperty what, ChangeSource source);

  WindowServices& services_;
  System& system_;
  VersionReader read_version_;
  Form form_;
  bool open_ = false;
  bool activation_failure_shown_ = false;
  bool owner_failure_shown_ = false;
};

}  // namespace velmora
