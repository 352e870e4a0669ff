#include "win32/win32_main_window.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "win32/accessible_name.h"
#include "win32/folder_picker.h"
#include "win32/message_box.h"
#include "win32/message_loop.h"
#include "win32/native_controls.h"

namespace velmora::win32 {
namespace {

using Id = MainControlId;

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;  // a sizable border

// A busy window: a new status is written and painted at once unless the status line was
// painted less than a frame of a 60 Hz screen ago (then the run's next repaint, after every
// file it lists, or its next yield, after every folder, writes what is current), so that a
// run that announces folders faster than a screen can show them spends its time walking, not
// painting lines no one could read. The rest of the window, which a run hardly changes, is
// repainted at most ten times a second. The window's handlers run at the run's yields at most
// once a frame, so that Cancel, About and a changed option take effect no later than a frame
// on, and a walk of thousands of small folders does not wait for as many passes of the queue
// (each of which wine makes a round trip to the X server).
constexpr PacingIntervals kPacing{
    .status = 16'000'000, .repaint = 100'000'000, .messages = 16'000'000};

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Milliseconds for a timer, rounded up, at least 1.
UINT TimerMilliseconds(int64_t nanoseconds) {
  return static_cast<UINT>(std::max<int64_t>(1, (nanoseconds + 999'999) / 1'000'000));
}

// The kinds that are stops of the Tab key. An option group's stop is its checked member,
// which the button control makes a tab stop itself (BM_SETCHECK).
bool IsTabStop(ControlKind kind) {
  return kind == ControlKind::kTextBox || kind == ControlKind::kCheckBox ||
         kind == ControlKind::kPushButton;
}

// The z-order (each window made lies below those made before it): the focus order first, so
// that Tab follows it; then the labels; the frames last, below the controls they hold, the
// innermost first, so that no frame clips one that lies inside it (WS_CLIPSIBLINGS).
std::vector<Id> CreationOrder() {
  const auto focus = MainWindowFocusOrder();
  std::vector<Id> order(focus.begin(), focus.end());
  std::vector<Id> frames;
  for (const ControlDesign& d : MainWindowDesign()) {
    if (d.kind == ControlKind::kFrame) {
      frames.push_back(d.id);
    } else if (std::find(order.begin(), order.end(), d.id) == order.end()) {
      order.push_back(d.id);
    }
  }
  std::stable_sort(frames.begin(), frames.end(), [](Id a, Id b) {
    return FrameDepth(MainWindowDesign(), a) > FrameDepth(MainWindowDesign(), b);
  });
  order.insert(order.end(), frames.begin(), frames.end());
  return order;
}

}  // namespace

namespace {

// `face` at the largest size from kMainFontPoints down to 7 points at which every caption of
// the design fits its place, measured with the font the system gives for that name; null when
// none does.
HFONT FittingFont(HDC screen, const wchar_t* face, int dpi) {
  for (int pixels = PointsToPixels(kMainFontPoints, dpi); pixels >= PointsToPixels(7, dpi);
       --pixels) {
    HFONT font = CreatePointFont(face, pixels * 72.0 / dpi, dpi);
    if (font == nullptr) return nullptr;
    const bool fits = std::all_of(
        MainWindowDesign().begin(), MainWindowDesign().end(), [&](const ControlDesign& d) {
          return d.live ||  // its caption is a placeholder, replaced at opening
                 CaptionOverflow(screen, font, d.kind, d.caption,
                                 TwipsToPixels(MainWindowPlaceOf(d.id), dpi), dpi)
                     .fits();
        });
    if (fits) return font;
    DeleteObject(font);
  }
  return nullptr;
}

}  // namespace

HFONT CreateMainWindowFont(int dpi) {
  HDC screen = GetDC(nullptr);
  HFONT font = FittingFont(screen, kMainFontFace, dpi);
  for (const wchar_t* face : kNarrowFaces) {
    if (font == nullptr && HasFace(screen, face)) font = FittingFont(screen, face, dpi);
  }
  ReleaseDC(nullptr, screen);
  return font != nullptr ? font : CreatePointFont(kMainFontFace, 7, dpi);
}

Win32MainWindow::Win32MainWindow(System& system, ControlStore& store, VersionReader read_version)
    : system_(system),
      store_(store),
      model_(*this, system, std::move(read_version)),
      about_(model_.about()),
      pacer_(kPacing) {}

Win32MainWindow::~Win32MainWindow() {
  about_.Close();
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  if (font_ != nullptr) DeleteObject(font_);
}

bool Win32MainWindow::Create(int show) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // The program's icon: icon 1 of the version resource.
  const auto small_icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                        GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  if (hwnd_ != nullptr ||
      !RegisterWindowClass(kMainWindowClass, &WindowProc, LoadIconW(instance, MAKEINTRESOURCEW(1)),
                           small_icon)) {
    return false;
  }
  dpi_ = ScreenDpi();
  if (font_ != nullptr) DeleteObject(font_);
  font_ = CreateMainWindowFont(dpi_);
  RECT frame{0, 0, TwipsToPixels(kMainClientWidth, dpi_), TwipsToPixels(kMainClientHeight, dpi_)};
  AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
  hwnd_ = CreateWindowExW(0, kMainWindowClass, L"", kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                          frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                          instance, this);
  if (hwnd_ == nullptr) return false;
  CreateControls();
  AddDialogWindow(hwnd_);
  model_.Open(store_);  // before the window is first shown
  ShowWindow(hwnd_, show);
  UpdateWindow(hwnd_);
  SetFocus(control_window(MainWindowFocusOrder().front()));
  return true;
}

void Win32MainWindow::CreateControls() {
  const ControlDesign* previous = nullptr;
  for (Id id : CreationOrder()) {
    const ControlDesign& d = DesignOf(id);
    const Control& state = model_.control(id);
    // The members of a run of option buttons of one group form one group (WS_GROUP on the
    // first), within which the arrow keys move.
    const bool continues_group = d.kind == ControlKind::kOptionButton && previous != nullptr &&
                                 previous->kind == ControlKind::kOptionButton &&
                                 previous->group == d.group;
    const NativeControl c{.kind = d.kind,
                          .caption = state.text,
                          .align = d.align,
                          .place = TwipsToPixels(MainWindowPlaceOf(id), dpi_),
                          .id = MainControlNativeId(id),
                          .tab_stop = IsTabStop(d.kind),
                          .group = !continues_group,
                          .enabled = state.enabled,
                          .break_words = d.kind == ControlKind::kLabel,
                          .caption_at_top = CaptionAtRowTop(MainWindowDesign(), d)};
    HWND widget = CreateNativeControl(hwnd_, c, font_);
    controls_[static_cast<std::size_t>(id)] = widget;
    if (widget != nullptr) {
      // A screen reader names a control by its caption, and an edit box by whatever static
      // text lies before it in the z-order: those that the design names otherwise say so.
      const std::string_view name = AccessibleNameOf(MainWindowDesign(), d);
      if (!d.live && (d.kind == ControlKind::kTextBox || name != d.caption)) {
        SetAccessibleName(widget, name);
      }
      if (d.kind == ControlKind::kCheckBox) ShowCheckValue(widget, state.value);
      if (d.kind == ControlKind::kOptionButton && state.selected) {
        SendMessageW(widget, BM_SETCHECK, BST_CHECKED, 0);
      }
      ShowWindow(widget, SW_SHOWNA);
    }
    previous = &d;
  }
}

int Win32MainWindow::Run() {
  const int code = RunMessageLoop([this] { return hwnd_ == nullptr; });
  if (hwnd_ != nullptr) OnClose();
  return code;
}

void Win32MainWindow::OnClose() {
  // During a run the model keeps the request (as a Cancel) and asks again when the run ends.
  if (!model_.RequestClose()) return;
  model_.Close(store_);
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

void Win32MainWindow::OnCommand(int native_id, int code, HWND widget) {
  const int index = native_id - MainControlNativeId(Id{});
  if (index < 0 || index >= static_cast<int>(kMainControlCount)) return;
  const auto id = static_cast<Id>(index);
  switch (model_.control(id).kind) {
    case ControlKind::kPushButton:
      if (code != BN_CLICKED) return;
      model_.Click(id);
      return;
    case ControlKind::kCheckBox:
      if (code != BN_CLICKED) return;
      AfterUserCheck(widget);
      model_.UserChangedValue(id, CheckValueOf(widget));
      return;
    case ControlKind::kOptionButton:
      if (code == BN_CLICKED && SendMessageW(widget, BM_GETCHECK, 0, 0) == BST_CHECKED) {
        model_.UserSelected(id);
      }
      return;
    case ControlKind::kTextBox:
      if (code == EN_CHANGE) model_.TypedText(id, WindowText(widget));
      if (code == EN_KILLFOCUS) model_.FocusLost(id);
      return;
    default:
      return;
  }
}

LRESULT CALLBACK Win32MainWindow::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  auto* self = static_cast<Win32MainWindow*>(WindowHandler(window, message, l));
  if (self == nullptr || self->hwnd_ != window) return DefWindowProcW(window, message, w, l);
  return self->Handle(message, w, l);
}

LRESULT Win32MainWindow::Handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(w), HIWORD(w), reinterpret_cast<HWND>(l));
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_TIMER:
      if (w != kStatusTimer) break;
      KillTimer(hwnd_, kStatusTimer);
      status_timer_ = false;
      WriteStatusIfDue();
      return 0;
    case WM_SETCURSOR:
      if (busy_) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_ACTIVATE:
      // The focus comes back to the control that had it (after a message box, say).
      if (LOWORD(w) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(hwnd_, focus)) focus_to_restore_ = focus;
      } else if (focus_to_restore_ != nullptr && IsWindow(focus_to_restore_) &&
                 IsWindowEnabled(focus_to_restore_)) {
        SetFocus(focus_to_restore_);
        return 0;
      }
      break;
    case WM_DESTROY:
      ForgetDialogWindow(hwnd_);
      break;
    case WM_NCDESTROY: {
      HWND window = hwnd_;
      hwnd_ = nullptr;
      controls_ = {};
      focus_to_restore_ = nullptr;
      return DefWindowProcW(window, message, w, l);
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, w, l);
}

