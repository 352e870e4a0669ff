#include "win32/win32_about_box.h"

#include <windowsx.h>

#include "win32/message_loop.h"
#include "win32/native_controls.h"

namespace velmora::win32 {
namespace {

using Id = AboutControlId;

constexpr wchar_t kClassName[] = L"VelmoraAboutBox";
constexpr DWORD kStyle = WS_POPUP | WS_DLGFRAME;
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW;  // no taskbar entry, no switcher entry
// Starts well above IDOK (1) and IDCANCEL (2), so a control's number cannot be mistaken for
// either. A control with enum value 3 gets 103, and WM_COMMAND subtracts 100 again.
constexpr int kFirstControlId = 100;

// The box whose keys the message hook previews: at most one is open.
Win32AboutBox* g_open_box = nullptr;

int NativeIdOf(Id id) {
  // OK is the window's cancel button, so Esc presses it.
  return AboutDesignOf(id).cancel ? IDCANCEL : kFirstControlId + static_cast<int>(id);
}

// OK first, the only stop of the Tab key; the frame last, below the controls it holds.
constexpr Id kCreationOrder[] = {Id::btnClose,       Id::lblCompany, Id::imgLogo,
                                 Id::lblProductName, Id::lblComment, Id::lblPlatform,
                                 Id::lblCopyright,   Id::lblVersion, Id::fraInformation};

// The face of the box's fonts: kAboutFontName, unless the face the system gives for that name
// (a fresh wine prefix has no MS Sans Serif and falls back to the far wider DejaVu Sans) would
// let the text of a label of fixed size overflow its place; then the first narrow face that
// the system has and in which every one fits. (An auto-size label takes the size of its text.)
std::wstring AboutFace(const Form& about, int dpi) {
  HDC screen = GetDC(nullptr);
  const auto fits = [&](const wchar_t* face) {
    for (const AboutControlDesign& d : AboutBoxDesign()) {
      if (d.kind != ControlKind::kLabel || d.auto_size) continue;
      HFONT font = CreatePointFont(face, AboutFontPoints(d), dpi);
      const bool fits =
          font != nullptr && CaptionOverflow(screen, font, d.kind,
                                             about.controls()[static_cast<std::size_t>(d.id)].text,
                                             TwipsToPixels(AboutWindowPlaceOf(d.id), dpi), dpi)
                                 .fits();
      if (font != nullptr) DeleteObject(font);
      if (!fits) return false;
    }
    return true;
  };
  std::wstring face = Wide(kAboutFontName);
  if (!fits(face.c_str())) {
    for (const wchar_t* narrow : kNarrowFaces) {
      if (HasFace(screen, narrow) && fits(narrow)) {
        face = narrow;
        break;
      }
    }
  }
  ReleaseDC(nullptr, screen);
  return face;
}

}  // namespace

Win32AboutBox::~Win32AboutBox() {
  // The window must go while the object still exists, since its last messages are handled by this
  // object.
  Close();
}

void Win32AboutBox::Show(HWND owner, const Form& about, int dpi) {
  if (hwnd_ != nullptr || !RegisterWindowClass(kClassName, &WindowProc)) return;
  dpi_ = dpi;
  RECT frame{0, 0, TwipsToPixels(kAboutClientWidth, dpi), TwipsToPixels(kAboutClientHeight, dpi)};
  AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  RECT over{};
  GetWindowRect(owner, &over);
  const int left = over.left + (over.right - over.left - width) / 2;
  const int top = over.top + (over.bottom - over.top - height) / 2;
  hwnd_ = CreateWindowExW(kExStyle, kClassName, L"", kStyle, left, top, width, height, owner,
                          nullptr, GetModuleHandleW(nullptr), this);
  if (hwnd_ == nullptr) return;

  const std::wstring face = AboutFace(about, dpi);
  for (Id id : kCreationOrder) {
    const AboutControlDesign& d = AboutDesignOf(id);
    const auto i = static_cast<std::size_t>(id);
    fonts_[i] = CreatePointFont(face.c_str(), AboutFontPoints(d), dpi);
    NativeControl c{.kind = d.kind,
                    .caption = about.controls()[i].text,
                    .align = d.align,
                    .place = TwipsToPixels(AboutWindowPlaceOf(id), dpi),
                    .id = NativeIdOf(id),
                    .tab_stop = d.kind == ControlKind::kPushButton,
                    .group = true,
                    .notify = d.kind == ControlKind::kLabel || d.kind == ControlKind::kImage,
                    .default_button = d.cancel};
    controls_[i] = CreateNativeControl(hwnd_, c, fonts_[i]);
    if (controls_[i] != nullptr) ShowWindow(controls_[i], SW_SHOWNA);
    FitToText(id);
  }
  AddDialogWindow(hwnd_);
  g_open_box = this;
  key_hook_ = SetWindowsHookExW(WH_GETMESSAGE, &KeyPreview, nullptr, GetCurrentThreadId());
  ShowWindow(hwnd_, SW_SHOW);
  UpdateWindow(hwnd_);
}

void Win32AboutBox::BringToFront() {
  if (hwnd_ == nullptr) return;
  SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  SetActiveWindow(hwnd_);
}

void Win32AboutBox::Refresh(Id id, const Control& control, ControlProperty what) {
  HWND widget = control_window(id);
  // A change that arrives without a widget, as after the box has closed, is dropped.
  if (widget == nullptr) return;
  if (what == ControlProperty::kText) {
    SetWindowTextW(widget, Wide(control.text).c_str());
    // A new text may need another size, so the label is measured again.
    FitToText(id);
  } else if (what == ControlProperty::kEnabled) {
    EnableWindow(widget, control.enabled);
  }
}

// An auto-size label takes the size of its text and keeps the texts' margin inside the frame
// (AutoSizedPlace).
void Win32AboutBox::FitToText(Id id) {
  const AboutControlDesign& d = AboutDesignOf(id);
  HWND label = control_window(id);
  if (!d.auto_size || label == nullptr) return;
  const PixelRect design = TwipsToPixels(AboutWindowPlaceOf(id), dpi_);
  const std::wstring text = Wide(WindowText(label));
  HDC dc = GetDC(label);
  HGDIOBJ old = SelectObject(dc, fonts_[static_cast<std::size_t>(id)]);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  RECT r{0, 0, d.word_wrap ? design.width : 0, 0};
  if (!text.empty()) {
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CALCRECT | DT_NOPREFIX | (d.word_wrap ? DT_WORDBREAK : DT_SINGLELINE));
  }
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  const int height = text.empty() ? metrics.tmHeight : r.bottom - r.top;
  // The texts' margin inside the frame.
  const PixelRect place =
      AutoSizedPlace(design, r.right - r.left, height, d.word_wrap,
                     TwipsToPixels(AboutWindowPlaceOf(Id::fraInformation), dpi_),
                     TwipsToPixels(kAboutTextMargin, dpi_));
  SetWindowPos(label, nullptr, place.left, place.top, place.width, place.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

OwnerLookup Win32AboutBox::FindOwner(HWND main, System& system) {
  // GetWindow returns null both for a window without owner and on failure. Clearing the error
  // first lets a nonzero code afterwards mean failure; otherwise no owner is an ordinary "false"
  // answer.
  SetLastError(0);
  HWND owner = GetWindow(hwnd_, GW_OWNER);
  if (owner == nullptr && GetLastError() != 0) {
    const int error = static_cast<int>(GetLastError());
    return OwnerLookup{false, Failure{error, system.ErrorText(error)}};
  }
  return OwnerLookup{owner != nullptr && owner == main, {}};
}

MaybeFailure Win32AboutBox::ShowOwnerIcon(System& system) {
  SetLastError(0);
  HWND owner = GetWindow(hwnd_, GW_OWNER);
  const auto icon =
      owner != nullptr ? reinterpret_cast<HICON>(GetClassLongPtrW(owner, GCLP_HICON)) : nullptr;
  HWND logo = control_window(Id::imgLogo);
  if (icon == nullptr || logo == nullptr) {
    const int error =
        GetLastError() != 0 ? static_cast<int>(GetLastError()) : ERROR_RESOURCE_TYPE_NOT_FOUND;
    return Failure{error, system.ErrorText(error)};
  }
  SendMessageW(logo, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  return std::nullopt;
}

void Win32AboutBox::Close() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);  // WM_DESTROY releases the rest
}

void Win32AboutBox::ReleaseResources() {
  // Needs the handle, so it runs before hwnd_ is cleared below.
  ForgetDialogWindow(hwnd_);
  if (key_hook_ != nullptr) UnhookWindowsHookEx(key_hook_);
  key_hook_ = nullptr;
  if (g_open_box == this) g_open_box = nullptr;
  for (HFONT& font : fonts_) {
    if (font != nullptr) DeleteObject(font);
    font = nullptr;
  }
  controls_ = {};
  hwnd_ = nullptr;
}

LRESULT CALLBACK Win32AboutBox::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  auto* box = static_cast<Win32AboutBox*>(WindowHandler(window, message, l));
  // Messages before Show has stored the handle, or after ReleaseResources has cleared it, get the
  // default treatment.
  if (box == nullptr || box->hwnd_ != window) return DefWindowProcW(window, message, w, l);
  return box->Handle(message, w, l);
}

