#pragma once

// The names of the temporary files that this program makes while it writes a file (a playlist
// ".velmora-PID-N.tmp" beside it, the settings file "velmora.INI.tmp-PID-N"), and whether
// the process that made one has ended, so that what a killed run left can be told from what a
// running one is writing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

/// The prefix and the suffix of a playlist's temporary file: ".velmora-", the process id,
/// "-", a number, ".tmp".
inline constexpr std::string_view kTempPrefix = ".velmora-";
inline constexpr std::string_view kTempSuffix = ".tmp";

/// The process id that `name` carries when it is exactly `prefix`, a process id, "-", a
/// number and `suffix`, each number one or more decimal digits; nullopt for any other name.
std::optional<uint64_t> TemporaryNameProcess(std::string_view name, std::string_view prefix,
                                             std::string_view suffix);

/// Whether no process of id `pid` runs any more (POSIX: kill(pid, 0) fails with ESRCH;
/// Windows: OpenProcess fails with ERROR_INVALID_PARAMETER, or the process it opens has
/// exited). False for this process, and whenever the system cannot tell (a process of another
/// user runs: false).
bool ProcessEnded(uint64_t pid);

/// The id of this process, as temporary names carry it.
uint64_t CurrentProcessId();

/// Whether `name` is the name of a playlist's temporary file whose process has ended.
inline bool IsStaleTemporaryName(std::string_view name) {
  const std::optional<uint64_t> pid = TemporaryNameProcess(name, kTempPrefix, kTempSuffix);
  return pid && ProcessEnded(*pid);
}

/// The name of the temporary file number `n` of this process for the settings file named
/// `file_name` (its last component): `file_name` + ".tmp-" + process id + "-" + `n`.
std::string SettingsTemporaryName(std::string_view file_name, unsigned n);

/// Whether `name` is the name of a temporary file for the settings file `file_name` whose
/// process has ended.
bool IsStaleSettingsTemporary(std::string_view name, std::string_view file_name);

}  // namespace velmora