MessageAnswer Win32MainWindow::ShowMessage(const std::string& text, const std::string& title,
                                           MessageButtons buttons, MessageIcon icon) {
  return ShowMessageBox(hwnd_, text, title, buttons, icon);
}

void Win32MainWindow::SetBusyPointer(bool busy) {
  busy_ = busy;
  SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

void Win32MainWindow::Enable(HWND widget, bool enabled) {
  // A control that loses its input while it has the focus hands the focus on, as the
  // keyboard would otherwise be left on a control that takes nothing.
  HWND next = !enabled && GetFocus() == widget ? GetNextDlgTabItem(hwnd_, widget, FALSE) : nullptr;
  EnableWindow(widget, enabled);
  if (next != nullptr && next != widget) SetFocus(next);
}

void Win32MainWindow::Refresh(Id id, const Control& control, ControlProperty what) {
  HWND widget = control_window(id);
  if (widget == nullptr) return;
  switch (what) {
    case ControlProperty::kText:
      if (id == Id::lblStatus) return StatusChanged();
      SetWindowTextW(widget, Wide(control.text).c_str());
      return;
    case ControlProperty::kValue:
      ShowCheckValue(widget, control.value);
      return;
    case ControlProperty::kSelected:
      SendMessageW(widget, BM_SETCHECK, control.selected ? BST_CHECKED : BST_UNCHECKED, 0);
      return;
    case ControlProperty::kEnabled:
      Enable(widget, control.enabled);
      return;
  }
}

// The status line is a plain static control, which repaints itself at every WM_SETTEXT (wine
// even paints it there): so its text is written only when the pacer lets it be painted, and
// the model holds the latest text meanwhile. A change that must wait is written at the run's
// next repaint point or yield, or by the timer when the run has ended before that.
void Win32MainWindow::StatusChanged() {
  if (pacer_.status().Changed(Now())) return WriteStatus();
  StartStatusTimer();
}

void Win32MainWindow::WriteStatusIfDue() {
  if (pacer_.status().Due(Now())) return WriteStatus();
  if (pacer_.status().Waiting()) StartStatusTimer();
}

void Win32MainWindow::StartStatusTimer() {
  if (status_timer_ || hwnd_ == nullptr) return;
  status_timer_ = SetTimer(hwnd_, kStatusTimer, TimerMilliseconds(pacer_.status().Remaining(Now())),
                           nullptr) != 0;
}

void Win32MainWindow::WriteStatus() {
  HWND status = control_window(Id::lblStatus);
  if (status == nullptr) return;
  SetWindowTextW(status, Wide(model_.control(Id::lblStatus).text).c_str());
  UpdateWindow(status);  // now, while the run keeps the thread busy
  pacer_.status().Painted(Now());
}

void Win32MainWindow::Repaint() {
  WriteStatusIfDue();
  if (hwnd_ != nullptr && pacer_.RepaintDue(Now())) {
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
}

void Win32MainWindow::ProcessPendingMessages() {
  WriteStatusIfDue();
  if (pacer_.MessagesDue(Now())) PumpPendingMessages();
}

std::optional<Id> Win32MainWindow::FocusedControl() const {
  HWND focus = GetFocus();
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    if (focus != nullptr && controls_[i] == focus) return static_cast<Id>(i);
  }
  return std::nullopt;
}

void Win32MainWindow::Focus(Id id) {
  if (HWND widget = control_window(id)) SetFocus(widget);
}

void Win32MainWindow::SetTitle(const std::string& title) {
  if (hwnd_ != nullptr) SetWindowTextW(hwnd_, Wide(title).c_str());
}

FolderChoice Win32MainWindow::PickFolder(const std::string& start, const std::string& prompt) {
  // The owner is this window itself, never a window found by its title, which a second copy
  // of the program shares.
  return BrowseForFolder(hwnd_, start, prompt, system_);
}

void Win32MainWindow::CloseWindow() {
  if (hwnd_ != nullptr) SendMessageW(hwnd_, WM_CLOSE, 0, 0);
}

void Win32MainWindow::ShowAbout(const Form& about) {
  about_.Show(hwnd_, about, dpi_);
}

}  // namespace velmora::win32
