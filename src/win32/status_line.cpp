/*
 * A small window class that draws a word-wrapped text and answers the text and font messages from
 * its own state rather than through DefWindowProcW. CreateStatusLine registers the class and
 * creates the window; WM_NCCREATE allocates the state and stores it in GWLP_USERDATA, where the
 * other handlers find it until WM_NCDESTROY frees it. A new text changes just that state, so it
 * reaches the screen at the next WM_PAINT, which fills the background and draws the text together.
 */
#include "win32/status_line.h"

#include <algorithm>

#include "win32/native_controls.h"

namespace velmora::win32 {
namespace {

// What the line holds: its text and font, kept in the process (see the header).
struct StatusLineState {
  std::wstring text;
  // Borrowed: WM_SETFONT stores the handle and nothing here deletes it, so the font must outlive
  // its use by the window.
  HFONT font = nullptr;
};

// Valid from WM_NCCREATE to WM_NCDESTROY; outside that span the user data is null and must not be
// dereferenced.
StatusLineState& StateOf(HWND window) {
  return *reinterpret_cast<StatusLineState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  // The colours of a label on the parent, as the parent gives them.
  auto background = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(window), WM_CTLCOLORSTATIC,
                                                          reinterpret_cast<WPARAM>(dc),
                                                          reinterpret_cast<LPARAM>(window)));
  RECT client{};
  GetClientRect(window, &client);
  FillRect(dc, &client, background != nullptr ? background : GetSysColorBrush(COLOR_BTNFACE));
  const StatusLineState& state = StateOf(window);
  HGDIOBJ old = SelectObject(dc, state.font);
  SetBkMode(dc, TRANSPARENT);
  // DT_NOPREFIX draws an ampersand as it stands, so a folder named A&B keeps it.
  DrawTextW(dc, state.text.c_str(), static_cast<int>(state.text.size()), &client,
            DT_LEFT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
  SelectObject(dc, old);
  EndPaint(window, &paint);
}

LRESULT CALLBACK StatusLineProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_NCCREATE: {
      auto* state = new StatusLineState;
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
      if (create->lpszName != nullptr) state->text = create->lpszName;
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
      break;
    }
    case WM_NCDESTROY:
      delete &StateOf(window);
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      break;
    case WM_SETTEXT:
      // Kept, not painted: the window invalidates the line when it wants it painted.
      StateOf(window).text = l != 0 ? reinterpret_cast<const wchar_t*>(l) : L"";
      return TRUE;
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(StateOf(window).text.size());
    case WM_GETTEXT: {
      const std::wstring& text = StateOf(window).text;
      if (w == 0) return 0;
      // `w` counts the terminator too: with ten characters of text and w = 5, four are copied, the
      // fifth place takes the null and 4 is returned.
      const std::size_t n = std::min<std::size_t>(text.size(), w - 1);
      text.copy(reinterpret_cast<wchar_t*>(l), n);
      reinterpret_cast<wchar_t*>(l)[n] = L'\0';
      return static_cast<LRESULT>(n);
    }
    case WM_SETFONT:
      StateOf(window).font = reinterpret_cast<HFONT>(w);
      // The low word of `l` is the sender's redraw flag; CreateStatusLine passes FALSE, so setting
      // the first font causes no repaint.
      if (LOWORD(l)) InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(StateOf(window).font);
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills the background with the text
    case WM_PAINT:
      Paint(window);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, w, l);
}

}  // namespace

HWND CreateStatusLine(HWND parent, const PixelRect& place, int id, HFONT font,
                      const std::wstring& text) {
  if (!RegisterWindowClass(kStatusLineClass, &StatusLineProc)) return nullptr;
  HWND window = CreateWindowExW(0, kStatusLineClass, text.c_str(), WS_CHILD | WS_CLIPSIBLINGS,
                                place.left, place.top, place.width, place.height, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                GetModuleHandleW(nullptr), nullptr);
  if (window != nullptr) SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return window;
}

}  // namespace velmora::win32
