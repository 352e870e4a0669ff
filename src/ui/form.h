#pragma once

// A window's controls in its control list order, with the rules that tie them together.
// Changes made through the setters behave like a user's action: selecting an option button
// clears the others of its group, and every change is reported to OnChanged so that the
// window can react (and a toolkit can refresh its widget).

#include <functional>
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

  void SetText(Control& control, std::string text);
  void SetValue(Control& check_box, int value);
  /// Selects (or clears) an option button; selecting clears the rest of its group.
  void SetSelected(Control& option, bool selected);
  void SetEnabled(Control& control, bool enabled);

  /// Called after each change made through the setters above.
  std::function<void(Control&)> on_changed;

 private:
  void Changed(Control& control) {
    if (on_changed) on_changed(control);
  }

  std::vector<Control> controls_;
};

}  // namespace velmora
