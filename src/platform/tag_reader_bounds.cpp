#include "platform/tag_reader_bounds.h"

#include <algorithm>
#include <array>

#include "platform/tag_reader.h"

namespace velmora::tag_bounds {
namespace {

using Bounds = TagReadBounds;

uint32_t Byte(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

uint32_t BigEndian(std::string_view bytes, std::size_t at, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | Byte(bytes, at + i);
  return value;
}

uint32_t LittleEndian(std::string_view bytes, std::size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | Byte(bytes, at + i);
  return value;
}

// Four bytes as ID3v2.4 writes sizes, 7 bits each; as a plain number when a byte has its high
// bit set (some programs write it so), as the tag library reads them.
uint32_t SyncSafe(std::string_view bytes, std::size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if ((Byte(bytes, at + i) & 0x80) != 0) return BigEndian(bytes, at, 4);
    value = (value << 7) | Byte(bytes, at + i);
  }
  return value;
}

bool IsFrameIdChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsFrameId(std::string_view id, std::size_t length) {
  return id.size() >= length &&
         std::all_of(id.begin(), id.begin() + static_cast<long>(length), IsFrameIdChar);
}

// The ID3v2 data the tag library parses when a tag of version 2.3 or older says that it is
// unsynchronised: every 0x00 that follows a 0xFF dropped.
std::string Resynchronised(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    out.push_back(raw[i]);
    if (raw[i] == '\xFF' && i + 1 < raw.size() && raw[i + 1] == '\0') ++i;
  }
  return out;
}

// The reverse: data that gives `data` again once resynchronised.
std::string Unsynchronised(std::string_view data) {
  std::string out;
  out.reserve(data.size() + 16);
  for (const char c : data) {
    out.push_back(c);
    if (c == '\xFF') out.push_back('\0');
  }
  return out;
}

// The bytes of the tag data from `begin` of `size` bytes: read in windows as the walk needs
// them, or all at hand.
class TagBytes {
 public:
  TagBytes(const ReadBytes& read, uint64_t begin, std::size_t size)
      : read_(&read), begin_(begin), size_(size) {}
  explicit TagBytes(std::string data) : size_(data.size()), window_(std::move(data)) {}

  std::size_t size() const { return size_; }
  /// The bytes at [at, at + count), fewer at the end of the data; false when a read fails.
  bool At(std::size_t at, std::size_t count, std::string_view* out) {
    if (at >= size_) {
      *out = {};
      return true;
    }
    count = std::min(count, size_ - at);
    if (read_ != nullptr && (at < window_at_ || at + count > window_at_ + window_.size())) {
      window_at_ = at;
      const std::size_t want = std::min(std::max(count, kWindow), size_ - at);
      if (!(*read_)(begin_ + at, want, &window_)) return false;
      // The file ends inside the tag: the tag library is given what there is, and so the
      // tag ends there.
      if (window_.size() < want) size_ = at + window_.size();
      count = std::min(count, window_.size());
    }
    *out = std::string_view(window_).substr(at - window_at_, count);
    return true;
  }

 private:
  static constexpr std::size_t kWindow = 64 * 1024;
  const ReadBytes* read_ = nullptr;
  uint64_t begin_ = 0;
  std::size_t size_ = 0;
  std::size_t window_at_ = 0;
  std::string window_;
};

// The frames of ID3v2 tags that are read: their ids in version 2.3 and later, and in 2.2
// (which iTunes also writes into 2.3 tags, ending the id with a NUL).
struct WantedFrame {
  std::string_view id;
  std::string_view old_id;
};
constexpr std::array<WantedFrame, 4> kWantedFrames = {{
    {"TIT2", "TT2"},
    {"TPE1", "TP1"},
    {"TPOS", "TPA"},
    {"TRCK", "TRK"},
}};

// One ID3v2 frame header as the tag library reads it.
struct FrameHead {
  std::string_view id;     // 3 or 4 characters
  uint32_t size = 0;       // of the frame's data
  bool packed = false;     // compressed or encrypted: never read
  bool length_of = false;  // a data length indicator precedes the data
};

class Id3v2Walk {
 public:
  Id3v2Walk(int version, TagBytes& bytes) : version_(version), bytes_(bytes) {}

  // The frames that are read, in the order found; false when a read fails.
  bool Sieve(std::size_t begin, std::size_t end, std::string* kept) {
    const std::size_t head = version_ <= 2 ? 6 : 10;
    std::array<bool, kWantedFrames.size()> found{};
    for (std::size_t at = begin; end >= head && at < end - head;) {
      std::string_view bytes;
      if (!bytes_.At(at, head, &bytes)) return false;
      if (bytes.size() < head || bytes[0] == '\0') break;  // padding
      FrameHead frame;
      if (!Read(at, bytes, &frame)) return false;
      if (!IsFrame(frame, bytes_.size() - at)) break;  // the tag library stops there too
      const std::size_t total = head + frame.size;
      if (const int wanted = Wanted(frame.id);
          wanted >= 0 && !found[wanted] && !frame.packed && frame.size <= Bounds::kFieldBytes) {
        found[wanted] = true;
        std::string_view whole;
        if (!bytes_.At(at, total, &whole)) return false;
        kept->append(whole);
      }
      at += total;
    }
    return true;
  }

