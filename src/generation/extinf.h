#pragma once

// The extended playlist's information line for one entry: "#EXTINF:<seconds>,<title>", from
// the file's tags, as players and media servers show it without opening the file.

#include <string>
#include <string_view>

#include "platform/tag_reader.h"

namespace velmora {

/// The first line of an extended playlist.
inline constexpr std::string_view kExtendedHeader = "#EXTM3U";

/// The "#EXTINF:" line for the file `file_name` with `tags`: the length in whole seconds (-1
/// when unknown), a comma and the title: "Artist - Title", "Title" without an artist, and the
/// file name without its extension without a title. Control characters and line breaks in
/// the tags and the name become blanks, so that the title never breaks the line; a tag of
/// blanks alone counts as none.
std::string ExtinfLine(const TrackTags& tags, std::string_view file_name);

}  // namespace velmora
