/*
 * Turns design rows into Win32 controls and measures whether their captions fit. ClassOf picks the
 * window class and style bits that CreateNativeControl passes to the system, and CaptionOverflow
 * measures text with the same wrapping rules, so a change to wrapping in one has to be matched in
 * the other. The remaining functions handle fonts, window class registration, the object pointer
 * stored with a window, and check boxes that are three-state only while they show grey.
 */
#include "win32/native_controls.h"

#include <cmath>
#include <vector>

namespace velmora::win32 {
namespace {

struct ClassAndStyle {
  const wchar_t* window_class;
  DWORD style;
  DWORD ex_style;
};

// Styles that a kind has no use for are computed but left out of its case. SS_NOPREFIX makes a
// label show an ampersand as it is, where the static control would otherwise underline the next
// character.
ClassAndStyle ClassOf(const NativeControl& c) {
  const DWORD label_align = c.align == TextAlign::kRight    ? SS_RIGHT
                            : c.align == TextAlign::kCenter ? SS_CENTER
                                                            : SS_LEFT;
  const DWORD notify = c.notify ? SS_NOTIFY : 0;
  const DWORD top = c.caption_at_top ? BS_TOP : 0;
  switch (c.kind) {
    case ControlKind::kLabel:
      return {L"STATIC", label_align | SS_NOPREFIX | notify | (c.break_words ? SS_EDITCONTROL : 0u),
              0};
    case ControlKind::kTextBox:
      return {L"EDIT", ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    // The BS_AUTO styles let the button change its own mark when clicked, so no handler has to set
    // it. BS_MULTILINE lets the caption wrap, which CaptionOverflow counts on.
    case ControlKind::kCheckBox:
      return {L"BUTTON", BS_AUTOCHECKBOX | BS_MULTILINE | top, 0};
    case ControlKind::kOptionButton:
      return {L"BUTTON", BS_AUTORADIOBUTTON | BS_MULTILINE | top, 0};
    case ControlKind::kPushButton:
      return {L"BUTTON", static_cast<DWORD>(c.default_button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
              0};
    case ControlKind::kFrame:
      // Frames lie below every control in the z-order, so they never paint over them.
      return {L"BUTTON", BS_GROUPBOX, 0};
    case ControlKind::kImage:
      return {L"STATIC", SS_ICON | SS_REALSIZECONTROL | notify, 0};
  }
  return {L"STATIC", SS_LEFT, 0};
}

// The width of the glyph of a check box or an option button with the gap before its text, as
// the button control lays it out.
int GlyphWidth(HDC dc, int dpi) {
  // `dc` must already have the caption's font selected, since the gap depends on the width of its
  // zero. At 96 dpi with a zero 6 pixels wide the result is 12 + 1 + 3 = 16.
  INT zero = 0;
  GetCharWidth32W(dc, L'0', L'0', &zero);
  return 12 * dpi / 96 + 1 + zero / 2;
}

// With DT_CALCRECT nothing is drawn; the rectangle is resized to the text. When wrapping, a single
// word wider than `width` widens the rectangle, which is how callers see a horizontal overflow.
// Without wrapping the width passed in does not matter, so they pass 0.
SIZE WrappedTextSize(HDC dc, const std::wstring& text, int width, bool wrap,
                     bool break_words = false) {
  RECT r{0, 0, width, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
            DT_CALCRECT | DT_NOPREFIX | (wrap ? DT_WORDBREAK : DT_SINGLELINE) |
                (break_words ? DT_EDITCONTROL : 0u));
  return {r.right - r.left, r.bottom - r.top};
}

}  // namespace

// The control uses `font` without owning it, so the caller must keep the font alive as long as the
// control. For a child window the menu argument carries the control id.
HWND CreateNativeControl(HWND parent, const NativeControl& c, HFONT font) {
  const ClassAndStyle cs = ClassOf(c);
  // Overlapping places (a label reaching into the box below it) must not paint over each other.
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | cs.style;
  if (c.tab_stop) style |= WS_TABSTOP;
  if (c.group) style |= WS_GROUP;
  if (!c.enabled) style |= WS_DISABLED;
  HWND window = CreateWindowExW(cs.ex_style, cs.window_class, Wide(c.caption).c_str(), style,
                                c.place.left, c.place.top, c.place.width, c.place.height, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)),
                                GetModuleHandleW(nullptr), nullptr);
  if (window != nullptr && font != nullptr) {
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  return window;
}

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// A point is 1/72 inch: 8 points at 96 dpi are 10.67, rounded to 11 pixels.
int PointsToPixels(double points, int dpi) {
  return static_cast<int>(std::lround(points * dpi / 72.0));
}

HFONT CreatePointFont(const wchar_t* face, double points, int dpi) {
  LOGFONTW font{};
  // A negative height asks for the em height; a positive one would include the internal leading
  // and give smaller letters.
  font.lfHeight = -PointsToPixels(points, dpi);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = DEFAULT_QUALITY;
  lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
  return CreateFontIndirectW(&font);
}

std::wstring FaceOf(HDC dc, HFONT font) {
  HGDIOBJ old = SelectObject(dc, font);
  wchar_t face[LF_FACESIZE] = {};
  if (GetTextFaceW(dc, LF_FACESIZE, face) <= 0) face[0] = L'\0';
  SelectObject(dc, old);
  return face;
}

// Creating a font succeeds even for a face the system lacks, because GDI substitutes another. Only
// the name reported after selecting it tells, and the comparison is exact, including case.
bool HasFace(HDC dc, const wchar_t* face) {
  HFONT font = CreatePointFont(face, 8, 96);
  const bool has = font != nullptr && FaceOf(dc, font) == face;
  if (font != nullptr) DeleteObject(font);
  return has;
}

// The excess is negative where room is left over, so test it with fits() rather than against 0. A
// push button of 75 by 23 pixels at 96 dpi offers 67 by 19: a caption 70 wide and 13 high gives
// {3, -6} and does not fit.
Overflow CaptionOverflow(HDC dc, HFONT font, ControlKind kind, std::string_view caption,
                         const PixelRect& place, int dpi, bool break_words) {
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const std::wstring text = Wide(caption);
  const int scale8 = MulDiv(8, dpi, 96);
  Overflow o;
  switch (kind) {
    case ControlKind::kLabel: {
      const SIZE s = WrappedTextSize(dc, text, place.width, true, break_words);
      o = {s.cx - place.width, s.cy - place.height};
      break;
    }
    case ControlKind::kCheckBox:
    case ControlKind::kOptionButton: {
      const int room = place.width - GlyphWidth(dc, dpi);
      const SIZE s = WrappedTextSize(dc, text, room, true);
      o = {s.cx - room, s.cy - place.height};
      break;
    }
    case ControlKind::kPushButton: {
      const SIZE s = WrappedTextSize(dc, text, 0, false);
      o = {s.cx - (place.width - scale8), s.cy - (place.height - scale8 / 2)};
      break;
    }
    case ControlKind::kFrame: {
      const SIZE s = WrappedTextSize(dc, text, 0, false);
      o = {s.cx - (place.width - 2 * scale8), 0};
      break;
    }
    // The text of a box scrolls sideways, so only the height of one line plus its margins is
    // checked.
    case ControlKind::kTextBox:
      o = {0, static_cast<int>(metrics.tmHeight) + MulDiv(6, dpi, 96) - place.height};
      break;
    case ControlKind::kImage:
      break;
  }
  // `font` must be out of the DC again before the caller may delete it.
  SelectObject(dc, old);
  return o;
}

// A window procedure calls this first for each message. A top-level window receives
// WM_GETMINMAXINFO before WM_NCCREATE, so the procedure has to cope with null.
void* WindowHandler(HWND window, UINT message, LPARAM l) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return reinterpret_cast<void*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

bool RegisterWindowClass(const wchar_t* name, WNDPROC proc, HICON icon, HICON small_icon) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hIcon = icon;
  wc.hIconSm = small_icon;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour stands in for a brush as its index plus one.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = name;
  // A name already registered counts as success; the first registration's procedure and icons then
  // stay in force.
  return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

std::string WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // One more than the length, for the terminating null. The length may be an overestimate, so the
  // text is cut to the count actually copied.
  std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1);
  const int got = GetWindowTextW(window, buffer.data(), length + 1);
  return Utf8(std::wstring_view(buffer.data(), static_cast<std::size_t>(got > 0 ? got : 0)));
}

