#include "ui/form.h"

namespace velmora {

Control* Form::Find(std::string_view name) {
  for (Control& c : controls_) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

const Control* Form::Find(std::string_view name) const {
  return const_cast<Form*>(this)->Find(name);
}

void Form::SetText(Control& control, std::string text) {
  control.text = std::move(text);
  Changed(control);
}

void Form::SetValue(Control& check_box, int value) {
  check_box.value = value;
  Changed(check_box);
}

void Form::SetSelected(Control& option, bool selected) {
  if (selected) {
    for (Control& other : controls_) {
      if (&other != &option && other.kind == ControlKind::kOptionButton &&
          other.group == option.group && other.selected) {
        other.selected = false;
        Changed(other);
      }
    }
  }
  option.selected = selected;
  Changed(option);
}

void Form::SetEnabled(Control& control, bool enabled) {
  control.enabled = enabled;
  Changed(control);
}

}  // namespace velmora
