/*
 * Works out the way from one folder to another from the spelling of the two paths alone.
 * RelativeFolderPath has PathRoot split the root off each path, gives up unless the two roots
 * match, cuts the rest into names and skips the names both paths begin with. The pieces are views
 * into the caller's strings; only the result is a new string.
 */
#include "util/relative_path.h"

#include <vector>

#include "util/text.h"

namespace velmora {
namespace {

bool SameName(std::string_view a, std::string_view b, PathStyle style) {
  // Only ASCII letters lose their case here: "É" and "é" count as two names under either style.
  return style.ignore_case ? EqualIgnoringAsciiCase(a, b) : a == b;
}

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The names of `path` after its root, empty ones (doubled or trailing separators) left out.
std::vector<std::string_view> NamesAfter(std::string_view path, std::size_t root_length,
                                         char separator) {
  std::vector<std::string_view> names;
  std::size_t at = root_length;
  while (at < path.size()) {
    std::size_t end = path.find(separator, at);
    if (end == std::string_view::npos) end = path.size();
    if (end > at) names.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

}  // namespace

std::optional<std::string_view> PathRoot(std::string_view path, PathStyle style) {
  const char sep = style.separator;
  if (path.size() >= 2 && path[0] == sep && path[1] == sep) {
    // A network path: the server and the share name its root.
    const std::size_t server_end = path.find(sep, 2);
    if (server_end == std::string_view::npos || server_end == 2) return std::nullopt;
    const std::size_t share_end = path.find(sep, server_end + 1);
    const std::size_t end = share_end == std::string_view::npos ? path.size() : share_end;
    if (end == server_end + 1) return std::nullopt;
    // The separator after the share stays out of the root, so "//s/music" and "//s/music/" have
    // the same one.
    return path.substr(0, end);
  }
  if (sep == '\\') {
    // Three characters are needed: "C:x" depends on the drive's current folder and so is not
    // absolute.
    if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' && path[2] == sep) {
      return path.substr(0, 2);
    }
    return std::nullopt;
  }
  // The empty view still means an absolute path, which nullopt does not.
  if (!path.empty() && path[0] == sep) return path.substr(0, 0);
  return std::nullopt;
}

std::optional<std::string> RelativeFolderPath(std::string_view from, std::string_view to,
                                              PathStyle style) {
  const std::optional<std::string_view> from_root = PathRoot(from, style);
  const std::optional<std::string_view> to_root = PathRoot(to, style);
  if (!from_root || !to_root || !SameName(*from_root, *to_root, style)) return std::nullopt;
  const std::vector<std::string_view> up = NamesAfter(from, from_root->size(), style.separator);
  const std::vector<std::string_view> down = NamesAfter(to, to_root->size(), style.separator);
  std::size_t common = 0;
  // From "/a/b/c" to "/a/d" one name is shared, so ".." for c and for b, then d, give "../../d/".
  while (common < up.size() && common < down.size() && SameName(up[common], down[common], style)) {
    ++common;
  }
  std::string path;
  for (std::size_t i = common; i < up.size(); ++i) path.append("..").push_back(style.separator);
  for (std::size_t i = common; i < down.size(); ++i) {
    path.append(down[i]).push_back(style.separator);
  }
  return path;
}

}  // namespace velmora
