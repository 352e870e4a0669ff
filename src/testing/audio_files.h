#pragma once

// The smallest files that a tag reader takes for real music: an MPEG audio frame sequence
// with ID3 tags, FLAC and Ogg (Vorbis, Opus) headers with Vorbis comments and a known length.
// Made byte by byte, so that the tests need no encoder and run the same under wine.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmora::testing {

/// Text encodings of ID3v2 text frames.
enum class Id3Text : uint8_t { kLatin1 = 0, kUtf16 = 1, kUtf8 = 3 };

/// One ID3v2 text frame: its four-letter id ("TIT2" title, "TPE1" artist) and UTF-8 text,
/// stored in `encoding`.
struct Id3Frame {
  std::string id;
  std::string text;
  Id3Text encoding = Id3Text::kUtf8;
};

/// An ID3v2 tag of `version` (3 or 4) holding `frames`; each frame's size as given in
/// `claimed_size` when that is not 0 (a crafted size).
std::string Id3v2Tag(int version, const std::vector<Id3Frame>& frames, uint32_t claimed_size = 0);

/// A 128-byte ID3v1 tag with `title` and `artist` in Latin-1 (UTF-8 given, cut to 30 bytes).
std::string Id3v1Tag(const std::string& title, const std::string& artist);

/// `frames` MPEG-1 Layer III frames of 128 kbit/s, 44.1 kHz, mono, 417 bytes each: 100
/// frames last 2.606 s by their size.
std::string MpegFrames(int frames);

/// A FLAC stream header: STREAMINFO for `samples` at `rate` Hz and a Vorbis comment block
/// with `comments` ("TITLE=..."), no audio frames.
std::string FlacFile(uint32_t rate, uint64_t samples, const std::vector<std::string>& comments);

/// An Ogg Vorbis file: the three header packets (`comments` in the second) and one page whose
/// granule position ends the stream at `samples` at `rate` Hz.
std::string OggVorbisFile(uint32_t rate, uint64_t samples,
                          const std::vector<std::string>& comments);

/// An Ogg Opus file: OpusHead, OpusTags with `comments`, and a last page at `samples` of 48 kHz.
std::string OpusFile(uint64_t samples, const std::vector<std::string>& comments);

}  // namespace velmora::testing
