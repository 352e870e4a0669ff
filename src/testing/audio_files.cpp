/*
 * Builds small audio files and tags in memory as byte strings, with placeholder bytes where the
 * sound would be. Each builder works from the inside out: the innermost body is finished first,
 * because the length written in front of it, or in its footer, has to be known by then. The Put
 * helpers append integers in the byte order each format wants, and the text helpers turn UTF-8
 * into the encoding a tag stores. Nothing changeable is shared between calls, so equal arguments
 * give equal bytes.
 */
#include "testing/audio_files.h"

#include <array>

namespace velmora::testing {
namespace {

// Appends the low `bytes` bytes of `value`, highest first; higher bits are dropped without notice,
// so the caller picks a width that fits. 417 in 3 bytes gives 00 01 A1.
void PutBigEndian(std::string* out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutLittleEndian(std::string* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Spreads the value over four bytes of 7 bits each, so that no byte of an ID3v2 size has its top
// bit set and none can look like the start of an MPEG frame. 257 is 2 * 128 + 1 and gives 00 00 02
// 01. Only the low 28 bits are kept, so sizes must stay below 2^28.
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
    // The lead byte tells how many continuation bytes follow, and its mask keeps the code point's
    // top bits. The tests run from the highest range down, since a lead byte of F0 or more would
    // pass the lower ones too.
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
    // Beyond U+FFFF a code point takes a surrogate pair: U+1F3B5 less 0x10000 is 0xF3B5, whose
    // upper bits give D83C and whose low ten bits give DFB5.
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
  // Works on UTF-16 units, so a character beyond U+FFFF, being two units, becomes two "?".
  for (const char16_t unit : Utf16(utf8))
    out.push_back(unit < 0x100 ? static_cast<char>(unit) : '?');
  return out;
}

// `text` in UTF-16, little-endian, with its byte order mark.
std::string Utf16Le(const std::string& utf8) {
  std::string out = "\xFF\xFE";
  for (const char16_t unit : Utf16(utf8)) PutLittleEndian(&out, unit, 2);
  return out;
}

// The comment block that FLAC, Ogg Vorbis and Opus share: lengths are in bytes, little-endian, and
// no text has a terminator. The closing framing byte that only Ogg Vorbis wants is left to
// OggVorbisFile.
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

// Ogg's own CRC-32: highest bit first, starting from 0 and with no final inversion, so a
// zlib-style CRC-32 gives other values. The page must be passed with its checksum field still
// zero. The table is built once, on the first call.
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
    // A packet's length is written as a run of 255s and one smaller value that ends it: 300 bytes
    // give 255, 45. The loop takes exactly 255 as well, so such a packet gives 255, 0; without
    // that 0 it would seem to go on in the next page. An empty packet gives a single 0.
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
  // The checksum covers the whole page, its own field included as zero, so its place is remembered
  // here, zeros are put in, and the real value is written over them once the body is in place.
  const std::size_t crc_at = page.size();
  PutLittleEndian(&page, 0, 4);
  // The count is one byte, so all packets of a page together may need at most 255 lacing values, a
  // little under 64 KiB of data.
  page.push_back(static_cast<char>(lacing.size()));
  page += lacing;
  page += body;
  const uint32_t crc = OggCrc(page);
  for (int i = 0; i < 4; ++i) page[crc_at + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
  return page;
}

}  // namespace

// The encoding byte is the enumerator's own number, so the values of Id3Text are part of the
// stored format. The text gets no terminator; its end is the end of the frame.
std::string Id3TextBody(const std::string& text, Id3Text encoding) {
  std::string body(1, static_cast<char>(encoding));
  switch (encoding) {
    case Id3Text::kLatin1:
      body += Latin1(text);
      break;
    case Id3Text::kUtf16:
      body += Utf16Le(text);
      break;
    case Id3Text::kUtf8:
      body += text;
      break;
  }
  return body;
}

// Up to version 2 a frame has a three-letter id, a 3-byte size and no flags, so `format_flags` is
// ignored there; later versions take a four-letter id. `plain_size` makes a version 4 frame carry
// an ordinary big-endian size in place of a sync-safe one. The two differ from 128 bytes up: 200
// is 00 00 01 48 sync-safe and 00 00 00 C8 plain.
std::string Id3v2Frame(int version, const std::string& id, const std::string& body,
                       uint8_t format_flags, bool plain_size) {
  std::string frame = id;
  if (version <= 2) {
    PutBigEndian(&frame, body.size(), 3);
    return frame + body;
  }
  if (version >= 4 && !plain_size) {
    PutSyncSafe(&frame, static_cast<uint32_t>(body.size()));
  } else {
    PutBigEndian(&frame, body.size(), 4);
  }
  frame.push_back(0);
  frame.push_back(static_cast<char>(format_flags));
  return frame + body;
}

// The size counts what follows the ten-byte header, not the header itself.
std::string Id3v2TagAround(int version, uint8_t flags, const std::string& body) {
  std::string tag = "ID3";
  tag.push_back(static_cast<char>(version));
  tag.push_back(0);
  tag.push_back(static_cast<char>(flags));
  PutSyncSafe(&tag, static_cast<uint32_t>(body.size()));
  return tag + body;
}

// A `claimed_size` other than 0 is written in every frame in place of the true size, as a plain
// big-endian number even in version 4, while the content keeps its real length; the tag's own size
// stays true. Frames get the ten-byte header of versions 3 and 4, so ids need four letters.
std::string Id3v2Tag(int version, const std::vector<Id3Frame>& frames, uint32_t claimed_size) {
  std::string body;
  for (const Id3Frame& frame : frames) {
    const std::string content = Id3TextBody(frame.text, frame.encoding);
    const uint32_t size = claimed_size != 0 ? claimed_size : static_cast<uint32_t>(content.size());
    body += frame.id;
    if (version >= 4 && claimed_size == 0) {
      PutSyncSafe(&body, size);
    } else {
      PutBigEndian(&body, size, 4);
    }
    body += std::string(2, '\0');
    body += content;
  }
  body += std::string(16, '\0');  // padding
  return Id3v2TagAround(version, 0, body);
}

// Always 128 bytes: 3 + 3 * 30 + 4 + 30 + 1, the album being left blank. Readers look for the tag
// at exactly that distance from the end of the file, so it has to come last.
std::string Id3v1Tag(const std::string& title, const std::string& artist, int track) {
  const auto field = [](const std::string& text) {
    // Cut after the conversion to Latin-1, where one byte is one character, so the cut cannot
    // split a character.
    std::string out = Latin1(text).substr(0, 30);
    out.resize(30, '\0');
    return out;
  };
  std::string comment(30, '\0');
  comment[29] = static_cast<char>(track);  // after a NUL: ID3v1.1's track number
  std::string tag = "TAG" + field(title) + field(artist) + field("") + "2026" + comment;
  tag.push_back(static_cast<char>(255));  // no genre
  return tag;
}

// Items come first and the footer last. The key ends with a NUL, whereas the value is bounded only
// by its length.
std::string ApeTag(const std::vector<std::pair<std::string, std::string>>& items) {
  std::string body;
  for (const auto& [key, value] : items) {
    PutLittleEndian(&body, value.size(), 4);
    PutLittleEndian(&body, 0, 4);  // a text item
    body += key;
    body.push_back('\0');
    body += value;
  }
  std::string footer = "APETAGEX";
  PutLittleEndian(&footer, 2000, 4);
  // The size covers the items and this 32-byte footer. One item "Title" = "abc" takes 4 + 4 + 6 +
  // 3 = 17 bytes, so 49 is written.
  PutLittleEndian(&footer, body.size() + 32, 4);
  PutLittleEndian(&footer, items.size(), 4);
  PutLittleEndian(&footer, 0, 4);  // a footer, no header
  footer += std::string(8, '\0');
  return body + footer;
}

// `frames` must not be negative, as it is converted to an unsigned size for the reservation.
std::string MpegFrames(int frames) {
  std::string frame("\xFF\xFB\x90\xC4", 4);
  // The length must agree with the one a reader works out from the four header bytes, because that
  // is how it finds the next frame; change both together.
  frame.resize(417, '\0');
  std::string out;
  out.reserve(frame.size() * static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) out += frame;
  return out;
}

std::string FlacFile(uint32_t rate, uint64_t samples, const std::vector<std::string>& comments,
                     std::size_t picture_bytes) {
  std::string info;
  PutBigEndian(&info, 4096, 2);  // smallest block
  PutBigEndian(&info, 4096, 2);  // largest block
  PutBigEndian(&info, 0, 3);     // smallest frame: unknown
  PutBigEndian(&info, 0, 3);     // largest frame: unknown
  // 20 bits of rate, 3 of channels - 1 (stereo), 5 of bits per sample - 1 (16), 36 of samples.
  const uint64_t packed = (uint64_t{rate} << 44) | (uint64_t{1} << 41) | (uint64_t{15} << 36) |
                          (samples & 0xFFFFFFFFFull);
  // For 44100 Hz the first four bytes are 0A C4 42 F0 when the sample count is small. The rate
  // must fit 20 bits, and the mask above keeps a large count from running into the bits-per-sample
  // field.
  PutBigEndian(&info, packed, 8);
  info += std::string(16, '\0');  // MD5 of the audio: not known
  const std::string comment = VorbisComments("velmora test", comments);
  std::string out = "fLaC";
  out.push_back(0x00);  // STREAMINFO, more blocks follow
  PutBigEndian(&out, info.size(), 3);
  out += info;
  // The picture stands before the comments, so a reader must step over it to reach them. The
  // fields around the image take 42 bytes and the block length has 24 bits, so `picture_bytes` +
  // 42 must stay below 2^24.
  if (picture_bytes > 0) {
    std::string picture;
    PutBigEndian(&picture, 3, 4);  // the front cover
    const std::string mime = "image/jpeg";
    PutBigEndian(&picture, mime.size(), 4);
    picture += mime;
    PutBigEndian(&picture, 0, 4);  // no description
    for (const uint32_t value : {600u, 600u, 24u, 0u}) PutBigEndian(&picture, value, 4);
    PutBigEndian(&picture, picture_bytes, 4);
    picture += std::string(picture_bytes, '\x5A');
    out.push_back(6);  // PICTURE
    PutBigEndian(&out, picture.size(), 3);
    out += picture;
  }
  out.push_back(static_cast<char>(0x80 | 4));  // VORBIS_COMMENT, the last block
  PutBigEndian(&out, comment.size(), 3);
  out += comment;
  out += std::string("\xFF\xF8", 2) + std::string(64, '\0');  // where the frames would begin
  return out;
}

// Three pages, numbered 0 to 2: the identification header alone, as Ogg Vorbis requires, then the
// comment and setup headers, then a dummy audio packet. The last page's granule position is
// `samples`, so the length in seconds is `samples` / `rate`.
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
  // The framing bit that ends a Vorbis header; the comment header below gets the same byte.
  id.push_back(1);
  const std::string comment = "\x03vorbis" + VorbisComments("velmora test", comments) + "\x01";
  const std::string setup = std::string("\x05vorbis", 7) + std::string(8, '\0');
  return OggPage({id}, 0, 0, 2) + OggPage({comment, setup}, 0, 1, 0) +
         OggPage({std::string(32, '\0')}, samples, 2, 4);
}

// Opus counts granules at 48 kHz whatever the input rate was, and the pre-skip is 0, so 96000
// samples last exactly two seconds.
std::string OpusFile(uint64_t samples, const std::vector<std::string>& comments) {
  std::string head = "OpusHead";
  head.push_back(1);             // version
  head.push_back(2);             // channels
  PutLittleEndian(&head, 0, 2);  // pre-skip
  PutLittleEndian(&head, 48000, 4);
  PutLittleEndian(&head, 0, 2);  // output gain
  head.push_back(0);             // channel mapping
  const std::string tags = "OpusTags" + VorbisComments("velmora test", comments);
  return OggPage({head}, 0, 0, 2) + OggPage({tags}, 0, 1, 0) +
         OggPage({std::string(32, '\0')}, samples, 2, 4);
}

// The size includes the 8 bytes of size and type, so an empty box says 8. `type` must be four
// bytes long, or every box after it is read from the wrong place.
std::string Mp4Box(const std::string& type, const std::string& body) {
  std::string box;
  PutBigEndian(&box, 8 + body.size(), 4);
  return box + type + body;
}

std::string Mp4Data(uint32_t type, const std::string& value) {
  std::string body;
  PutBigEndian(&body, type, 4);
  PutBigEndian(&body, 0, 4);  // no locale
  return Mp4Box("data", body + value);
}

// Type 1 marks the value as UTF-8 text, so `text` is stored as it comes.
std::string Mp4TextItem(const std::string& name, const std::string& text) {
  return Mp4Box(name, Mp4Data(1, text));
}

// A track item has two more bytes at its end than other number pairs: 3 of 12 is 00 00 00 03 00 0C
// 00 00 under "trkn" and lacks the last two zeros under another name.
std::string Mp4NumbersItem(const std::string& name, uint16_t number, uint16_t total) {
  std::string value;
  PutBigEndian(&value, 0, 2);
  PutBigEndian(&value, number, 2);
  PutBigEndian(&value, total, 2);
  if (name == "trkn") PutBigEndian(&value, 0, 2);
  return Mp4Box(name, Mp4Data(0, value));
}

// The length in seconds is `duration` / `timescale`; `timescale` is meant to be above 0. `items`
// are finished boxes, as Mp4TextItem and Mp4NumbersItem return them.
std::string Mp4File(uint32_t timescale, uint32_t duration, const std::vector<std::string>& items) {
  std::string mdhd(12, '\0');  // version, flags, the times made and changed
  PutBigEndian(&mdhd, timescale, 4);
  PutBigEndian(&mdhd, duration, 4);
  mdhd += std::string(4, '\0');  // language, quality
  const auto handler = [](const std::string& type) {
    return Mp4Box("hdlr", std::string(8, '\0') + type + std::string(13, '\0'));
  };
  const std::string trak = Mp4Box("trak", Mp4Box("mdia", Mp4Box("mdhd", mdhd) + handler("soun")));
  std::string list;
  for (const std::string& item : items) list += item;
  // This box has four bytes of version and flags ahead of its children, unlike the plain
  // containers around it, and its "mdir" handler marks the list as iTunes-style metadata.
  const std::string meta =
      Mp4Box("meta", std::string(4, '\0') + handler("mdir") + Mp4Box("ilst", list));
  // The explicit length of 20 keeps the text beyond the embedded NULs, where a plain literal would
  // end.
  return Mp4Box("ftyp", std::string("M4A \0\0\0\0M4A mp42isom", 20)) +
         Mp4Box("moov", trak + Mp4Box("udta", meta));
}

namespace {

// The GUIDs of the ASF objects, as they are stored.
const std::string kAsfHeader("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C",
                             16);
// The length of 16 is needed in each of these, since the bytes contain zeros.
const std::string kAsfFileProperties(
    "\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);
const std::string kAsfStreamProperties(
    "\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65", 16);
// Differs from kAsfHeader in the first byte alone.
const std::string kAsfContentDescription(
    "\x33\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
const std::string kAsfExtendedContentDescription(
    "\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50", 16);

// The size counts the 16-byte GUID and the 8 bytes of the size itself, hence 24.
std::string AsfObject(const std::string& guid, const std::string& data) {
  std::string object = guid;
  PutLittleEndian(&object, 24 + data.size(), 8);
  return object + data;
}

// `text` as ASF stores it: UTF-16, little-endian, ending with a NUL.
std::string AsfText(const std::string& text) {
  // No byte order mark here, unlike Utf16Le. The terminator is part of the text, so lengths taken
  // from the result include its two bytes.
  std::string out;
  for (const char16_t unit : Utf16(text)) PutLittleEndian(&out, unit, 2);
  return out + std::string(2, '\0');
}

}  // namespace

// Makes only the header object, with four objects inside and no audio data after it. Text lengths
// are in bytes and have 16 bits, so each text must stay below 64 KiB.
std::string AsfFile(uint64_t milliseconds, const std::string& title, const std::string& artist,
                    const std::vector<AsfAttribute>& attributes) {
  std::string file_properties(40, '\0');                       // file id, size, date, packets
  // ASF counts time in units of 100 ns, 10000 to the millisecond. Real files include the preroll
  // in this duration; with a preroll of 0 there is nothing to subtract.
  PutLittleEndian(&file_properties, milliseconds * 10000, 8);  // the play duration
  PutLittleEndian(&file_properties, 0, 8);                     // send duration
  PutLittleEndian(&file_properties, 0, 8);                     // preroll
  file_properties += std::string(16, '\0');                    // flags, packet sizes, bit rate
  std::string stream_properties(54, '\0');
  for (const uint32_t value : {0x161u, 2u}) PutLittleEndian(&stream_properties, value, 2);
  PutLittleEndian(&stream_properties, 44100, 4);
  PutLittleEndian(&stream_properties, 16000, 4);
  for (const uint32_t value : {4u, 16u}) PutLittleEndian(&stream_properties, value, 2);
  const std::string title_text = AsfText(title);
  const std::string artist_text = AsfText(artist);
  std::string description;
  for (const std::size_t size :
       {title_text.size(), artist_text.size(), std::size_t{0}, std::size_t{0}, std::size_t{0}}) {
    PutLittleEndian(&description, size, 2);
  }
  description += title_text + artist_text;
  std::string extended;
  PutLittleEndian(&extended, attributes.size(), 2);
  for (const AsfAttribute& attribute : attributes) {
    const std::string name = AsfText(attribute.name);
    PutLittleEndian(&extended, name.size(), 2);
    extended += name;
    std::string value;
    if (attribute.is_number) {
      PutLittleEndian(&value, attribute.number, 4);
    } else {
      value = AsfText(attribute.text);
    }
    PutLittleEndian(&extended, attribute.is_number ? 3 : 0, 2);  // a DWORD, or a text
    PutLittleEndian(&extended, value.size(), 2);
    extended += value;
  }
  const std::string objects = AsfObject(kAsfFileProperties, file_properties) +
                              AsfObject(kAsfStreamProperties, stream_properties) +
                              AsfObject(kAsfContentDescription, description) +
                              AsfObject(kAsfExtendedContentDescription, extended);
  std::string header = kAsfHeader;
  // 30 is the GUID, this size, the object count and the two reserved bytes: 16 + 8 + 4 + 2. The
  // count written next must be changed along with the objects joined above.
  PutLittleEndian(&header, 30 + objects.size(), 8);
  PutLittleEndian(&header, 4, 4);  // objects
  header += "\x01\x02";
  return header + objects;
}

}  // namespace velmora::testing
