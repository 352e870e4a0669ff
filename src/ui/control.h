#pragma once

// A control of a window, as the core sees it: no toolkit in it. The Qt and Win32 windows
// mirror these into real widgets; the headless window of the command line and the tests
// uses them as they are.

#include <string>

namespace velmora {

enum class ControlKind { kLabel, kTextBox, kCheckBox, kOptionButton, kPushButton, kFrame, kImage };

/// The value of a check box.
enum CheckValue : int { kUnchecked = 0, kChecked = 1, kGreyed = 2 };

struct Control {
  ControlKind kind = ControlKind::kLabel;
  std::string name;
  std::string text;        ///< a text box's text, or the caption of any other control
  int value = kUnchecked;  ///< check boxes: a CheckValue
  bool selected = false;   ///< option buttons
  bool enabled = true;
  std::string tag;    ///< a text box's default text
  std::string group;  ///< option buttons: the group within which one is selected
};

/// True when a check box counts as set: anything but unchecked (greyed counts).
inline bool IsSet(const Control& check_box) {
  return check_box.value != kUnchecked;
}

}  // namespace velmora
