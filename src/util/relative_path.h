#pragma once

// The path from one folder to another, as a playlist names a file relative to its own folder.

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

/// How paths are spelled: the separator, and whether names compare without regard to ASCII
/// case (Windows) or exactly (POSIX).
struct PathStyle {
  char separator = '/';
  bool ignore_case = false;
};

/// The root of the absolute `path`: "\\server\share" (or "//server/share") for a network path,
/// "C:" for a drive path, "" for a POSIX path that begins with the separator; none for a path
/// that is not absolute.
std::optional<std::string_view> PathRoot(std::string_view path, PathStyle style);

/// The relative path that leads from the folder `from` to the folder `to`, both absolute and
/// free of "." and ".." components: ".." for each folder up to their deepest common folder,
/// then the names down to `to`, each followed by the separator ("" when they are the same
/// folder). Doubled and trailing separators are ignored. None when no relative path exists:
/// the two lie under different roots (another drive, another share), or either is not
/// absolute.
std::optional<std::string> RelativeFolderPath(std::string_view from, std::string_view to,
                                              PathStyle style);

}  // namespace velmora
