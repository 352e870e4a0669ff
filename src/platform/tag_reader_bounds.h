#pragma once

// The part of the tag reader's bounds that looks at the bytes the tag library asks for, before
// it gets them (the tag library itself stays in tag_reader.cpp). A tag library parses a tag
// block into one object per frame, comment or value, each some hundred bytes, so that a
// block of tiny entries costs fifty times its size, and a text that the library splits at
// every NUL costs more. Therefore:
//
// - an ID3v2 tag (in MP3, FLAC, WAV, AIFF and TrueAudio files) and an APE tag reach the tag
//   library sieved: only the first title, artist, disc and track number frames (items), each
//   of at most TagReadBounds::kFieldBytes, uncompressed; the other frames, cover art among
//   them, are passed over by their sizes without being read;
// - a Vorbis comment block (FLAC, Ogg Vorbis, Opus), the values of one MP4 item and a RIFF
//   INFO list are counted first: one of more than TagReadBounds::kListEntries entries ends
//   the read (TagReadEnd::kGaveUp);
// - MP4 atoms are followed as the tag library reads their headers: one nested deeper than
//   TagReadBounds::kAtomDepth ends the read, before the tag library descends into it.
//
// These follow the blocks that TagLib reads: a header block, then the block it announces.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::tag_bounds {

/// What a block announces for the next one the tag library reads.
struct Announced {
  enum class Kind { kNone, kId3v2Body, kApeItems, kFlacComment };
  Kind kind = Kind::kNone;
  uint64_t offset = 0;   ///< where the announced block begins in the file
  std::size_t size = 0;  ///< its size
  int version = 0;       ///< ID3v2: the major version
  uint8_t flags = 0;     ///< ID3v2: the header's flags
  uint32_t entries = 0;  ///< APE: the items the footer counts
};

/// What the block `block`, read at `offset`, announces: the body of the ID3v2 tag whose
/// header it is, the items of the APE tag whose footer it is, the Vorbis comment of the FLAC
/// metadata block whose header it is; or nothing.
Announced AnnouncedBy(uint64_t offset, std::string_view block);

/// Reads up to `size` bytes of the file at `offset` into `*out`, within the read's bounds:
/// false when they are passed, the read was cancelled or it failed (fewer bytes at the end of
/// the file are no failure).
using ReadBytes = std::function<bool(uint64_t offset, std::size_t size, std::string* out)>;

/// The announced ID3v2 body (kId3v2Body) as the tag library is given it: the frames that are
/// read, at its beginning, then padding; its frames found as the tag library would find them.
/// None when `read` fails.
std::optional<std::string> SievedId3v2Body(const Announced& body, const ReadBytes& read);

/// The announced APE items (kApeItems) as the tag library is given them: the items that are
/// read. None when `read` fails.
std::optional<std::string> SievedApeItems(const Announced& items, const ReadBytes& read);

/// Whether the block `block`, read as the block before announced it (`before`), holds a list of
/// more entries than the tag library is given: a Vorbis comment (of a FLAC block, or an Ogg
/// Vorbis or Opus comment packet) whose count passes the bound or whose count lies beyond the
/// block, the values of one MP4 item, a RIFF INFO list.
bool ListTooLong(std::string_view block, const Announced& before);

/// The MP4 atoms that hold the place read last, as the tag library reads their headers: each
/// a block of 8 bytes, a big-endian size of at least 8 and a type of four printable ASCII
/// characters, read inside the atoms before it that it lies in.
class AtomNesting {
 public:
  /// The block `block`, read at `offset`: false when it is the header of an atom nested
  /// deeper than TagReadBounds::kAtomDepth. A header read again at the same place counts once.
  bool Admit(uint64_t offset, std::string_view block);

 private:
  struct Open {
    uint64_t begin;
    uint64_t end;
  };
  std::vector<Open> open_;  // outermost first
};

}  // namespace velmora::tag_bounds
