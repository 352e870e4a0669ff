#pragma once

// The name under which a screen reader announces a control. Readers ask a window for its
// accessible object with WM_GETOBJECT (MSAA directly, UI Automation through its MSAA bridge).
// The system's own object names an edit box after the static text that lies before it in the
// z-order (here not its label, since the controls lie in their focus order) and a push button
// after its caption ("..."). A control given a name here answers WM_GETOBJECT with the system's
// own object, in every respect but its name: role, state, value, place and actions stay the
// system's. This holds the same under Windows and wine.

#include <string_view>

#include "platform/utf16-win32.h"

namespace velmora::win32 {

/// Makes `control` announce itself as `name` for as long as it lives. When the system refuses
/// (no memory for the hook), the control keeps the name the system gives it.
void SetAccessibleName(HWND control, std::string_view name);

}  // namespace velmora::win32
