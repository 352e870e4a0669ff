#include "ui/main_window.h"

#include <cstdio>

#include "platform/file_system.h"
#include "ui/app_title.h"
#include "util/text.h"

namespace velmora {

using Id = MainControlId;

MainWindow::MainWindow(WindowServices& services, System& system)
    : services_(services), system_(system), form_(MainWindowControls()) {
  form_.on_changed = [this](Control& changed) { OnChanged(changed); };
}

void MainWindow::OnChanged(Control& changed) {
  services_.Refresh(changed);
  // The location-shift text is editable exactly while the shift is on, however it changed.
  if (&changed == &control(Id::chkShiftLocation)) {
    Control& shift = control(Id::txtLocationShift);
    const bool enable = IsSet(changed);
    if (shift.enabled != enable) form_.SetEnabled(shift, enable);
  }
}

std::string StatusTimeStamp(const LocalTime& t) {
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.day, t.month,
                t.hour, t.minute, t.second);
  return stamp;
}

void MainWindow::SetStatus(std::string_view text) {
  std::string line = StatusTimeStamp(system_.Now());
  line += ' ';
  line += text;
  form_.SetText(control(Id::lblStatus), std::move(line));
}

void MainWindow::Open(ControlStore& store) {
  title_ = AppTitle();
  services_.SetTitle(title_);
  for (Control& c : form_.controls()) store.LoadControlState(form_, c, "");
  SetStatus(title_ + " loaded.");
}

void MainWindow::Close(ControlStore& store) {
  for (const Control& c : form_.controls()) store.SaveControlState(c);
}

bool MainWindow::Click(std::string_view name) {
  Control* button = form_.Find(name);
  if (button == nullptr || button->kind != ControlKind::kPushButton || !button->enabled) {
    return false;
  }
  const auto id = static_cast<Id>(button - form_.controls().data());
  switch (id) {
    case Id::btnCancel:
      cancel_requested_ = true;
      break;
    case Id::btnCreateFolder:
      if (hooks.create_folder) hooks.create_folder(*this);
      break;
    case Id::btnBrowseMirrorFolder:
      if (hooks.browse) hooks.browse(*this, Id::txtFolderToMirror, "Select folder to mirror.");
      break;
    case Id::btnBrowseOutputFolder:
      if (hooks.browse) {
        hooks.browse(*this, Id::txtOutPutFolder, "Select folder to output folders/m3u.");
      }
      break;
    case Id::btnAbout:
      if (hooks.about) hooks.about(*this);
      break;
    case Id::btnExit:
      if (hooks.exit) hooks.exit(*this);
      break;
    default:
      return false;
  }
  return true;
}

void TrimTrailingBackslash(Form& form, Control& box) {
  const std::string_view trimmed = DropOneTrailing(box.text, kPathSeparator);
  if (trimmed.size() != box.text.size()) form.SetText(box, std::string(trimmed));
}

void MainWindow::FocusLost(std::string_view name) {
  Control* box = form_.Find(name);
  if (box == &control(Id::txtFolderToMirror) || box == &control(Id::txtLocationShift) ||
      box == &control(Id::txtOutPutFolder)) {
    TrimTrailingBackslash(form_, *box);
  }
}

}  // namespace velmora
