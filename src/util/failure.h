#pragma once

// The one failure type that a call hands back to its caller instead of throwing: the system's
// error code, when there is one, and the description that a message box or a log line shows.

#include <optional>
#include <string>

namespace velmora {

struct Failure {
  int code = 0;             ///< the system's error code; 0 when the failure has none
  std::string description;  ///< the failure's text, for the user
};

/// What a call that can fail and has nothing else to return hands back: empty on success.
using MaybeFailure = std::optional<Failure>;

}  // namespace velmora
