#pragma once

// Driving the real Win32 windows from a test in the same process: message boxes answered from
// a hook as they open, the folder dialog answered from a timer, messages pumped for a while,
// windows captured from the screen.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/utf16-win32.h"

namespace velmora::win32::testing {

/// One message box as it opened.
struct SeenBox {
  std::string title;
  std::string text;
  bool has_ok = false;
  bool has_yes = false;
  bool has_no = false;
  HICON icon = nullptr;  ///< the icon it shows, null for none
  HWND owner = nullptr;
  bool owner_enabled = true;  ///< whether the owner took input while the box was open
};

/// Answers every message box of this thread as it is activated (a WH_CBT hook), with the
/// queued answers (IDOK, IDYES, IDNO) or, when none is queued, OK or No; records each box.
/// `on_box` runs while the box is open, before it is answered.
class BoxAnswerer {
 public:
  BoxAnswerer();
  ~BoxAnswerer();
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;

  void Queue(int answer) { answers_.push_back(answer); }
  const std::vector<SeenBox>& boxes() const { return boxes_; }
  std::function<void(HWND box)> on_box;

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM w, LPARAM l);
  void Answer(HWND box);

  HHOOK hook_ = nullptr;
  std::deque<int> answers_;
  std::vector<SeenBox> boxes_;
};

/// Runs the thread's messages for `milliseconds`.
void PumpFor(int milliseconds);
/// Runs the thread's messages until `done` or `milliseconds` have passed; returns `done()`.
bool PumpUntil(const std::function<bool()>& done, int milliseconds = 5000);

/// The visible, enabled #32770 dialog of this thread other than a message box, or null.
HWND FindThreadDialog();

/// Calls `act` with the first #32770 dialog of this thread once one is open and `ready` says
/// so (from a timer, so that it runs inside the dialog's own loop), then stops. Without
/// `ready`, or when it is not ready within 3 s, it acts at once.
class WhenDialogOpens {
 public:
  explicit WhenDialogOpens(std::function<void(HWND dialog)> act,
                           std::function<bool(HWND dialog)> ready = nullptr);
  ~WhenDialogOpens();
  WhenDialogOpens(const WhenDialogOpens&) = delete;
  WhenDialogOpens& operator=(const WhenDialogOpens&) = delete;
  bool acted() const { return acted_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  std::function<void(HWND)> act_;
  std::function<bool(HWND)> ready_;
  ULONGLONG first_seen_ = 0;
  UINT_PTR timer_ = 0;
  bool acted_ = false;
};

/// `window`'s place relative to the client area of `parent`, in pixels.
RECT PlaceIn(HWND parent, HWND window);

/// Types `text` into `edit` as the keyboard would, one WM_CHAR per character.
void TypeText(HWND edit, const std::wstring& text);

/// Clicks at the screen point (x, y) with the real mouse (SendInput), then pumps.
void ClickScreenAt(int x, int y);

/// Presses and releases `key` (a VK_ code) on the real keyboard (SendInput): the key goes to the
/// window that has the focus. Then pumps.
void PressKey(WORD key);

/// What the screen shows of a rectangle: `width` x `height` pixels, row by row from the top.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;
  COLORREF At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

/// What the screen shows of `window`: its client area, or with `frame` the whole window with
/// its border. Empty when the screen cannot be read.
Picture CaptureScreenOf(HWND window, bool frame = false);

/// The number of pixels in `r` of `picture` (clipped to it) that are darker than half way from
/// black to white: the text drawn there in the dialog colours.
int DarkPixels(const Picture& picture, const RECT& r);

/// Saves what the screen shows of `window` (its frame included) as a 24-bit BMP file.
bool CaptureWindow(HWND window, const std::string& bmp_path);

}  // namespace velmora::win32::testing