 private:
  bool Read(std::size_t at, std::string_view bytes, FrameHead* frame) {
    if (version_ <= 2) {
      frame->id = bytes.substr(0, 3);
      frame->size = BigEndian(bytes, 3, 3);
      return true;
    }
    frame->id = bytes.substr(0, 4);
    if (version_ == 3) {
      if (frame->id[3] == '\0') frame->id = frame->id.substr(0, 3);  // a 2.2 frame, by iTunes
      frame->size = BigEndian(bytes, 4, 4);
      frame->packed = (Byte(bytes, 9) & 0xC0) != 0;
      return true;
    }
    frame->size = SyncSafe(bytes, 4);
    frame->packed = (Byte(bytes, 9) & 0x0C) != 0;
    frame->length_of = (Byte(bytes, 9) & 0x01) != 0;
    // iTunes writes plain sizes into 2.4 tags: the tag library takes the plain size when the
    // seven-bit one does not end at a frame id and the plain one does.
    if (frame->size > 127) {
      std::string_view next;
      if (!bytes_.At(at + 10 + frame->size, 4, &next)) return false;
      if (!IsFrameId(next, 4)) {
        const uint32_t plain = BigEndian(bytes, 4, 4);
        if (!bytes_.At(at + 10 + std::size_t{plain}, 4, &next)) return false;
        if (IsFrameId(next, 4)) frame->size = plain;
      }
    }
    return true;
  }

  bool IsFrame(const FrameHead& frame, std::size_t left) const {
    return IsFrameId(frame.id, frame.id.size()) && frame.size > (frame.length_of ? 4u : 0u) &&
           frame.size <= left;
  }

