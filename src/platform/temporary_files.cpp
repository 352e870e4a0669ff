/*
 * Builds the names of temporary files and parses them back to decide whether the run that made one
 * has ended. TemporaryNameOwner is the single parser: the stale checks and TemporaryNameProcess go
 * through it, so a change to a name's layout must be made in both the builders and the parser.
 * Parsing is strict, and a name that does not fit in full is never reported stale.
 */
#include "platform/temporary_files.h"

#include <cstdio>

namespace velmora {
namespace {

// Reads one or more decimal digits from the front of `text`; nullopt for none, or for a
// number too large to be a process id or a counter.
std::optional<uint64_t> TakeNumber(std::string_view* text) {
  std::size_t n = 0;
  uint64_t value = 0;
  while (n < text->size() && (*text)[n] >= '0' && (*text)[n] <= '9') {
    // Nineteen digits at most, leading zeros included: 9999999999999999999 still fits in 64 bits,
    // so the multiplication below cannot overflow.
    if (n == 19) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>((*text)[n] - '0');
    ++n;
  }
  if (n == 0) return std::nullopt;
  // The caller's view moves past the digits only on success.
  text->remove_prefix(n);
  return value;
}

// Reads exactly eight lower-case hex digits, the whole of `text`.
std::optional<uint32_t> ReadToken(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

}  // namespace

std::optional<TemporaryOwner> TemporaryNameOwner(std::string_view name, std::string_view prefix,
                                                 std::string_view suffix) {
  // The length test catches a prefix and suffix that overlap: "abc" starts with "ab" and ends with
  // "bc", but 3 < 4, and the subtraction below would wrap.
  if (!name.starts_with(prefix) || !name.ends_with(suffix) ||
      name.size() < prefix.size() + suffix.size()) {
    return std::nullopt;
  }
  std::string_view rest = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const std::optional<uint64_t> pid = TakeNumber(&rest);
  if (!pid || rest.empty() || rest.front() != '-') return std::nullopt;
  rest.remove_prefix(1);
  if (!TakeNumber(&rest)) return std::nullopt;
  TemporaryOwner owner{.process = *pid, .machine = std::nullopt};
  if (rest.empty()) return owner;
  if (rest.front() != '-') return std::nullopt;
  owner.machine = ReadToken(rest.substr(1));
  if (!owner.machine) return std::nullopt;
  return owner;
}

std::optional<uint64_t> TemporaryNameProcess(std::string_view name, std::string_view prefix,
                                             std::string_view suffix) {
  const std::optional<TemporaryOwner> owner = TemporaryNameOwner(name, prefix, suffix);
  // A name with a machine token is refused here, as the bare process id would lose which machine
  // it belongs to.
  if (!owner || owner->machine) return std::nullopt;
  return owner->process;
}

std::string TemporaryNameOf(const TemporaryOwner& owner, uint64_t n) {
  std::string name =
      std::string(kTempPrefix) + std::to_string(owner.process) + "-" + std::to_string(n);
  if (owner.machine) {
    // Room for the dash, eight digits and the terminating null.
    char token[10];
    std::snprintf(token, sizeof token, "-%08x", static_cast<unsigned>(*owner.machine));
    name += token;
  }
  return name.append(kTempSuffix);
}

std::string TemporaryName(uint64_t n) {
  // The id is asked for each time: a forked child's files carry its own.
  return TemporaryNameOf({.process = CurrentProcessId(), .machine = MachineToken()}, n);
}

bool IsStaleTemporary(std::string_view name, int64_t age_seconds) {
  const std::optional<TemporaryOwner> owner = TemporaryNameOwner(name, kTempPrefix, kTempSuffix);
  if (!owner) return false;
  // An absent token compares unequal to any value, so such a name is judged by age, as another
  // machine's is.
  if (owner->machine == MachineToken()) return ProcessEnded(owner->process);
  return age_seconds >= kClearlyOldSeconds;
}

std::string SettingsTemporaryName(std::string_view file_name, unsigned n) {
  return std::string(file_name) + ".tmp-" + std::to_string(CurrentProcessId()) + "-" +
         std::to_string(n);
}

bool IsStaleSettingsTemporary(std::string_view name, std::string_view file_name) {
  const std::string prefix = std::string(file_name) + ".tmp-";
  const std::optional<uint64_t> pid = TemporaryNameProcess(name, prefix, "");
  return pid && ProcessEnded(*pid);
}

}  // namespace velmora
