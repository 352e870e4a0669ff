#include "win32/status_line.h"

#include "win32/native_controls.h"

namespace velmora::win32 {
namespace {

LRESULT CALLBACK StatusLineProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_SETTEXT:
      // Kept, not painted: the window invalidates the line when it wants it painted.
      return DefWindowProcW(window, message, w, l);
    case WM_SETFONT:
      SetWindowLongPtrW(window, GWLP_USERDATA, static_cast<LONG_PTR>(w));
      if (LOWORD(l)) InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return GetWindowLongPtrW(window, GWLP_USERDATA);
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills the background with the text
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      // The colours of a label on the parent, as the parent gives them.
      auto background = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(window), WM_CTLCOLORSTATIC,
                                                              reinterpret_cast<WPARAM>(dc),
                                                              reinterpret_cast<LPARAM>(window)));
      RECT client{};
      GetClientRect(window, &client);
      FillRect(dc, &client, background != nullptr ? background : GetSysColorBrush(COLOR_BTNFACE));
      HGDIOBJ old =
          SelectObject(dc, reinterpret_cast<HFONT>(GetWindowLongPtrW(window, GWLP_USERDATA)));
      SetBkMode(dc, TRANSPARENT);
      const std::wstring text = Wide(WindowText(window));
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client,
                DT_LEFT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
      SelectObject(dc, old);
      EndPaint(window, &paint);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, w, l);
  }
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
