#pragma once

// The manual pages velmora-cli(1) and velmora(1), in the man macros of roff, made at build
// time (velmora-man) from velmora-cli's option table, so that the usage and the pages never
// disagree.

#include <string>
#include <string_view>

namespace velmora {

/// `text` as roff text: backslashes as \e, minus signs as \-, and a line that would start
/// with "." or "'" (a request) guarded by \&.
std::string RoffText(std::string_view text);

/// The page velmora-cli(1), for the version text `version` ("0.9.7").
std::string CliManPage(std::string_view version);

/// The page velmora(1), the Linux window, for the version text `version`.
std::string WindowManPage(std::string_view version);

}  // namespace velmora
