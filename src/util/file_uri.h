#pragma once

// The file:// URI of an absolute path, for a playlist entry that a player must not read as
// anything but a file: in a plain entry VLC takes "#" for the start of a URL fragment
// ("01 Hells Bells #1.mp3" is cut there), while every player decodes a URI's %XX.

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

/// How the paths given to FileUri are written.
enum class PathSyntax {
  kPosix,    ///< "/" separates; an absolute path begins with "/"; "\" is part of a name
  kWindows,  ///< "\" (or "/") separates; absolute: "C:\..." or "\\server\share\..."
};

/// The file:// URI of the absolute path `path` (UTF-8, or any bytes on POSIX): "file://", then
/// the path with its separators as "/" and every other byte but the unreserved characters
/// (A-Z a-z 0-9 - . _ ~) percent-encoded as %XX (upper-case hexadecimal), so that a name's
/// UTF-8 is encoded byte by byte and a byte that is no UTF-8 passes as its own %XX.
///   POSIX:   "/srv/a b/#1.mp3"        -> "file:///srv/a%20b/%231.mp3"
///   Windows: "C:\Music\#1.mp3"        -> "file:///C:/Music/%231.mp3"
///            "\\nas\music\1.mp3"      -> "file://nas/music/1.mp3"
///            "\\?\C:\..." and "\\?\UNC\nas\..." as "C:\..." and "\\nas\...".
/// None when `path` is no absolute path (a relative one, "\Music" without a drive, "C:Music").
std::optional<std::string> FileUri(std::string_view path, PathSyntax syntax);

/// Whether `path` is an absolute path, as FileUri takes it: POSIX "/..."; Windows "C:\...",
/// "\\server\..." and their long-path forms.
bool IsAbsolutePath(std::string_view path, PathSyntax syntax);

/// Whether `path` is an absolute path, as FileUri takes it: POSIX "/..."; Windows "C:\...",
/// "\\server\..." and their "\\?\" forms.
bool IsAbsolutePath(std::string_view path, PathSyntax syntax);

}  // namespace velmora
