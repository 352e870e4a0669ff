#include "util/file_uri.h"

namespace velmora {
namespace {

bool IsUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Appends `part` to `uri`: each separator as "/", each unreserved character as it is, every
// other byte as %XX.
void AppendEncoded(std::string_view part, PathSyntax syntax, std::string* uri) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : part) {
    if (c == '/' || (c == '\\' && syntax == PathSyntax::kWindows)) {
      uri->push_back('/');
    } else if (IsUnreserved(c)) {
      uri->push_back(c);
    } else {
      const auto byte = static_cast<unsigned char>(c);
      uri->push_back('%');
      uri->push_back(kHex[byte >> 4]);
      uri->push_back(kHex[byte & 0xF]);
    }
  }
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

std::optional<std::string> FileUri(std::string_view path, PathSyntax syntax) {
  std::string uri = "file://";
  if (syntax == PathSyntax::kPosix) {
    if (!path.starts_with('/')) return std::nullopt;
    AppendEncoded(path, syntax, &uri);
    return uri;
  }
  // The long-path forms name the same places as their plain ones.
  if (path.starts_with("\\\\?\\UNC\\")) {
    AppendEncoded(path.substr(8), syntax, &uri);  // "\\?\UNC\nas\x": the server is the host
    return uri;
  }
  if (path.starts_with("\\\\?\\")) path.remove_prefix(4);
  if (path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':' && IsSeparator(path[2])) {
    uri.push_back('/');
    uri.append(path.substr(0, 2));  // the drive's colon stays, as players expect it
    AppendEncoded(path.substr(2), syntax, &uri);
    return uri;
  }
  if (path.size() > 2 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2])) {
    AppendEncoded(path.substr(2), syntax, &uri);  // the server is the URI's host
    return uri;
  }
  return std::nullopt;
}

bool IsAbsolutePath(std::string_view path, PathSyntax syntax) {
  if (syntax == PathSyntax::kPosix) return path.starts_with('/');
  if (path.starts_with("\\\\?\\")) return true;
  if (path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':' && IsSeparator(path[2])) {
    return true;
  }
  return path.size() > 2 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]);
}

}  // namespace velmora
