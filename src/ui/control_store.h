#pragma once

// Where a window's control states are kept between uses of the program (the settings file).
// The window calls it once per control when it opens and when it closes.

#include <string>

#include "ui/control.h"
#include "ui/form.h"
#include "util/failure.h"

namespace velmora {

class ControlStore {
 public:
  virtual ~ControlStore() = default;
  /// Restores `control` of `form` (through the form's setters, as a user's change would).
  /// `fallback` serves check boxes and option buttons; a text box falls back on its tag. A
  /// store deals with its own failures where it can; a failure it hands back stops the
  /// window's opening (the "Failure at load" box).
  [[nodiscard]] virtual MaybeFailure LoadControlState(Form& form, Control& control,
                                                      const std::string& fallback) = 0;
  /// Stores the state of `control`. A failure it hands back stops the window's closing from
  /// saving the controls after it (the "Failure at unload" box); the window still closes.
  [[nodiscard]] virtual MaybeFailure SaveControlState(const Control& control) = 0;
  /// Ends a closing's saving: a store that keeps what SaveControlState handed it writes it
  /// all now, at once. A failure it hands back shows the "Failure at unload" box. The default
  /// has nothing to write.
  [[nodiscard]] virtual MaybeFailure FinishSaving() { return std::nullopt; }
};

}  // namespace velmora
