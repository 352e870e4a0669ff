/*
 * Keeps the About box's state and leaves the window itself to WindowServices. Show fills the
 * labels and asks for the window; events then come in through Activated, KeyPressed, Clicked and
 * ClickedAt, which do nothing while open_ is false. Label changes made by the program while the
 * box is open travel from the form through OnChanged to the window. Close puts the placeholder
 * controls back.
 */
#include "ui/about_box.h"

#include "ui/app_title.h"

namespace velmora {

using Id = AboutControlId;

AboutBox::AboutBox(WindowServices& services, System& system, VersionReader read_version)
    : services_(services),
      system_(system),
      read_version_(std::move(read_version)),
      form_(AboutBoxControls()) {
  form_.on_changed = [this](Control& changed, ControlProperty what, ChangeSource source) {
    OnChanged(changed, what, source);
  };
}

void AboutBox::OnChanged(Control& changed, ControlProperty what, ChangeSource source) {
  // Before ShowAbout the window does not exist yet: it is created with the loaded texts.
  if (open_ && source == ChangeSource::kProgram) {
    services_.RefreshAbout(static_cast<Id>(form_.IndexOf(changed)), changed, what);
  }
}

void AboutBox::ShowFailure(std::string_view text, const Failure& failure) {
  services_.ShowMessage(FailureText(text, failure), "Failure", MessageButtons::kOk,
                        MessageIcon::kWarning);
}

void AboutBox::SetLabel(Id id, std::string text) {
  // The enum value serves as the index, so AboutControlId must keep the order of the form's
  // controls; OnChanged relies on the same match in reverse.
  form_.SetText(form_.controls()[static_cast<std::size_t>(id)], std::move(text));
}

void AboutBox::Load() {
  VersionInfo info;
  if (const int error = read_version_(&info); error != 0) {
    ShowFailure("Failure on showing about screen.", Failure{error, system_.ErrorText(error)});
    return;
  }
  SetLabel(Id::lblVersion, "Version " + VersionNumberText(info));
  SetLabel(Id::lblCompany, info.company);
  SetLabel(Id::lblProductName, info.product_name);
  SetLabel(Id::lblPlatform, info.file_description);
  SetLabel(Id::lblComment, info.comments);
  SetLabel(Id::lblCopyright, info.legal_copyright);
}

void AboutBox::Show() {
  if (open_) {
    services_.BringAboutToFront();
    return;
  }
  Load();
  // Set before ShowAbout, since an activation that arrives during that call would be ignored while
  // open_ is false.
  open_ = true;
  activation_failure_shown_ = false;
  owner_failure_shown_ = false;
  services_.ShowAbout(form_);
}

bool AboutBox::GetOwnerForm() {
  const OwnerLookup owner = services_.FindAboutOwner();
  if (owner.failure) {
    // A failure box takes the activation away; the box's next activation, when the failure
    // box closes, must not raise it again, or the two would alternate without end.
    if (!owner_failure_shown_) {
      owner_failure_shown_ = true;
      ShowFailure("Failure on getting owner form.", *owner.failure);
    }
    return false;
  }
  return owner.found;
}

void AboutBox::Activated() {
  if (!open_ || !GetOwnerForm()) return;
  if (MaybeFailure failure = services_.ShowOwnerIconInAbout()) {
    if (!activation_failure_shown_) {
      // Set before the message, because the box may be activated again while the message is still
      // showing or as it closes.
      activation_failure_shown_ = true;
      ShowFailure("Failure on activating about screen.", *failure);
    }
  }
}

bool AboutBox::KeyPressed(char32_t character) {
  if (!open_ || character == 0) return false;
  Close();
  return true;
}

bool AboutBox::Clicked(Id id) {
  if (!open_ || (id != Id::btnClose && id != Id::fraInformation)) return false;
  Close();
  return true;
}

bool AboutBox::ClickedAt(int x, int y, int dpi) {
  const PixelRect frame = TwipsToPixels(AboutDesignOf(Id::fraInformation).place, dpi);
  // Left and top edges count as inside, right and bottom do not: with left 10 and width 100, x
  // from 10 to 109 hits the frame.
  const bool inside = x >= frame.left && x < frame.left + frame.width && y >= frame.top &&
                      y < frame.top + frame.height;
  return inside && Clicked(Id::fraInformation);
}

void AboutBox::Close() {
  if (!open_) return;
  // Cleared before CloseAbout, so events that arrive while the window goes away find the box
  // closed and a nested Close returns at once.
  open_ = false;
  services_.CloseAbout();
  // Unloaded: the next opening starts again from the design's placeholders.
  form_.controls() = AboutBoxControls();
}

}  // namespace velmora
