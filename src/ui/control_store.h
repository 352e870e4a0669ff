#pragma once

// Where a window's control states are kept between uses of the program (the settings file).
// The window calls it once per control when it opens and when it closes.

#include <string>

#include "ui/control.h"
#include "ui/form.h"

namespace velmora {

class ControlStore {
 public:
  virtual ~ControlStore() = default;
  /// Restores `control` of `form` (through the form's setters, as a user's change would).
  /// `fallback` serves check boxes and option buttons; a text box falls back on its tag.
  virtual void LoadControlState(Form& form, Control& control, const std::string& fallback) = 0;
  /// Stores the state of `control`.
  virtual void SaveControlState(const Control& control) = 0;
};

}  // namespace velmora