LRESULT Win32AboutBox::Handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_ACTIVATE:
      if (LOWORD(w) != WA_INACTIVE) {
        // Returning 0 without DefWindowProcW matters here: its default handling would give the
        // focus to the box itself.
        SetFocus(control_window(Id::btnClose));
        model_.Activated();
      }
      return 0;
    case WM_COMMAND: {
      const int id = LOWORD(w);
      if (id == IDCANCEL) {
        model_.Clicked(Id::btnClose);
      } else if (id == IDOK) {
        model_.KeyPressed(U'\r');  // Enter, when it did not press OK itself
      } else if (id >= kFirstControlId && HIWORD(w) == STN_CLICKED) {
        model_.Clicked(static_cast<Id>(id - kFirstControlId));
      }
      return 0;
    }
    case WM_LBUTTONUP:
      model_.ClickedAt(GET_X_LPARAM(l), GET_Y_LPARAM(l), dpi_);
      return 0;
    case WM_CLOSE:
      // The default handling would destroy the window at once; here the model decides.
      model_.Close();
      return 0;
    case WM_DESTROY:
      // Clears hwnd_ first, so a call of Close made from the model after this finds no window to
      // destroy a second time.
      ReleaseResources();
      // Destroyed with its owner rather than through the model: the model closes too.
      if (model_.IsOpen()) model_.Close();
      return 0;
    default:
      return DefWindowProcW(hwnd_, message, w, l);
  }
}

// Key preview: a character meant for the box or one of its controls reaches the model before
// the control, in whichever loop takes it off the queue.
LRESULT CALLBACK Win32AboutBox::KeyPreview(int code, WPARAM w, LPARAM l) {
  // A message merely peeked at with PM_NOREMOVE will come by again; waiting for its removal keeps
  // one key press from being reported twice.
  if (code == HC_ACTION && w == PM_REMOVE && g_open_box != nullptr) {
    MSG& message = *reinterpret_cast<MSG*>(l);
    HWND box = g_open_box->hwnd_;
    if (message.message == WM_CHAR && box != nullptr &&
        (message.hwnd == box || IsChild(box, message.hwnd))) {
      const auto character = static_cast<char32_t>(message.wParam);
      message.message = WM_NULL;  // taken: the focused control never sees it
      // Comes last because the key may close the box, which clears g_open_box; nothing after this
      // line uses it.
      g_open_box->model_.KeyPressed(character);
    }
  }
  return CallNextHookEx(nullptr, code, w, l);
}

}  // namespace velmora::win32
