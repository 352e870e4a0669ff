#include "win32/test_support.h"

#include <cstdio>
#include <set>

#include "win32/message_loop.h"
#include "win32/native_controls.h"

namespace velmora::win32::testing {
namespace {

BoxAnswerer* g_answerer = nullptr;
WhenDialogOpens* g_when = nullptr;
constexpr int kMessageTextId = 0xFFFF;  // the static that holds a message box's text

bool IsDialogClass(HWND window) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  return std::wstring_view(name) == L"#32770";
}

bool IsMessageBox(HWND window) {
  return IsDialogClass(window) && GetDlgItem(window, kMessageTextId) != nullptr;
}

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
  boxes_.push_back(seen);
  if (on_box) on_box(box);
  int answer = seen.has_yes ? IDNO : IDOK;
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  PostMessageW(box, WM_COMMAND, answer, 0);
}

void PumpFor(int milliseconds) {
  PumpUntil([] { return false; }, milliseconds);
}

bool PumpUntil(const std::function<bool()>& done, int milliseconds) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
  while (!done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return done();
    PumpPendingMessages();
    if (done()) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE,
                              static_cast<DWORD>(std::min<ULONGLONG>(end - now, 10)), QS_ALLINPUT);
  }
  return true;
}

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
  if (g_when->ready_ && !g_when->ready_(dialog) && GetTickCount64() - g_when->first_seen_ < 3000) {
    return;
  }
  g_when->acted_ = true;
  KillTimer(nullptr, g_when->timer_);
  g_when->timer_ = 0;
  g_when->act_(dialog);
}

RECT PlaceIn(HWND parent, HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void TypeText(HWND edit, const std::wstring& text) {
  for (wchar_t c : text) SendMessageW(edit, WM_CHAR, c, 1);
}

void ClickScreenAt(int x, int y) {
  SetCursorPos(x, y);
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, input, sizeof(INPUT));
  PumpFor(150);
}

bool CaptureWindow(HWND window, const std::string& bmp_path) {
  RECT r{};
  GetWindowRect(window, &r);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;  // bottom-up, as a BMP file stores it
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  const bool copied = BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY) != 0;
  GdiFlush();
  const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  const DWORD image_size = stride * static_cast<DWORD>(height);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = file.bfOffBits + image_size;
  header.biSizeImage = image_size;
  bool written = false;
  if (copied && bits != nullptr) {
    if (FILE* out = _wfopen(Wide(bmp_path).c_str(), L"wb")) {
      written = std::fwrite(&file, sizeof file, 1, out) == 1 &&
                std::fwrite(&header, sizeof header, 1, out) == 1 &&
                std::fwrite(bits, 1, image_size, out) == image_size;
      written = std::fclose(out) == 0 && written;
    }
  }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return written;
}

}  // namespace velmora::win32::testing
