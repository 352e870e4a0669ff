/*
 * Finds controls by name and changes their state. Each setter stores the new value before it calls
 * Changed, and skips both when the value is already there.
 */
#include "ui/form.h"

namespace velmora {

Control* Form::Find(std::string_view name) {
  for (Control& c : controls_) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// The cast lets both overloads share one search, which modifies nothing.
const Control* Form::Find(std::string_view name) const {
  return const_cast<Form*>(this)->Find(name);
}

void Form::SetText(Control& control, std::string text, ChangeSource source) {
  if (control.text == text) return;
  control.text = std::move(text);
  Changed(control, ControlProperty::kText, source);
}

void Form::SetValue(Control& check_box, int value, ChangeSource source) {
  if (check_box.value == value) return;
  check_box.value = value;
  Changed(check_box, ControlProperty::kValue, source);
}

// Selecting first clears the group's other options, so no Changed call sees two selected.
// Deselecting picks no replacement, so a group can end up with none.
void Form::SetSelected(Control& option, bool selected, ChangeSource source) {
  if (selected) {
    for (Control& other : controls_) {
      if (&other != &option && other.kind == ControlKind::kOptionButton &&
          other.group == option.group && other.selected) {
        other.selected = false;
        Changed(other, ControlProperty::kSelected, source);
      }
    }
  }
  if (option.selected == selected) return;
  option.selected = selected;
  Changed(option, ControlProperty::kSelected, source);
}

void Form::SetEnabled(Control& control, bool enabled) {
  if (control.enabled == enabled) return;
  control.enabled = enabled;
  Changed(control, ControlProperty::kEnabled, ChangeSource::kProgram);
}

}  // namespace velmora