  int Wanted(std::string_view id) const {
    for (std::size_t i = 0; i < kWantedFrames.size(); ++i) {
      if (id == (id.size() == 3 ? kWantedFrames[i].old_id : kWantedFrames[i].id)) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  const int version_;
  TagBytes& bytes_;
};

// The keys of the APE items that are read, which the tag library compares in upper case.
constexpr std::array<std::string_view, 4> kWantedApeKeys = {"TITLE", "ARTIST", "DISC", "TRACK"};

// The place of the APE item key `key` (without its NUL) among the keys that are read; -1 for
// another key.
int WantedApeKey(std::string_view key) {
  for (std::size_t i = 0; i < kWantedApeKeys.size(); ++i) {
    const std::string_view wanted = kWantedApeKeys[i];
    if (key.size() == wanted.size() &&
        std::equal(key.begin(), key.end(), wanted.begin(), [](char a, char b) {
          return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
        })) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// A Vorbis comment at `at` of `block`: more comments than allowed, or (`whole` false: the
// comment may go on past the block) its count not within the block.
bool CommentTooLong(std::string_view block, std::size_t at, bool whole) {
  if (block.size() < at + 4) return !whole;
  const uint64_t count_at = uint64_t{at} + 4 + LittleEndian(block, at);
  if (count_at + 4 > block.size()) return !whole;
  const uint32_t count = LittleEndian(block, static_cast<std::size_t>(count_at));
  // A whole block whose count cannot fit is not parsed at all by the tag library.
  return count > Bounds::kListEntries && (!whole || count <= (block.size() - 8) / 4);
}

// The values of one MP4 item, as the tag library walks them: atoms of at least 12 bytes.
bool ItemValuesTooMany(std::string_view block) {
  std::size_t count = 0;
  for (uint64_t at = 0; at + 4 <= block.size();) {
    const uint32_t length = BigEndian(block, static_cast<std::size_t>(at), 4);
    if (length < 12) break;
    if (++count > Bounds::kListEntries) return true;
    at += length;
  }
  return false;
}

// The fields of a RIFF INFO list, as the tag library walks them.
bool InfoFieldsTooMany(std::string_view block) {
  std::size_t count = 0;
  for (uint64_t at = 4; at + 8 <= block.size();) {
    const uint32_t size = LittleEndian(block, static_cast<std::size_t>(at) + 4);
    if (size > block.size() - at - 8) break;
    if (++count > Bounds::kListEntries) return true;
    at += ((uint64_t{size} + 1) & ~uint64_t{1}) + 8;
  }
  return false;
}

}  // namespace

Announced AnnouncedBy(uint64_t offset, std::string_view block) {
  Announced next;
  if (block.size() == 10) {
    // An ID3v2 header: its size bytes of seven bits each, as the tag library requires.
    for (std::size_t i = 6; i < 10; ++i) {
      if ((Byte(block, i) & 0x80) != 0) return next;
    }
    const uint32_t size = SyncSafe(block, 6);
    if (size == 0) return next;
    next = {.kind = Announced::Kind::kId3v2Body,
            .offset = offset + 10,
            .size = size,
            .version = static_cast<int>(Byte(block, 3)),
            .flags = static_cast<uint8_t>(Byte(block, 5))};
  } else if (block.size() == 32 && block.starts_with("APETAGEX")) {
    // An APE footer: the items lie before it, the footer counted in the size.
    const uint32_t size = LittleEndian(block, 12);
    if (size <= 32 || size - 32 > offset) return next;
    next = {.kind = Announced::Kind::kApeItems,
            .offset = offset + 32 - size,
            .size = size - 32,
            .entries = LittleEndian(block, 16)};
  } else if (block.size() == 4 && (Byte(block, 0) & 0x7F) == 4) {
    next = {.kind = Announced::Kind::kFlacComment,
            .offset = offset + 4,
            .size = BigEndian(block, 1, 3)};
  }
  return next;
}

std::optional<std::string> SievedId3v2Body(const Announced& body, const ReadBytes& read) {
  // A tag of version 2.3 or older that is unsynchronised as a whole is resynchronised before
  // its frames are found; the frames of a later one are each resynchronised by themselves.
  const bool whole_unsynchronised = body.version <= 3 && (body.flags & 0x80) != 0;
  std::optional<TagBytes> bytes;
  if (whole_unsynchronised) {
    std::string raw;
    if (!read(body.offset, body.size, &raw)) return std::nullopt;
    bytes.emplace(Resynchronised(raw));
  } else {
    bytes.emplace(read, body.offset, body.size);
  }
  std::size_t begin = 0;
  std::size_t end = bytes->size();
  std::string kept;
  if ((body.flags & 0x40) != 0) {
    // The extended header, whose size the tag library reads as seven-bit bytes. Only its size
    // counts: the one given to the tag library is empty.
    std::string_view size;
    if (!bytes->At(0, 4, &size)) return std::nullopt;
    if (const uint32_t extended = size.size() == 4 ? SyncSafe(size, 0) : 0; extended <= end) {
      begin = extended;
      end -= extended;  // as the tag library counts
    }
    kept.assign("\0\0\0\x06\0\0", 6);
  }
  if ((body.flags & 0x10) != 0 && end >= 10) end -= 10;  // the footer
  if (!Id3v2Walk(body.version, *bytes).Sieve(begin, end, &kept)) return std::nullopt;
  kept.append(32, '\0');  // padding, past a footer the tag library might count off
  return whole_unsynchronised ? Unsynchronised(kept) : kept;
}

std::optional<std::string> SievedApeItems(const Announced& items, const ReadBytes& read) {
  std::string data;
  if (!read(items.offset, items.size, &data)) return std::nullopt;
  // As the tag library walks them: the value's size, the flags, the key up to a NUL, the value.
  std::string kept;
  std::array<bool, kWantedApeKeys.size()> found{};
  uint64_t at = 0;
  for (uint32_t i = 0; i < items.entries && data.size() >= 11 && at <= data.size() - 11; ++i) {
    const std::size_t key_end = data.find('\0', static_cast<std::size_t>(at) + 8);
    if (key_end == std::string::npos) break;
    const std::size_t key_length = key_end - static_cast<std::size_t>(at) - 8;
    const uint32_t value_length = LittleEndian(data, static_cast<std::size_t>(at));
    const std::string_view key =
        std::string_view(data).substr(static_cast<std::size_t>(at) + 8, key_length);
    const uint64_t next = at + key_length + value_length + 9;
    if (const int wanted = WantedApeKey(key); wanted >= 0 && !found[wanted] &&
                                              value_length <= Bounds::kFieldBytes &&
                                              next <= data.size()) {
      found[wanted] = true;
      kept.append(data, static_cast<std::size_t>(at), static_cast<std::size_t>(next - at));
    }
    at = next;
  }
  return kept;
}

bool AtomNesting::Admit(uint64_t offset, std::string_view block) {
  if (block.size() != 8) return true;
  const uint32_t size = BigEndian(block, 0, 4);
  const std::string_view type = block.substr(4);
  if (size < 8 ||
      !std::all_of(type.begin(), type.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    return true;
  }
  // The atoms that ended before this one are left; an atom that claims to reach past the one
  // holding it still lies inside it, as the tag library reads it.
  while (!open_.empty() && offset >= open_.back().end) open_.pop_back();
  if (!open_.empty() && open_.back().begin == offset) return true;
  open_.push_back({.begin = offset, .end = offset + size});
  return open_.size() <= Bounds::kAtomDepth;
}

bool ListTooLong(std::string_view block, const Announced& before) {
  if (before.kind == Announced::Kind::kFlacComment) return CommentTooLong(block, 0, true);
  if (block.starts_with("\x03vorbis")) return CommentTooLong(block, 7, false);
  if (block.starts_with("OpusTags")) return CommentTooLong(block, 8, false);
  if (block.size() >= 12 && (block.substr(4, 4) == "data" || block.substr(4, 4) == "mean")) {
    return ItemValuesTooMany(block);
  }
  if (block.starts_with("INFO")) return InfoFieldsTooMany(block);
  return false;
}

}  // namespace velmora::tag_bounds
