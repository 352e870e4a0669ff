/*
 * Lets a test drive and inspect real windows on its own thread. A modal box or dialog blocks the
 * test's call in a loop of its own, so BoxAnswerer works from a thread hook and WhenDialogOpens
 * from a timer, both of which still run inside that loop. Each finds its object through a global
 * pointer and ends the box by posting a command to it. The other helpers pump messages until a
 * condition or a deadline, send input, and copy window pixels off the screen for checks or a BMP
 * file.
 */
#include "win32/test_support.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "win32/message_loop.h"
#include "win32/native_controls.h"

namespace velmora::win32::testing {
namespace {

// Hook and timer procedures get no context argument, so they find their object here. There is one
// slot for each type: keep at most one BoxAnswerer and one WhenDialogOpens alive at a time.
BoxAnswerer* g_answerer = nullptr;
WhenDialogOpens* g_when = nullptr;
constexpr int kMessageTextId = 0xFFFF;  // the static that holds a message box's text

// #32770 is the system's dialog class, shared by message boxes and other dialogs. A longer class
// name is cut to 15 characters and still cannot match.
bool IsDialogClass(HWND window) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  return std::wstring_view(name) == L"#32770";
}

bool IsMessageBox(HWND window) {
  return IsDialogClass(window) && GetDlgItem(window, kMessageTextId) != nullptr;
}

// Stops at the first visible icon static. `found` keeps its earlier value when the box has none.
BOOL CALLBACK FindIcon(HWND child, LPARAM found) {
  wchar_t name[16] = {};
  GetClassNameW(child, name, 16);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
  if (lstrcmpiW(name, L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON &&
      (style & WS_VISIBLE) != 0) {
    *reinterpret_cast<HICON*>(found) =
        reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BoxAnswerer::BoxAnswerer() {
  g_answerer = this;
  hook_ = SetWindowsHookExW(WH_CBT, &Hook, nullptr, GetCurrentThreadId());
}

BoxAnswerer::~BoxAnswerer() {
  UnhookWindowsHookEx(hook_);
  g_answerer = nullptr;
}

// HCBT_ACTIVATE arrives just before a window becomes active, when the box already has its controls
// to read. It comes again at each reactivation, so the set of handles keeps a box from being
// answered twice.
LRESULT CALLBACK BoxAnswerer::Hook(int code, WPARAM w, LPARAM l) {
  if (code == HCBT_ACTIVATE && g_answerer != nullptr) {
    HWND window = reinterpret_cast<HWND>(w);
    static std::set<HWND> answered;
    if (IsMessageBox(window) && answered.insert(window).second) g_answerer->Answer(window);
    if (!IsWindow(window)) answered.erase(window);
  }
  return CallNextHookEx(nullptr, code, w, l);
}

void BoxAnswerer::Answer(HWND box) {
  SeenBox seen;
  seen.title = WindowText(box);
  seen.text = WindowText(GetDlgItem(box, kMessageTextId));
  seen.has_ok = GetDlgItem(box, IDOK) != nullptr;
  seen.has_yes = GetDlgItem(box, IDYES) != nullptr;
  seen.has_no = GetDlgItem(box, IDNO) != nullptr;
  EnumChildWindows(box, &FindIcon, reinterpret_cast<LPARAM>(&seen.icon));
  seen.owner = GetWindow(box, GW_OWNER);
  seen.owner_enabled = seen.owner != nullptr && IsWindowEnabled(seen.owner);
  // Recorded before on_box runs, so the callback can already find this box in the list.
  boxes_.push_back(seen);
  if (on_box) on_box(box);
  // Without a queued answer a Yes/No box gets No and others get OK. With IDYES queued and two
  // Yes/No boxes, the first is answered Yes and the second No.
  int answer = seen.has_yes ? IDNO : IDOK;
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  // Posted rather than sent: the box is still being activated, and takes the command once its own
  // loop runs.
  PostMessageW(box, WM_COMMAND, answer, 0);
}

void PumpFor(int milliseconds) {
  PumpUntil([] { return false; }, milliseconds);
}

// The condition is checked before and after each pumping and once more at the deadline, so a late
// success still counts. With 0 milliseconds no message is handled at all.
bool PumpUntil(const std::function<bool()>& done, int milliseconds) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
  while (!done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return done();
    PumpPendingMessages();
    if (done()) return true;
    // Waits for new input, but 10 ms at most, so that a condition that changes without a message
    // is noticed too.
    MsgWaitForMultipleObjects(0, nullptr, FALSE,
                              static_cast<DWORD>(std::min<ULONGLONG>(end - now, 10)), QS_ALLINPUT);
  }
  return true;
}

// Message boxes are left out because they belong to BoxAnswerer.
HWND FindThreadDialog() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM out) -> BOOL {
        if (IsDialogClass(window) && !IsMessageBox(window) && IsWindowVisible(window)) {
          *reinterpret_cast<HWND*>(out) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

WhenDialogOpens::WhenDialogOpens(std::function<void(HWND)> act, std::function<bool(HWND)> ready)
    : act_(std::move(act)), ready_(std::move(ready)) {
  g_when = this;
  // A timer without a window gets its id from the system, and its procedure is called by whichever
  // loop dispatches the thread's messages, the dialog's own included.
  timer_ = SetTimer(nullptr, 0, 20, &Tick);
}

WhenDialogOpens::~WhenDialogOpens() {
  if (timer_ != 0) KillTimer(nullptr, timer_);
  g_when = nullptr;
}

void CALLBACK WhenDialogOpens::Tick(HWND, UINT, UINT_PTR, DWORD) {
  if (g_when == nullptr || g_when->acted_) return;
  HWND dialog = FindThreadDialog();
  if (dialog == nullptr) return;
  if (g_when->first_seen_ == 0) g_when->first_seen_ = GetTickCount64();
  // `ready_` can hold the action back for 3 seconds from the first sighting; after that it runs
  // anyway, so a test fails on its checks instead of hanging in the dialog. With no `ready_` it
  // runs at once.
  if (g_when->ready_ && !g_when->ready_(dialog) && GetTickCount64() - g_when->first_seen_ < 3000) {
    return;
  }
  // Marked and stopped before the call, since `act_` may pump messages and a tick already queued
  // would run it a second time.
  g_when->acted_ = true;
  KillTimer(nullptr, g_when->timer_);
  g_when->timer_ = 0;
  g_when->act_(dialog);
}

RECT PlaceIn(HWND parent, HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  // Two points, because the rectangle is mapped as its two corners.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Goes straight to the control, whatever has the focus. The characters land at the caret or
// replace the selection; existing text is not cleared.
void TypeText(HWND edit, const std::wstring& text) {
  for (wchar_t c : text) SendMessageW(edit, WM_CHAR, c, 1);
}

// This is real input in screen pixels: it reaches whatever window is on top at that point, and
// only after the system has queued it, hence the pumping.
void ClickScreenAt(int x, int y) {
  SetCursorPos(x, y);
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, input, sizeof(INPUT));
  PumpFor(150);
}

void PressKey(WORD key) {
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_KEYBOARD;
  input[0].ki.wVk = input[1].ki.wVk = key;
  input[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, input, sizeof(INPUT));
  PumpFor(150);
}

// Copies from the screen, so anything covering the window is in the picture too. With `frame` the
// border and title bar are included, otherwise the client area alone. The result has no pixels
// when the area is empty or the copy fails.
Picture CaptureScreenOf(HWND window, bool frame) {
  RECT r{};
  if (frame) {
    GetWindowRect(window, &r);
  } else {
    GetClientRect(window, &r);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
  }
  Picture picture;
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return picture;
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = -height;  // top-down
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  const bool copied = BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY) != 0;
  // GDI may batch drawing calls; the copy must be finished before the bits are read directly.
  GdiFlush();
  if (copied && bits != nullptr) {
    picture.width = width;
    picture.height = height;
    const auto* quads = static_cast<const RGBQUAD*>(bits);
    picture.pixels.reserve(static_cast<std::size_t>(width) * height);
    for (int i = 0; i < width * height; ++i) {
      picture.pixels.push_back(RGB(quads[i].rgbRed, quads[i].rgbGreen, quads[i].rgbBlue));
    }
  }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return picture;
}

// Dark means the three channels average below 128: (200, 100, 50) sums to 350 and counts, (128,
// 128, 128) sums to 384 and does not. `r` is clipped to the picture, with its right and bottom
// edges excluded.
int DarkPixels(const Picture& picture, const RECT& r) {
  int dark = 0;
  for (int y = std::max<int>(0, r.top); y < std::min<int>(picture.height, r.bottom); ++y) {
    for (int x = std::max<int>(0, r.left); x < std::min<int>(picture.width, r.right); ++x) {
      const COLORREF c = picture.At(x, y);
      if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128) ++dark;
    }
  }
  return dark;
}

bool CaptureWindow(HWND window, const std::string& bmp_path) {
  const Picture picture = CaptureScreenOf(window, true);
  if (picture.pixels.empty()) return false;
  // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16.
  const DWORD stride = (static_cast<DWORD>(picture.width) * 3 + 3) & ~3u;
  const DWORD image_size = stride * static_cast<DWORD>(picture.height);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = picture.width;
  header.biHeight = picture.height;  // bottom-up, as a BMP file stores it
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  header.biSizeImage = image_size;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = file.bfOffBits + image_size;
  std::vector<unsigned char> rows(image_size, 0);
  for (int y = 0; y < picture.height; ++y) {
    // The picture's top row goes last in the file, and each pixel is written blue first.
    unsigned char* row = &rows[static_cast<std::size_t>(picture.height - 1 - y) * stride];
    for (int x = 0; x < picture.width; ++x) {
      const COLORREF c = picture.At(x, y);
      row[3 * x] = GetBValue(c);
      row[3 * x + 1] = GetGValue(c);
      row[3 * x + 2] = GetRValue(c);
    }
  }
  FILE* out = _wfopen(Wide(bmp_path).c_str(), L"wb");
  if (out == nullptr) return false;
  bool written = std::fwrite(&file, sizeof file, 1, out) == 1 &&
                 std::fwrite(&header, sizeof header, 1, out) == 1 &&
                 std::fwrite(rows.data(), 1, image_size, out) == image_size;
  // Closing comes first in the expression so that it happens even after a failed write, and its
  // result counts because buffered data may only reach the disk here.
  written = std::fclose(out) == 0 && written;
  return written;
}

}  // namespace velmora::win32::testing
