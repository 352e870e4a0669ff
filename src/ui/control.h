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

/// The part of a control that a change touched: what a front end writes into its widget.
enum class ControlProperty { kText, kValue, kSelected, kEnabled };

/// Where a change came from. A change the user made in the widget (typing, a click on a check
/// box or an option button) is already shown there and must not be written back: writing an
/// edit box's own text back moves its caret, clears its undo and, under Win32, sends EN_CHANGE
/// once more.
enum class ChangeSource {
  kProgram,  ///< the program's own change: the widget must be told
  kWidget,   ///< the user's change in the widget itself, which shows it already
};

/// True when a check box counts as set: anything but unchecked (greyed counts).
inline bool IsSet(const Control& check_box) {
  return check_box.value != kUnchecked;
}

}  // namespace velmora
