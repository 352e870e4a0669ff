#pragma once

// The main window in native Win32: every control of MainWindowDesign() as a child window of
// one top-level window, at its place converted from twips at the screen's DPI, over the
// toolkit-neutral MainWindow, which holds every behaviour. This class only translates:
//   push button BN_CLICKED          -> MainWindow::Click(id)
//   check box BN_CLICKED            -> UserChangedValue(id, the state it now shows)
//   option button BN_CLICKED        -> UserSelected(id)
//   text box EN_CHANGE              -> TypedText(id, its text)  (the echo of a program's write
//                                      carries the model's own text and changes nothing)
//   text box EN_KILLFOCUS           -> FocusLost(id)
//   the close box, Exit, WM_CLOSE   -> RequestClose(); when it agrees, Close(store) and the
//                                      window's end (during a run the model answers with
//                                      Cancel, and asks for the close again once the run ends)
// and each Refresh into one widget write. During a run the status line is written and painted
// as soon as it changes and the window's handlers run when the run lets them, both paced by
// the window's WindowPacer (see Repaint and ProcessPendingMessages). The controls are one
// z-order in the focus order (Tab goes through it with IsDialogMessage), the frames below the
// controls they hold as group boxes.

#include <array>

#include "platform/utf16-win32.h"
#include "ui/control_store.h"
#include "ui/main_window.h"
#include "ui/repaint_pacer.h"
#include "win32/win32_about_box.h"

namespace velmora::win32 {

/// The window class of the main window (other programs and tests find it by it).
inline constexpr wchar_t kMainWindowClass[] = L"VelmoraMainWindow";

/// The Win32 control id of `id` (GetDlgItem on the main window).
constexpr int MainControlNativeId(MainControlId id) {
  return 1000 + static_cast<int>(id);
}

/// The main window's font at `dpi`: kMainFontFace at the largest size from kMainFontPoints down
/// to 7 points at which every caption of the design fits its place (CaptionOverflow, with the
/// face the system really gives for that name). The places were laid out for a narrower face,
/// so the size follows the face that this system has; where even 7 points are too wide (the
/// dialog face falls back to a wide one), a narrow face that the system has takes its place,
/// and where none fits either, kMainFontFace at 7 points.
HFONT CreateMainWindowFont(int dpi);

class Win32MainWindow final : public WindowServices {
 public:
  /// The window over `system`, restored from and saved to `store`, titled from `read_version`.
  Win32MainWindow(System& system, ControlStore& store,
                  VersionReader read_version = ReadVersionInfo);
  ~Win32MainWindow() override;
  Win32MainWindow(const Win32MainWindow&) = delete;
  Win32MainWindow& operator=(const Win32MainWindow&) = delete;

  /// Makes the window and its controls at the screen's DPI, opens the model (title, every
  /// control restored from the store, "<title> loaded.") before the window is first shown,
  /// shows it with `show` (an SW_ value) and puts the focus in the first control of the focus
  /// order. False when the window cannot be made.
  [[nodiscard]] bool Create(int show = SW_SHOWNORMAL);

  /// Runs the thread's messages until the window has closed; the WM_QUIT code, or 0. A
  /// WM_QUIT that ends the loop first closes the window as its close box does.
  int Run();

  MainWindow& model() { return model_; }
  HWND hwnd() const { return hwnd_; }
  /// The widget of `id`; null before Create and after the window closed.
  HWND control_window(MainControlId id) const { return controls_[static_cast<std::size_t>(id)]; }
  const Win32AboutBox& about_box() const { return about_; }
  int dpi() const { return dpi_; }
  HFONT font() const { return font_; }
  bool busy() const { return busy_; }

  // --- WindowServices -------------------------------------------------------------------------
  MessageAnswer ShowMessage(const std::string& text, const std::string& title,
                            MessageButtons buttons, MessageIcon icon) override;
  void SetBusyPointer(bool busy) override;
  void Refresh(MainControlId id, const Control& control, ControlProperty what) override;
  void Repaint() override;
  void ProcessPendingMessages() override;
  std::optional<MainControlId> FocusedControl() const override;
  void Focus(MainControlId id) override;
  void SetTitle(const std::string& title) override;
  FolderChoice PickFolder(const std::string& start, const std::string& prompt) override;
  void CloseWindow() override;
  void ShowAbout(const Form& about) override;
  void BringAboutToFront() override { about_.BringToFront(); }
  void RefreshAbout(AboutControlId id, const Control& control, ControlProperty what) override {
    about_.Refresh(id, control, what);
  }
  OwnerLookup FindAboutOwner() override { return about_.FindOwner(hwnd_, system_); }
  MaybeFailure ShowOwnerIconInAbout() override { return about_.ShowOwnerIcon(system_); }
  void CloseAbout() override { about_.Close(); }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  void CreateControls();
  void OnCommand(int native_id, int code, HWND widget);
  void OnClose();
  void Enable(HWND widget, bool enabled);

  System& system_;
  ControlStore& store_;
  MainWindow model_;
  Win32AboutBox about_;
  HWND hwnd_ = nullptr;
  std::array<HWND, kMainControlCount> controls_{};
  HFONT font_ = nullptr;
  int dpi_ = 96;
  bool busy_ = false;
  HWND focus_to_restore_ = nullptr;
  void StatusChanged();
  void WriteStatusIfDue();
  void WriteStatus();
  void StartStatusTimer();
  WindowPacer pacer_;
  static constexpr UINT_PTR kStatusTimer = 1;
  bool status_timer_ = false;
};

}  // namespace velmora::win32