int CheckValueOf(HWND check_box) {
  const LRESULT state = SendMessageW(check_box, BM_GETCHECK, 0, 0);
  return state == BST_INDETERMINATE ? kGreyed : state == BST_CHECKED ? kChecked : kUnchecked;
}

namespace {
void SetCheckStyle(HWND check_box, bool three_state) {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(check_box, GWL_STYLE));
  const DWORD wanted = three_state ? BS_AUTO3STATE : BS_AUTOCHECKBOX;
  // The button's other styles (BS_MULTILINE, BS_TOP) stay as they are.
  const DWORD kept = style & 0xFFFF & ~static_cast<DWORD>(BS_TYPEMASK);
  // BM_SETSTYLE replaces the button styles as a whole, hence the kept bits are passed along. It is
  // skipped when the type is already right, which saves a repaint.
  if ((style & BS_TYPEMASK) != wanted) SendMessageW(check_box, BM_SETSTYLE, wanted | kept, TRUE);
}
}  // namespace

void ShowCheckValue(HWND check_box, int value) {
  // The style goes first, because only a three-state box can take BST_INDETERMINATE.
  SetCheckStyle(check_box, value == kGreyed);
  const WPARAM state = value == kGreyed    ? BST_INDETERMINATE
                       : value == kChecked ? BST_CHECKED
                                           : BST_UNCHECKED;
  SendMessageW(check_box, BM_SETCHECK, state, 0);
}

// A three-state box goes from grey to unchecked, then to checked, then to grey again. Dropping the
// third state after the first click keeps the user from getting back to grey.
void AfterUserCheck(HWND check_box) {
  if (CheckValueOf(check_box) != kGreyed) SetCheckStyle(check_box, false);
}

}  // namespace velmora::win32
