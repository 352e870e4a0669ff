/*
 * Builds a two-part message: the caller's text first, the failure's description on a new line.
 */
#include "ui/window_services.h"

namespace velmora {

std::string FailureText(std::string_view text, const Failure& failure) {
  std::string message(text);
  message += "\r\n";
  message += failure.description;
  return message;
}

}  // namespace velmora
