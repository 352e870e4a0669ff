#include "ui/main_window.h"

#include <cstdio>

#include "platform/file_system.h"
#include "ui/app_title.h"
#include "util/text.h"

namespace velmora {
namespace {

using Id = MainControlId;

// The "..." buttons: the box each fills and the prompt its picker shows.
struct BrowseButton {
  Id button;
  Id box;
  std::string_view prompt;
};
constexpr BrowseButton kBrowseButtons[] = {
    {Id::btnBrowseMirrorFolder, Id::txtFolderToMirror, "Select folder to mirror."},
    {Id::btnBrowseOutputFolder, Id::txtOutPutFolder, "Select folder to output folders/m3u."},
};

// Controls that can be used exactly while a check box is set, however it changed: the
// shift text while the shift is on, the number order while sorting is.
struct Dependent {
  Id on;
  Id enabled;
};
constexpr Dependent kDependents[] = {
    {Id::chkShiftLocation, Id::txtLocationShift},
    {Id::chkSortFilesInM3U, Id::chkNaturalOrder},
};

// Check boxes of which at most one is set: setting one, by a click or from code, clears the
// other. A shifted entry names another place, a relative one the way from the playlist, a
// URI an absolute path.
struct Exclusive {
  Id first;
  Id second;
};
constexpr Exclusive kExclusives[] = {
    {Id::chkShiftLocation, Id::chkRelativeEntries},
    {Id::chkRelativeEntries, Id::chkUriEntries},
};

// The boxes that drop one trailing separator when they lose the focus.
constexpr Id kPathBoxes[] = {Id::txtFolderToMirror, Id::txtLocationShift, Id::txtOutPutFolder};

}  // namespace

MainWindow::MainWindow(WindowServices& services, System& system, VersionReader read_version)
    : services_(services),
      system_(system),
      read_version_(std::move(read_version)),
      form_(MainWindowControls()),
      about_(services, system, read_version_),
      to_save_(kMainControlCount, true),
      focus_handed_(kMainControlCount) {
  form_.on_changed = [this](Control& changed, ControlProperty what, ChangeSource source) {
    OnChanged(changed, what, source);
  };
}

void MainWindow::OnChanged(Control& changed, ControlProperty what, ChangeSource source) {
  const Id id = IdOf(changed);
  to_save_[static_cast<std::size_t>(id)] = true;
  const bool had_focus =
      what == ControlProperty::kEnabled && !changed.enabled && services_.FocusedControl() == id;
  if (source == ChangeSource::kProgram) services_.Refresh(id, changed, what);
  if (what == ControlProperty::kEnabled) return FollowFocus(id, changed.enabled, had_focus);
  if (what != ControlProperty::kValue) return;
  for (const Dependent& d : kDependents) {
    if (d.on == id) form_.SetEnabled(control(d.enabled), IsSet(changed));
  }
  for (const Exclusive& e : kExclusives) {
    const Id other = e.first == id ? e.second : e.second == id ? e.first : id;
    if (other != id && IsSet(changed)) form_.SetValue(control(other), kUnchecked);
  }
}

// A control that the program disables while it has the focus hands it on; enabled again while
// the focus is still where it went, it takes the focus back. So the focus returns to Create!
// after a run, which disables it meanwhile: a key pressed then never presses whatever the focus
// fell to (Exit, which would end the program). A focus the user moved meanwhile stays.
void MainWindow::FollowFocus(Id id, bool enabled, bool had_focus) {
  HandedFocus& handed = focus_handed_[static_cast<std::size_t>(id)];
  if (!enabled) {
    handed = {had_focus, had_focus ? services_.FocusedControl() : std::nullopt};
    return;
  }
  if (handed.handed && services_.FocusedControl() == handed.to) services_.Focus(id);
  handed = {};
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
  Control& status = control(Id::lblStatus);
  if (status.text == line) {
    // Unchanged, yet the status is shown (and repainted) once more, as every status is.
    services_.Refresh(Id::lblStatus, status, ControlProperty::kText);
  } else {
    form_.SetText(status, std::move(line));
  }
}

void MainWindow::ShowLoadFailure(const Failure& failure) {
  services_.ShowMessage(failure.description, "Failure at load", MessageButtons::kOk,
                        MessageIcon::kError);
}

void MainWindow::Open(ControlStore& store) {
  // Only what is restored (or changes from here on) replaces the stored state at closing.
  to_save_.assign(kMainControlCount, false);
  VersionInfo info;
  if (const int error = read_version_(&info); error != 0) {
    return ShowLoadFailure(Failure{error, system_.ErrorText(error)});
  }
  title_ = AppTitle(info);
  services_.SetTitle(title_);
  for (Control& c : form_.controls()) {
    if (MaybeFailure failure = store.LoadControlState(form_, c, "")) {
      return ShowLoadFailure(*failure);
    }
    to_save_[form_.IndexOf(c)] = true;
  }
  SetStatus(title_ + " loaded.");
}

void MainWindow::Close(ControlStore& store) {
  MaybeFailure failure;
  for (const Control& c : form_.controls()) {
    if (!to_save_[form_.IndexOf(c)]) continue;
    if ((failure = store.SaveControlState(c))) break;
  }
  // What was saved before a failure is written all the same.
  if (MaybeFailure finished = store.FinishSaving(); !failure) failure = std::move(finished);
  if (failure) {
    services_.ShowMessage(failure->description, "Failure at unload", MessageButtons::kOk,
                          MessageIcon::kError);
  }
  about_.Close();
}

std::string MainWindow::RunRefusal() const {
  const std::string& shift = control(Id::txtLocationShift).text;
  if (!IsChecked(Id::chkShiftLocation) || !HoldsControlCharacter(shift)) return {};
  return "The location shift \"" + VisibleText(shift) +
         "\" holds a control character, which would write text of its own into every "
         "playlist: the run does not start.";
}

std::string MainWindow::PickFolder(const std::string& start, const std::string& prompt) {
  FolderChoice choice = services_.PickFolder(start, prompt);
  if (choice.failure) {
    services_.ShowMessage(FailureText("Failure in browsing for folder.", *choice.failure), title_,
                          MessageButtons::kOk, MessageIcon::kWarning);
    return {};
  }
  return std::move(choice.path);
}

void MainWindow::Browse(Id box, std::string_view prompt) {
  // The box's text is the start folder; a cancelled or failed pick leaves the box as it is.
  Control& target = control(box);
  std::string chosen = PickFolder(target.text, std::string(prompt));
  if (!chosen.empty()) form_.SetText(target, std::move(chosen));
}

bool MainWindow::Click(Id id) {
  if (!Valid(id)) return false;
  const Control& button = control(id);
  if (button.kind != ControlKind::kPushButton || !button.enabled) return false;
  for (const BrowseButton& b : kBrowseButtons) {
    if (b.button == id) {
      Browse(b.box, b.prompt);
      return true;
    }
  }
  switch (id) {
    case Id::btnCancel:
      cancel_requested_ = true;
      return true;
    case Id::btnCreateFolder:
      if (const std::string refusal = RunRefusal(); !refusal.empty()) {
        services_.ShowMessage(refusal, "", MessageButtons::kOk, MessageIcon::kWarning);
      } else if (hooks.create_folder) {
        hooks.create_folder(*this);
      }
      if (close_after_run_) {
        close_after_run_ = false;
        services_.CloseWindow();
      }
      return true;
    case Id::btnAbout:
      about_.Show();
      return true;
    case Id::btnExit:
      services_.CloseWindow();
      return true;
    default:
      return false;
  }
}

bool MainWindow::RequestClose() {
  if (!run_in_progress_) return true;
  cancel_requested_ = true;
  close_after_run_ = true;
  return false;
}

bool MainWindow::Click(std::string_view name) {
  const std::optional<Id> id = MainControlIdOf(name);
  return id && Click(*id);
}

void TrimTrailingBackslash(Form& form, Control& box) {
  const std::string_view trimmed = DropOneTrailing(box.text, kPathSeparator);
  if (trimmed.size() != box.text.size()) form.SetText(box, std::string(trimmed));
}

void MainWindow::FocusLost(Id id) {
  for (Id path_box : kPathBoxes) {
    if (path_box == id) TrimTrailingBackslash(form_, control(id));
  }
}

void MainWindow::Enter(const ControlEntry& entry) {
  for (const Dependent& d : kDependents) {
    if (d.enabled == entry.control && entry.kind != ControlEntry::Kind::kClear) {
      form_.SetValue(control(d.on), kChecked);
    }
  }
  Control& target = control(entry.control);
  switch (entry.kind) {
    case ControlEntry::Kind::kType:
      form_.SetText(target, entry.text);
      FocusLost(entry.control);
      return;
    case ControlEntry::Kind::kTick:
      return form_.SetValue(target, kChecked);
    case ControlEntry::Kind::kClear:
      return form_.SetValue(target, kUnchecked);
    case ControlEntry::Kind::kSelect:
      return form_.SetSelected(target, true);
  }
}

void MainWindow::FocusLost(std::string_view name) {
  if (const std::optional<Id> id = MainControlIdOf(name)) FocusLost(*id);
}

bool MainWindow::TypedText(Id id, std::string text) {
  if (!Valid(id) || control(id).kind != ControlKind::kTextBox) return false;
  form_.SetText(control(id), std::move(text), ChangeSource::kWidget);
  return true;
}

bool MainWindow::UserChangedValue(Id id, int value) {
  if (!Valid(id) || control(id).kind != ControlKind::kCheckBox) return false;
  form_.SetValue(control(id), value, ChangeSource::kWidget);
  return true;
}

bool MainWindow::UserSelected(Id id) {
  if (!Valid(id) || control(id).kind != ControlKind::kOptionButton) return false;
  form_.SetSelected(control(id), true, ChangeSource::kWidget);
  return true;
}

}  // namespace velmora
