#pragma once

// The About box's native window: a captionless, modeless popup owned by the main window, with
// no taskbar entry, its labels and OK in "MS Sans Serif" (kAboutFontName) at the design's
// sizes (in a narrow face that the system has where the face it gives for that name lets a
// label's text overflow its place), the owner's icon, and OK as its only focusable control. It
// forwards its events to the AboutBox model:
//   a character key anywhere in the box (WM_CHAR, seen by a message hook in every loop of
//   the thread, modal ones included, before the focused control) -> KeyPressed(character)
//   Esc (IDCANCEL), a click on OK, Enter on OK                       -> Clicked(btnClose)
//   a click on a label or the image (SS_NOTIFY)                      -> Clicked(that id)
//   a click that reaches the window itself (the captionless frame is hit-transparent)
//                                                                    -> ClickedAt(x, y, dpi)
//   each activation                                                  -> Activated()

#include <array>

#include "platform/utf16-win32.h"
#include "ui/about_box.h"

namespace velmora::win32 {

class Win32AboutBox {
 public:
  explicit Win32AboutBox(AboutBox& model) : model_(model) {}
  ~Win32AboutBox();
  Win32AboutBox(const Win32AboutBox&) = delete;
  Win32AboutBox& operator=(const Win32AboutBox&) = delete;

  /// Creates the box over `owner` with the texts of `about`, centred on the owner, and shows
  /// and activates it.
  void Show(HWND owner, const Form& about, int dpi);
  void BringToFront();
  /// One widget write (the label's size follows a new text where it sizes itself).
  void Refresh(AboutControlId id, const Control& control, ControlProperty what);
  /// Whether the box's owner (GetWindow GW_OWNER) is `main`, the program's one window.
  OwnerLookup FindOwner(HWND main, System& system);
  /// Shows the owner's class icon in imgLogo.
  [[nodiscard]] MaybeFailure ShowOwnerIcon(System& system);
  /// Destroys the window.
  void Close();

  HWND hwnd() const { return hwnd_; }
  /// The widget of `id`, or null when the box is closed.
  HWND control_window(AboutControlId id) const { return controls_[static_cast<std::size_t>(id)]; }
  int dpi() const { return dpi_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
  static LRESULT CALLBACK KeyPreview(int code, WPARAM w, LPARAM l);
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  void FitToText(AboutControlId id);
  void ReleaseResources();

  AboutBox& model_;
  HWND hwnd_ = nullptr;
  std::array<HWND, kAboutControlCount> controls_{};
  std::array<HFONT, kAboutControlCount> fonts_{};
  HHOOK key_hook_ = nullptr;
  int dpi_ = 96;
};

}  // namespace velmora::win32
