#pragma once

// What a run and the main window ask of the toolkit: message boxes, the pointer, repaints and
// the processing of pending messages. The Qt window, the Win32 window and the headless window
// each supply one.

#include <string>

#include "ui/control.h"

namespace velmora {

enum class MessageButtons { kOk, kYesNo };
enum class MessageIcon { kNone, kWarning, kQuestion, kError };
enum class MessageAnswer { kOk, kYes, kNo };

class WindowServices {
 public:
  virtual ~WindowServices() = default;
  /// Shows a modal box and returns the button pressed. The toolkit processes messages while
  /// the box is open.
  virtual MessageAnswer ShowMessage(const std::string& text, const std::string& title,
                                    MessageButtons buttons, MessageIcon icon) = 0;
  /// Shows the busy (true) or the normal pointer over the window.
  virtual void SetBusyPointer(bool busy) = 0;
  /// A control's state changed (through Form's setters): show it now. The status line is
  /// repainted from here at once, so it stays current while a run keeps the thread busy.
  virtual void Refresh(const Control& control) = 0;
  /// Repaints the window at once, without running any event handler.
  virtual void Repaint() = 0;
  /// Runs the window's waiting event handlers (Cancel above all), then returns.
  virtual void ProcessPendingMessages() = 0;
  /// Sets the window's title. A window without a title bar may ignore it.
  virtual void SetTitle(const std::string& title) { (void)title; }
};

}  // namespace velmora
