/*
 * Shows a modal system box for the program's own button and icon choices and turns the button
 * pressed back into a MessageAnswer.
 */
#include "win32/message_box.h"

namespace velmora::win32 {

UINT MessageBoxStyle(MessageButtons buttons, MessageIcon icon) {
  const UINT button_flags = buttons == MessageButtons::kYesNo ? MB_YESNO : MB_OK;
  UINT icon_flags = 0;
  switch (icon) {
    case MessageIcon::kNone:
      break;
    case MessageIcon::kWarning:
      icon_flags = MB_ICONWARNING;
      break;
    case MessageIcon::kQuestion:
      icon_flags = MB_ICONQUESTION;
      break;
    case MessageIcon::kError:
      icon_flags = MB_ICONERROR;
      break;
  }
  return button_flags | icon_flags;
}

MessageAnswer ShowMessageBox(HWND owner, const std::string& text, const std::string& title,
                             MessageButtons buttons, MessageIcon icon) {
  // The temporary wide strings live until the full expression ends, so their pointers stay valid
  // while the box is open.
  const int pressed =
      MessageBoxW(owner, Wide(text).c_str(), Wide(title.empty() ? kProgramName : title).c_str(),
                  MessageBoxStyle(buttons, icon));
  switch (pressed) {
    case IDYES:
      return MessageAnswer::kYes;
    case IDNO:
      return MessageAnswer::kNo;
    // MessageBoxW returns 0 when it cannot show the box; that lands here too, as kNo for a
    // question and kOk otherwise.
    default:
      // OK, or a Yes/No box closed without an answer (which it cannot be): no consent given.
      return buttons == MessageButtons::kYesNo ? MessageAnswer::kNo : MessageAnswer::kOk;
  }
}

}  // namespace velmora::win32
