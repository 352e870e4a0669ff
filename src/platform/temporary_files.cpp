#include "platform/temporary_files.h"

namespace velmora {
namespace {

// Reads one or more decimal digits from the front of `text`; nullopt for none, or for a
// number too large to be a process id or a counter.
std::optional<uint64_t> TakeNumber(std::string_view* text) {
  std::size_t n = 0;
  uint64_t value = 0;
  while (n < text->size() && (*text)[n] >= '0' && (*text)[n] <= '9') {
    if (n == 19) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>((*text)[n] - '0');
    ++n;
  }
  if (n == 0) return std::nullopt;
  text->remove_prefix(n);
  return value;
}

}  // namespace

std::optional<uint64_t> TemporaryNameProcess(std::string_view name, std::string_view prefix,
                                             std::string_view suffix) {
  if (!name.starts_with(prefix) || !name.ends_with(suffix) ||
      name.size() < prefix.size() + suffix.size()) {
    return std::nullopt;
  }
  std::string_view rest = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const std::optional<uint64_t> pid = TakeNumber(&rest);
  if (!pid || rest.empty() || rest.front() != '-') return std::nullopt;
  rest.remove_prefix(1);
  if (!TakeNumber(&rest) || !rest.empty()) return std::nullopt;
  return pid;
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
