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

/// The body of an ID3v2 text frame: the encoding byte, then `text` (UTF-8 given) in it.
std::string Id3TextBody(const std::string& text, Id3Text encoding = Id3Text::kUtf8);
/// One ID3v2 frame of `version` as it is written: the id (three letters in 2.2), the size of
/// `body` (in 2.4 of seven bits a byte, unless `plain_size`), the flags (2.3 and 2.4; the
/// second byte `format_flags`), then `body` as given.
std::string Id3v2Frame(int version, const std::string& id, const std::string& body,
                       uint8_t format_flags = 0, bool plain_size = false);
/// An ID3v2 tag of `version` whose header holds `flags`, around `body` as given.
std::string Id3v2TagAround(int version, uint8_t flags, const std::string& body);

/// A 128-byte ID3v1 tag with `title` and `artist` in Latin-1 (UTF-8 given, cut to 30 bytes),
/// and, when not 0, the track number of ID3v1.1.
std::string Id3v1Tag(const std::string& title, const std::string& artist, int track = 0);

/// An APEv2 tag (items and footer, as it ends an MP3 file) of text items `{key, value}`.
std::string ApeTag(const std::vector<std::pair<std::string, std::string>>& items);

/// `frames` MPEG-1 Layer III frames of 128 kbit/s, 44.1 kHz, mono, 417 bytes each: 100
/// frames last 2.606 s by their size.
std::string MpegFrames(int frames);

/// A FLAC stream header: STREAMINFO for `samples` at `rate` Hz and a Vorbis comment block
/// with `comments` ("TITLE=..."), no audio frames; with a PICTURE block of `picture_bytes`
/// bytes of image data before the comments when that is not 0.
std::string FlacFile(uint32_t rate, uint64_t samples, const std::vector<std::string>& comments,
                     std::size_t picture_bytes = 0);

/// An Ogg Vorbis file: the three header packets (`comments` in the second) and one page whose
/// granule position ends the stream at `samples` at `rate` Hz.
std::string OggVorbisFile(uint32_t rate, uint64_t samples,
                          const std::vector<std::string>& comments);

/// An Ogg Opus file: OpusHead, OpusTags with `comments`, and a last page at `samples` of 48 kHz.
std::string OpusFile(uint64_t samples, const std::vector<std::string>& comments);

/// An MP4 box (atom): its size, `type` (four bytes) and `body`.
std::string Mp4Box(const std::string& type, const std::string& body);
/// One value of an MP4 item: a "data" box of `type` (1: UTF-8 text, 0: numbers) and `value`.
std::string Mp4Data(uint32_t type, const std::string& value);
/// An MP4 text item ("\xA9nam" title, "\xA9ART" artist).
std::string Mp4TextItem(const std::string& name, const std::string& text);
/// An MP4 pair of numbers ("trkn" track, "disk" disc): the number and the total.
std::string Mp4NumbersItem(const std::string& name, uint16_t number, uint16_t total);
/// An M4A file: one sound track of `duration` units of `timescale` per second, and the items
/// `items` (boxes such as Mp4TextItem's) in its metadata; no audio data.
std::string Mp4File(uint32_t timescale, uint32_t duration, const std::vector<std::string>& items);

/// One attribute of an ASF file's extended content description: a text, or a number of four
/// bytes.
struct AsfAttribute {
  std::string name;
  std::string text{};
  uint32_t number = 0;
  bool is_number = false;
};
/// An ASF (WMA) header of `milliseconds` with `title` and `artist` and the attributes
/// `attributes`; no audio data.
std::string AsfFile(uint64_t milliseconds, const std::string& title, const std::string& artist,
                    const std::vector<AsfAttribute>& attributes);

}  // namespace velmora::testing
