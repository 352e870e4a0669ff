#pragma once

// The names of the temporary files that this program makes while it writes a file (a playlist
// ".velmora-PID-N-MACHINE.tmp" beside it, the settings file "velmora.INI.tmp-PID-N"), and
// whether the run that made one has ended, so that what a killed run left can be told from
// what a running one is writing.
//
// A process id tells only on the machine, and in the process namespace, that gave it: a
// playlist's temporary name therefore also carries MACHINE, a token of the host and its
// namespace (MachineToken). A temporary file whose token is this process's own is stale when
// its process has ended; one of another machine, of another namespace or of an older version
// of the program (no token) may belong to a run that goes on there, and is stale only once it
// is clearly old.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

/// The prefix and the suffix of a playlist's temporary file: ".velmora-", the process id,
/// "-", a number, "-", the machine token in eight lower-case hex digits, ".tmp".
inline constexpr std::string_view kTempPrefix = ".velmora-";
inline constexpr std::string_view kTempSuffix = ".tmp";

/// How long a temporary file whose run cannot be asked about must have been left unwritten
/// before it counts as a killed run's: a day, far longer than any run writes one file.
inline constexpr int64_t kClearlyOldSeconds = 24 * 60 * 60;

/// What a playlist's temporary name tells of the run that made it.
struct TemporaryOwner {
  uint64_t process = 0;
  std::optional<uint32_t> machine;  ///< absent in the names of older versions
};

/// The owner that `name` names when it is exactly `prefix`, a process id, "-", a number,
/// optionally "-" and a machine token, and `suffix`; nullopt for any other name.
std::optional<TemporaryOwner> TemporaryNameOwner(std::string_view name, std::string_view prefix,
                                                 std::string_view suffix);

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

/// This process's machine token: a hash of the host's name and, on Linux, of its process
/// namespace, the same for every process that sees the same process ids.
uint32_t MachineToken();

/// The name of the playlist temporary file number `n` of `owner`: without a machine, a name
/// as older versions made them.
std::string TemporaryNameOf(const TemporaryOwner& owner, uint64_t n);

/// The name of this process's playlist temporary file number `n`.
std::string TemporaryName(uint64_t n);

/// Whether `name` has the shape of a playlist's temporary file, of any run.
inline bool IsTemporaryName(std::string_view name) {
  return TemporaryNameOwner(name, kTempPrefix, kTempSuffix).has_value();
}

/// Whether the playlist's temporary file `name`, last written `age_seconds` ago, was left by
/// a run that has ended: one of this machine whose process no longer runs, or, of a run that
/// cannot be asked about, one at least kClearlyOldSeconds old.
bool IsStaleTemporary(std::string_view name, int64_t age_seconds);

/// The name of the temporary file number `n` of this process for the settings file named
/// `file_name` (its last component): `file_name` + ".tmp-" + process id + "-" + `n`.
std::string SettingsTemporaryName(std::string_view file_name, unsigned n);

/// Whether `name` is the name of a temporary file for the settings file `file_name` whose
/// process has ended.
bool IsStaleSettingsTemporary(std::string_view name, std::string_view file_name);

}  // namespace velmora
