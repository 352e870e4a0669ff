#pragma once

// The native side of a design row: which Win32 window class and styles stand for a control
// kind, the fonts of the windows, and whether a caption fits the place it is given. Shared by
// the main window and the About box; nothing here knows what a control means.

#include <string>
#include <string_view>

#include "platform/utf16-win32.h"
#include "ui/control.h"
#include "ui/control_design.h"
#include "ui/twips.h"

namespace velmora::win32 {

/// How one control is made: its kind and look from the design, its place in pixels and the
/// dialog-manager styles that its position in the window's z-order gives it.
struct NativeControl {
  ControlKind kind = ControlKind::kLabel;
  std::string_view caption;
  TextAlign align = TextAlign::kLeft;
  PixelRect place;
  int id = 0;             ///< the control id of WM_COMMAND
  bool tab_stop = false;  ///< WS_TABSTOP: a stop of the Tab key
  bool group = false;     ///< WS_GROUP: starts a group (radio buttons, arrow keys)
  bool enabled = true;
  bool notify = false;          ///< labels and images: report clicks instead of passing them on
  bool break_words = false;     ///< labels: a word wider than the label breaks onto the next line
  bool default_button = false;  ///< push buttons: BS_DEFPUSHBUTTON
  bool caption_at_top = false;  ///< check boxes, option buttons: BS_TOP, the mark at line one
};

/// Creates `control` as a child of `parent` (without WS_VISIBLE: the parent shows its
/// children when it is shown) and gives it `font`. Null on failure.
HWND CreateNativeControl(HWND parent, const NativeControl& control, HFONT font);

/// The dots per inch of the screen (LOGPIXELSX).
int ScreenDpi();

/// The main window's face and size: "MS Shell Dlg 2" (Tahoma where Windows or wine has it).
inline constexpr wchar_t kMainFontFace[] = L"MS Shell Dlg 2";
inline constexpr double kMainFontPoints = 8;

/// A font of `face` at `points` for `dpi`, normal weight. Null on failure.
HFONT CreatePointFont(const wchar_t* face, double points, int dpi);

/// The name of the face that the system gives for `font` (GetTextFace): the face asked for
/// (or a substitute the system names so), or the one it fell back to.
std::wstring FaceOf(HDC dc, HFONT font);
/// True when the system has a face named `face` rather than falling back to another.
bool HasFace(HDC dc, const wchar_t* face);

/// Narrow faces that stand in for a design's face where the one the system gives for it is
/// too wide for the places (a fresh wine prefix without Windows' fonts falls back to DejaVu
/// Sans), in the order they are tried; each only where the system has it.
inline constexpr const wchar_t* kNarrowFaces[] = {L"Tahoma", L"DejaVu Sans Condensed",
                                                  L"Liberation Sans Narrow", L"Arial Narrow"};

/// The pixel height that `points` take at `dpi`, rounded (the font's em height).
int PointsToPixels(double points, int dpi);

/// How far the caption of a control of `kind` overflows `place` (in pixels) when drawn with
/// `font` at `dpi`: the horizontal and the vertical excess, both 0 when it fits. Check boxes
/// and option buttons lose their glyph's width, push buttons their border, group boxes their
/// caption's indent; captions wrap at words where the control wraps (labels, check boxes,
/// option buttons), and a word wider than the room overflows, unless `break_words` (a label
/// that breaks such words, as the status line does).
struct Overflow {
  int width = 0;
  int height = 0;
  bool fits() const { return width <= 0 && height <= 0; }
};
Overflow CaptionOverflow(HDC dc, HFONT font, ControlKind kind, std::string_view caption,
                         const PixelRect& place, int dpi, bool break_words = false);

/// The object that handles `window`'s messages: the creation parameter of CreateWindowExW,
/// kept from WM_NCCREATE on (null before).
void* WindowHandler(HWND window, UINT message, LPARAM l);

/// Registers a window class once per process: `proc`, the button face as background, the arrow
/// pointer and `icon` (which may be null). False when it cannot be registered.
bool RegisterWindowClass(const wchar_t* name, WNDPROC proc, HICON icon = nullptr,
                         HICON small_icon = nullptr);

/// The text of a window, as UTF-8.
std::string WindowText(HWND window);

/// A check box's state as the widget shows it (a CheckValue).
int CheckValueOf(HWND check_box);
/// Shows `value` (a CheckValue) in `check_box`; a greyed value makes the box a three-state
/// one for as long as it shows it, so that the user's next click clears it.
void ShowCheckValue(HWND check_box, int value);
/// After the user's click: a box that no longer shows greyed becomes a two-state one again.
void AfterUserCheck(HWND check_box);

}  // namespace velmora::win32
