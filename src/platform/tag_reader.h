#pragma once

// The titles, artists, lengths and disc and track numbers of music files, read from their
// tags and audio headers (MP3 with ID3v1/ID3v2 and APE, Ogg Vorbis, Opus, FLAC, M4A, WMA and
// the other formats the tag library knows). The rest of the program never sees the tag
// library.
//
// The read of one file is bounded, whatever the file claims (TagReadBounds): a file whose tags
// would take more work or memory than that, such as a file of zeros of many GB that the tag
// library would search to its end for an audio frame, or a tag of millions of tiny frames, is
// given up quickly and said so (TagReadEnd::kGaveUp). A read can also be stopped at once from
// another thread (CancellableTagReader).

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

/// How the read of one file ended.
enum class TagReadEnd {
  kRead,       ///< something was read: a tag, a number or the length
  kNothing,    ///< nothing to read: no such file, no regular file, no audio, no tag, no length
  kGaveUp,     ///< the file asked more of the read than TagReadBounds allow: nothing is kept
  kCancelled,  ///< the read was stopped by its cancel flag: nothing is kept
};

/// What the tags of one file tell.
struct TrackTags {
  std::string artist{};        ///< UTF-8; empty when the file names none
  std::string title{};         ///< UTF-8; empty when the file names none
  int seconds = -1;            ///< the length rounded to the nearest second; -1 when unknown
  int disc = 1;                ///< the disc number ("2" of "2/3"); 1 when the file names none
  std::optional<int> track{};  ///< the track number ("3" of "03/12"); none when the file names
                               ///< none or one that is no number
  TagReadEnd end = TagReadEnd::kNothing;
  /// Read without looking for the length (TagReader::ReadNumbers): `seconds` may be -1
  /// whatever the file holds.
  bool length_skipped = false;

  bool read() const { return end == TagReadEnd::kRead; }
  /// Whether a use that needs the length must read the file again for it.
  bool LacksLength() const { return length_skipped && end != TagReadEnd::kGaveUp; }
};

/// What the read of one file may take. The tags of real music files, cover art of several MB
/// included, stay well within these.
struct TagReadBounds {
  /// Blocks of at most this many bytes are headers, bounded by their number (kBlocks).
  static constexpr std::size_t kHeaderBlock = 256;
  /// Blocks larger than headers and of at most this many bytes are the search for tags and
  /// audio frames (the tag library searches in blocks of 1 KiB); larger ones are tags.
  static constexpr std::size_t kSearchBlock = 4096;
  /// Bytes read in search blocks: the search past the tags. A file of zeros is given up once
  /// the tag library has searched this far for an audio frame.
  static constexpr std::size_t kSearchBytes = std::size_t{256} << 10;
  /// Bytes read in blocks larger than search blocks: the tags, a picture among them.
  static constexpr std::size_t kTagBytes = std::size_t{16} << 20;
  /// Blocks read, of any size.
  static constexpr std::size_t kBlocks = 65536;
  /// Entries of one list that the tag library is given: comments of a Vorbis comment block,
  /// values of an MP4 item, fields of a RIFF INFO list. Of ID3v2 and APE tags the tag library
  /// is only given the fields that are read (title, artist, disc and track numbers).
  static constexpr std::size_t kListEntries = 10000;
  /// Bytes of one ID3v2 or APE field that is read (a longer one counts as missing).
  static constexpr std::size_t kFieldBytes = std::size_t{16} << 10;
  /// MP4 atoms nested in one another. The tag library descends into each by a call of its
  /// own, so that a deeper nesting (a few hundred KB of atom headers) would exhaust the stack
  /// of the thread that reads; real files nest about ten deep.
  static constexpr std::size_t kAtomDepth = 100;
};

class TagReader {
 public:
  virtual ~TagReader() = default;
  /// Reads the tags and the length of the file `path`. A file that is missing, unreadable,
  /// not audio, truncated or crafted gives no tags and -1 (`end` tells why); reading never
  /// throws and stays within TagReadBounds. Takes calls from several threads at once.
  virtual TrackTags Read(const std::string& path) = 0;
  /// Reads the file as Read does, but may leave out the length, which takes most of the work
  /// of a read (the search for the audio frames): for the disc and track numbers alone. By
  /// default the whole of Read.
  virtual TrackTags ReadNumbers(const std::string& path) { return Read(path); }
};

/// The tag library's reader.
TagReader& RealTagReader();

/// True when the tag library reads files whose names end in "." and `extension` ("FLAC",
/// "opus", "M4a", …; ASCII letters compared case-blind): the formats that hold music.
bool IsTagReaderExtension(std::string_view extension);

/// The tag library's reader, whose reads end at once, before their next block, with
/// TagReadEnd::kCancelled once `cancel` holds true; `cancel` may be set from any thread or a
/// signal handler, and must outlive the reader.
std::unique_ptr<TagReader> CancellableTagReader(const std::atomic<bool>& cancel);

}  // namespace velmora
