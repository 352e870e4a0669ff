/*
 * Builds tagged audio files in memory as strings of raw bytes, with zero bytes or filler where
 * sound would be. Small writers append integers in the byte order a format wants, and the text
 * converters work through UTF-16 code units to fill ID3 fields. VorbisComments serves FLAC, Ogg
 * Vorbis and Opus alike, while OggPage frames packets and seals each page with OggCrc. ID3 tags
 * and MPEG frames come back as separate strings, so a caller joins them: an ID3v2 tag goes in
 * front of the frames, an ID3v1 tag after them.
 */
#include "testing/audio_files.h"

#include <array>

namespace velmora::testing {
namespace {

// Keeps the low `bytes` bytes of the value and drops higher ones without notice: 300 in 3 bytes
// gives 00 01 2C.
void PutBigEndian(std::string* out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutLittleEndian(std::string* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Writes 28 bits as four bytes of 7, so the top bit of each stays clear and a size can't look like
// an MPEG sync. 300 is 2 * 128 + 44 and gives 00 00 02 2C.
void PutSyncSafe(std::string* out, uint32_t value) {
  for (int shift = 21; shift >= 0; shift -= 7)
    out->push_back(static_cast<char>((value >> shift) & 0x7F));
}

// UTF-8 to UTF-16 code units (valid input assumed: these are the tests' own texts).
std::u16string Utf16(const std::string& utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    uint32_t code = c;
    int extra = 0;
    if (c >= 0xF0) {
      code = c & 0x07, extra = 3;
    } else if (c >= 0xE0) {
      code = c & 0x0F, extra = 2;
    } else if (c >= 0xC0) {
      code = c & 0x1F, extra = 1;
    }
    for (int k = 1; k <= extra; ++k)
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += 1 + extra;
    // Code points past 16 bits need a surrogate pair: U+1F3B5 less 0x10000 is 0xF3B5, whose upper
    // bits give D83C and whose low ten give DFB5.
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

// UTF-8 to Latin-1; characters beyond it become "?".
std::string Latin1(const std::string& utf8) {
  std::string out;
  // Works per UTF-16 unit, so a character stored as a surrogate pair yields two question marks.
  for (const char16_t unit : Utf16(utf8))
    out.push_back(unit < 0x100 ? static_cast<char>(unit) : '?');
  return out;
}

std::string FrameBody(const Id3Frame& frame) {
  std::string body(1, static_cast<char>(frame.encoding));
  switch (frame.encoding) {
    case Id3Text::kLatin1:
      body += Latin1(frame.text);
      break;
    case Id3Text::kUtf16:
      // The byte order mark announces little-endian units and must agree with PutLittleEndian
      // below.
      body += "\xFF\xFE";
      for (const char16_t unit : Utf16(frame.text)) PutLittleEndian(&body, unit, 2);
      break;
    case Id3Text::kUtf8:
      body += frame.text;
      break;
  }
  return body;
}

// Lengths are little-endian even inside FLAC, whose own block fields are big-endian. No framing
// bit is added here, because only Ogg Vorbis wants one.
std::string VorbisComments(const std::string& vendor, const std::vector<std::string>& comments) {
  std::string out;
  PutLittleEndian(&out, vendor.size(), 4);
  out += vendor;
  PutLittleEndian(&out, comments.size(), 4);
  for (const std::string& comment : comments) {
    PutLittleEndian(&out, comment.size(), 4);
    out += comment;
  }
  return out;
}

// This CRC shifts the highest bit first, starts at 0 and has no final inversion, so the usual zlib
// CRC-32 gives other values and can't replace it.
uint32_t OggCrc(const std::string& page) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  uint32_t crc = 0;
  for (const char c : page)
    crc = (crc << 8) ^ table[((crc >> 24) ^ static_cast<unsigned char>(c)) & 0xFF];
  return crc;
}

// One Ogg page holding `packets` whole; `flags` 2 begins the stream, 4 ends it.
std::string OggPage(const std::vector<std::string>& packets, uint64_t granule, uint32_t sequence,
                    uint8_t flags) {
  std::string lacing;
  std::string body;
  for (const std::string& packet : packets) {
    std::size_t left = packet.size();
    // A segment below 255 ends a packet, so a final one is written even when nothing is left: 300
    // bytes lace as 255, 45 and 255 bytes as 255, 0.
    while (left >= 255) {
      lacing.push_back(static_cast<char>(255));
      left -= 255;
    }
    lacing.push_back(static_cast<char>(left));
    body += packet;
  }
  std::string page = "OggS";
  page.push_back(0);
  page.push_back(static_cast<char>(flags));
  PutLittleEndian(&page, granule, 8);
  PutLittleEndian(&page, 0x56454C4D, 4);  // the stream's serial number
  PutLittleEndian(&page, sequence, 4);
  const std::size_t crc_at = page.size();
  // The checksum covers the whole page with its own field at zero, so the field is filled in only
  // after the body has been added.
  PutLittleEndian(&page, 0, 4);
  // The segment count is a single byte, so the packets of one page may need at most 255 lacing
  // values together.
  page.push_back(static_cast<char>(lacing.size()));
  page += lacing;
  page += body;
  const uint32_t crc = OggCrc(page);
  for (int i = 0; i < 4; ++i) page[crc_at + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
  return page;
}

}  // namespace

std::string Id3v2Tag(int version, const std::vector<Id3Frame>& frames, uint32_t claimed_size) {
  std::string body;
  for (const Id3Frame& frame : frames) {
    const std::string content = FrameBody(frame);
    const uint32_t size = claimed_size != 0 ? claimed_size : static_cast<uint32_t>(content.size());
    body += frame.id;
    // Version 4 stores frame sizes sync-safe and version 3 as plain integers. A claimed size is
    // written plain in both, so its bits reach the reader unchanged, while the content keeps its
    // real length.
    if (version >= 4 && claimed_size == 0) {
      PutSyncSafe(&body, size);
    } else {
      PutBigEndian(&body, size, 4);
    }
    body += std::string(2, '\0');
    body += content;
  }
  body += std::string(16, '\0');  // padding
  std::string tag = "ID3";
  tag.push_back(static_cast<char>(version));
  tag.push_back(0);
  tag.push_back(0);
  // The tag's size is the true one even with a claimed frame size; it counts the padding but not
  // this ten-byte header.
  PutSyncSafe(&tag, static_cast<uint32_t>(body.size()));
  return tag + body;
}

std::string Id3v1Tag(const std::string& title, const std::string& artist) {
  const auto field = [](const std::string& text) {
    // Conversion comes before the cut, so the 30 bytes are whole Latin-1 characters and no UTF-8
    // sequence is split.
    std::string out = Latin1(text).substr(0, 30);
    out.resize(30, '\0');
    return out;
  };
  std::string tag =
      "TAG" + field(title) + field(artist) + field("") + "2026" + std::string(30, '\0');
  tag.push_back(static_cast<char>(255));  // no genre
  return tag;
}

std::string MpegFrames(int frames) {
  std::string frame("\xFF\xFB\x90\xC4", 4);
  // 144 * 128000 / 44100 is 417.96, and a frame without the padding byte rounds that down.
  frame.resize(417, '\0');
  std::string out;
  out.reserve(frame.size() * static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) out += frame;
  return out;
}

std::string FlacFile(uint32_t rate, uint64_t samples, const std::vector<std::string>& comments) {
  std::string info;
  PutBigEndian(&info, 4096, 2);  // smallest block
  PutBigEndian(&info, 4096, 2);  // largest block
  PutBigEndian(&info, 0, 3);     // smallest frame: unknown
  PutBigEndian(&info, 0, 3);     // largest frame: unknown
  // 20 bits of rate, 3 of channels - 1 (stereo), 5 of bits per sample - 1 (16), 36 of samples.
  const uint64_t packed = (uint64_t{rate} << 44) | (uint64_t{1} << 41) | (uint64_t{15} << 36) |
                          (samples & 0xFFFFFFFFFull);
  // The four fields fill exactly 64 bits: 44100 Hz, stereo, 16 bits begins 0A C4 42 F, and the
  // next hex digit holds the top four bits of the sample count.
  PutBigEndian(&info, packed, 8);
  info += std::string(16, '\0');  // MD5 of the audio: not known
  const std::string comment = VorbisComments("velmora test", comments);
  std::string out = "fLaC";
  out.push_back(0x00);  // STREAMINFO, more blocks follow
  PutBigEndian(&out, info.size(), 3);
  out += info;
  out.push_back(static_cast<char>(0x80 | 4));  // VORBIS_COMMENT, the last block
  PutBigEndian(&out, comment.size(), 3);
  out += comment;
  out += std::string("\xFF\xF8", 2) + std::string(64, '\0');  // where the frames would begin
  return out;
}

std::string OggVorbisFile(uint32_t rate, uint64_t samples,
                          const std::vector<std::string>& comments) {
  std::string id = "\x01vorbis";
  PutLittleEndian(&id, 0, 4);  // version
  id.push_back(2);             // channels
  PutLittleEndian(&id, rate, 4);
  PutLittleEndian(&id, 0, 4);       // largest bit rate
  PutLittleEndian(&id, 128000, 4);  // nominal bit rate
  PutLittleEndian(&id, 0, 4);       // smallest bit rate
  id.push_back(static_cast<char>(0xB8));
  id.push_back(1);
  // The closing byte is the framing bit that a Vorbis comment packet ends with.
  const std::string comment = "\x03vorbis" + VorbisComments("velmora test", comments) + "\x01";
  const std::string setup = std::string("\x05vorbis", 7) + std::string(8, '\0');
  // The identification packet has a page to itself, as Ogg Vorbis requires. The last page's
  // granule position carries the length: 88200 samples at 44100 Hz make 2 s.
  return OggPage({id}, 0, 0, 2) + OggPage({comment, setup}, 0, 1, 0) +
         OggPage({std::string(32, '\0')}, samples, 2, 4);
}

std::string OpusFile(uint64_t samples, const std::vector<std::string>& comments) {
  std::string head = "OpusHead";
  head.push_back(1);             // version
  head.push_back(2);             // channels
  // With no pre-skip, the last granule position is the playing length itself: 96000 makes 2 s.
  PutLittleEndian(&head, 0, 2);  // pre-skip
  PutLittleEndian(&head, 48000, 4);
  PutLittleEndian(&head, 0, 2);  // output gain
  head.push_back(0);             // channel mapping
  const std::string tags = "OpusTags" + VorbisComments("velmora test", comments);
  return OggPage({head}, 0, 0, 2) + OggPage({tags}, 0, 1, 0) +
         OggPage({std::string(32, '\0')}, samples, 2, 4);
}

}  // namespace velmora::testing
