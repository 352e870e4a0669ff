#pragma once

// The titles, artists and lengths of music files, read from their tags and audio headers
// (MP3 with ID3v1/ID3v2, Ogg Vorbis, Opus, FLAC, M4A, WMA and the other formats the tag
// library knows). The rest of the program never sees the tag library.

#include <string>

namespace velmora {

/// What the tags of one file tell.
struct TrackTags {
  std::string artist{};  ///< UTF-8; empty when the file names none
  std::string title{};   ///< UTF-8; empty when the file names none
  int seconds = -1;    ///< the length rounded to the nearest second; -1 when unknown
  bool read = false;   ///< false when nothing could be read: no file, no audio, no tag, no length
};

class TagReader {
 public:
  virtual ~TagReader() = default;
  /// Reads the tags and the length of the file `path`. A file that is missing, unreadable,
  /// not audio, truncated or crafted gives `read` false with no tags and -1; reading never
  /// throws and never holds more than the file's own size in memory. Takes calls from several
  /// threads at once.
  virtual TrackTags Read(const std::string& path) = 0;
};

/// The tag library's reader.
TagReader& RealTagReader();

}  // namespace velmora
