#pragma once

// A window's controls in its control list order, with the rules that tie them together.
// Changes made through the setters behave like a user's action: selecting an option button
// clears the others of its group, and every change is reported to on_changed so that the
// window can react (and a toolkit can refresh its widget).
//
// A setter that would leave the control as it is does nothing and reports nothing: only real
// changes reach on_changed, so a front end never writes a widget with what it already shows.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/control.h"

namespace velmora {

class Form {
 public:
  explicit Form(std::vector<Control> controls) : controls_(std::move(controls)) {}

  /// The controls, in the control list order.
  std::vector<Control>& controls() { return controls_; }
  const std::vector<Control>& controls() const { return controls_; }

  /// The control named `name` (exact match), or null.
  Control* Find(std::string_view name);
  const Control* Find(std::string_view name) const;
  /// The position of `control` (one of this form's) in the control list order.
  std::size_t IndexOf(const Control& control) const {
    return static_cast<std::size_t>(&control - controls_.data());
  }

  void SetText(Control& control, std::string text, ChangeSource source = ChangeSource::kProgram);
  void SetValue(Control& check_box, int value, ChangeSource source = ChangeSource::kProgram);
  /// Selects (or clears) an option button; selecting clears the rest of its group. With
  /// ChangeSource::kWidget the group's other buttons count as cleared by the toolkit too, as
  /// radio buttons clear their group themselves.
  void SetSelected(Control& option, bool selected, ChangeSource source = ChangeSource::kProgram);
  void SetEnabled(Control& control, bool enabled);

  /// Called after each real change made through the setters above: the control, the part
  /// of it that changed, and where the change came from.
  std::function<void(Control&, ControlProperty, ChangeSource)> on_changed;

 private:
  void Changed(Control& control, ControlProperty what, ChangeSource source) {
    if (on_changed) on_changed(control, what, source);
  }

  std::vector<Control> controls_;
};

}  // namespace velmora
