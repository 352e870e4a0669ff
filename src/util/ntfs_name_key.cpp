#include "util/ntfs_name_key.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <numeric>
#include <optional>
#include <utility>

#include "util/text.h"

// The key is the name's code units after NtfsUpcase, each written in the UTF-8 form of its
// value (1 to 3 bytes; a surrogate in the same 3-byte form as any other unit; U+0000 as
// "\0\1"), then "\0\0", then the name's own bytes:
// - The UTF-8 form keeps the order of the values byte by byte, and no unit's form begins
//   another's, so up to "\0\0" the keys compare as the upcased units do. Every unit's form
//   is above "\0\0", so a name whose upcased units begin another's comes first.
// - Two names equal after upcase then compare by their own bytes, which is the order of their
//   code units: they hold the same units up to the first pair that differs, both letters of
//   the Basic Multilingual Plane (surrogates and the units of invalid bytes upcase only to
//   themselves, and no letter upcases to a surrogate), and the UTF-8 of such letters compares
//   as their code units do.

namespace velmora {
namespace {

struct UpcaseRange {
  char16_t first;
  char16_t last;
  char16_t stride;
  int delta;
};

constexpr UpcaseRange kUpcaseRanges[] = {
#include "util/ntfs_upcase_table.inc"
};

constexpr char16_t kEscapedByteBase = 0xDC00;

// Writes the form of `unit` at `out` and returns the end of it: 1 to 3 bytes.
char* PutUnit(char16_t unit, char* out) {
  if (unit == 0) {
    *out++ = '\0';
    *out++ = '\1';
  } else if (unit < 0x80) {
    *out++ = static_cast<char>(unit);
  } else if (unit < 0x800) {
    *out++ = static_cast<char>(0xC0 | (unit >> 6));
    *out++ = static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    *out++ = static_cast<char>(0xE0 | (unit >> 12));
    *out++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (unit & 0x3F));
  }
  return out;
}

// The code point of the valid UTF-8 sequence `s` of 2 to 4 bytes.
char32_t DecodeSequence(std::string_view s) {
  const auto b = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(s[i]));
  };
  switch (s.size()) {
    case 2:
      return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3:
      return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    default:
      return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
  }
}

// True when every byte of `text` is ASCII other than NUL: its upcased units are its bytes in
// capitals, each its own form in the key.
bool IsPlainAscii(std::string_view text) {
  bool other = false;
  for (const char c : text) other |= static_cast<unsigned char>(c) - 1u >= 0x7Fu;
  return !other;
}

// Appends the forms of the code units of `name_utf8` after NtfsUpcase. No unit's form is
// longer than 3 bytes for each byte of the name that it comes from (a surrogate pair: 6 for 4).
void AppendUpcasedUnits(std::string_view name_utf8, std::string* key) {
  const std::size_t start = key->size();
  key->resize(start + 3 * name_utf8.size());
  char* out = key->data() + start;
  std::size_t at = 0;
  while (at < name_utf8.size()) {
    const char c = name_utf8[at];
    if (static_cast<unsigned char>(c) < 0x80) {
      out = PutUnit(static_cast<char16_t>(AsciiUpper(c)), out);
      ++at;
      continue;
    }
    const std::size_t n = Utf8SequenceLength(name_utf8.substr(at));
    if (n == 0) {
      out = PutUnit(static_cast<char16_t>(kEscapedByteBase + static_cast<unsigned char>(c)), out);
    } else if (const char32_t code_point = DecodeSequence(name_utf8.substr(at, n));
               code_point < 0x10000) {
      out = PutUnit(NtfsUpcase(static_cast<char16_t>(code_point)), out);
    } else {  // a surrogate pair, which the upcase table leaves as it is
      out = PutUnit(static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10)), out);
      out = PutUnit(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)), out);
    }
    at += n == 0 ? 1 : n;
  }
  key->resize(static_cast<std::size_t>(out - key->data()));
}

// Sorts `order`, positions into `heads`, by their heads, keeping the order of equal heads: a
// radix sort, one pass for each byte, the lowest first, but none for a byte that all heads
// share. Only the positions move.
void SortByHead(const std::vector<std::uint64_t>& heads, std::vector<std::uint32_t>* order) {
  std::vector<std::uint32_t> sorted(order->size());
  std::array<std::array<std::size_t, 256>, 8> counts{};
  for (const std::uint64_t head : heads) {
    for (int byte = 0; byte < 8; ++byte) ++counts[byte][(head >> (8 * byte)) & 0xFF];
  }
  for (int byte = 0; byte < 8; ++byte) {
    std::array<std::size_t, 256>& count = counts[byte];
    if (std::find(count.begin(), count.end(), order->size()) != count.end()) continue;
    std::size_t next = 0;
    for (std::size_t& c : count) next += std::exchange(c, next);
    for (const std::uint32_t p : *order) sorted[count[(heads[p] >> (8 * byte)) & 0xFF]++] = p;
    order->swap(sorted);
  }
}

// The 8 bytes at `p` in capitals as one big-endian number, when all of them are ASCII other
// than NUL (then they are the first 8 bytes of the key); nullopt otherwise. All 8 at once: a
// byte below 0x80 is a small letter when adding 0x1F takes it to 0x80 or above (it is 'a' or
// above) and adding 0x05 does not ('z' or below); its capital has bit 0x20 cleared.
std::optional<std::uint64_t> AsciiHead(const char* p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  std::uint64_t bytes;
  std::memcpy(&bytes, p, 8);
  const std::uint64_t nul = (bytes - kOnes) & ~bytes;  // the high bit of a NUL byte is set
  if (((bytes | nul) & kHighs) != 0) return std::nullopt;
  const std::uint64_t small = (bytes + 0x1F * kOnes) & ~(bytes + 0x05 * kOnes) & kHighs;
  bytes ^= small >> 2;
  return std::endian::native == std::endian::little ? __builtin_bswap64(bytes) : bytes;
}

// The first 8 bytes of the key of `name`, big-endian, zeros past its end; `scratch` holds the
// whole key when it was made. A name whose first 8 bytes are plain ASCII begins its key with
// them in capitals, which spares making the rest.
std::uint64_t KeyHead(std::string_view name, std::string* scratch) {
  if (name.size() >= 8) {
    if (const std::optional<std::uint64_t> head = AsciiHead(name.data())) return *head;
  }
  scratch->clear();
  AppendNtfsNameKey(name, scratch);
  std::uint64_t head = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    head = head << 8 | (i < scratch->size() ? static_cast<unsigned char>((*scratch)[i]) : 0u);
  }
  return head;
}

// Sorts `run`, the positions of names of one head in their own order, by the rest of their
// keys; equal keys keep that order. `name_at(i)` is name i.
template <typename NameAt>
void SortRunByKeys(const NameAt& name_at, std::span<std::uint32_t> run) {
  std::string keys;  // the run's keys, one after the other: member j's from starts[j]
  std::vector<std::size_t> starts(1, 0);
  for (const std::uint32_t p : run) {
    AppendNtfsNameKey(name_at(p), &keys);
    starts.push_back(keys.size());
  }
  const auto key = [&](std::size_t j) {
    return std::string_view(keys).substr(starts[j], starts[j + 1] - starts[j]);
  };
  std::vector<std::size_t> members(run.size());
  std::iota(members.begin(), members.end(), 0);
  std::stable_sort(members.begin(), members.end(),
                   [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
  std::vector<std::uint32_t> positions(run.size());
  for (std::size_t j = 0; j < run.size(); ++j) positions[j] = run[members[j]];
  std::copy(positions.begin(), positions.end(), run.begin());
}

// Below this many names a comparison sort is cheaper than the radix sort's passes.
constexpr std::size_t kRadixFrom = 256;

// The order of the `count` names `name_at(0)` to `name_at(count - 1)`.
template <typename NameAt>
std::vector<std::uint32_t> Order(std::size_t count, const NameAt& name_at) {
  std::vector<std::uint64_t> heads(count);
  std::string scratch;
  for (std::size_t i = 0; i < count; ++i) heads[i] = KeyHead(name_at(i), &scratch);
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  if (count < kRadixFrom) {
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return heads[a] != heads[b] ? heads[a] < heads[b] : a < b;
    });
  } else {
    SortByHead(heads, &order);
  }
  // Only names of one head need the rest of their keys.
  for (auto run = order.begin(); run != order.end();) {
    const std::uint64_t head = heads[*run];
    const auto end =
        std::find_if(run + 1, order.end(), [&](std::uint32_t p) { return heads[p] != head; });
    if (end - run > 1) SortRunByKeys(name_at, std::span<std::uint32_t>(run, end));
    run = end;
  }
  return order;
}

}  // namespace

char16_t NtfsUpcase(char16_t unit) {
  const auto after = std::upper_bound(std::begin(kUpcaseRanges), std::end(kUpcaseRanges), unit,
                                      [](char16_t u, const UpcaseRange& r) { return u < r.first; });
  if (after == std::begin(kUpcaseRanges)) return unit;
  const UpcaseRange& range = *std::prev(after);
  if (unit > range.last || (unit - range.first) % range.stride != 0) return unit;
  return static_cast<char16_t>(unit + range.delta);
}

void AppendNtfsNameKey(std::string_view name_utf8, std::string* key) {
  key->reserve(key->size() + 2 * name_utf8.size() + 2);
  if (IsPlainAscii(name_utf8)) {  // most names: a copy in capitals, nothing to decode
    const std::size_t start = key->size();
    key->append(name_utf8);
    std::transform(key->begin() + static_cast<std::ptrdiff_t>(start), key->end(),
                   key->begin() + static_cast<std::ptrdiff_t>(start),
                   [](char c) { return AsciiUpper(c); });
  } else {
    AppendUpcasedUnits(name_utf8, key);
  }
  key->append("\0\0", 2);
  key->append(name_utf8);
}

std::string NtfsNameKey(std::string_view name_utf8) {
  std::string key;
  AppendNtfsNameKey(name_utf8, &key);
  return key;
}

std::vector<std::uint32_t> NtfsOrder(std::span<const std::string_view> names) {
  return Order(names.size(), [&](std::size_t i) { return names[i]; });
}

std::vector<std::uint32_t> NtfsOrder(std::string_view packed, std::span<const std::size_t> ends) {
  return Order(ends.size(), [&](std::size_t i) {
    const std::size_t begin = i == 0 ? 0 : ends[i - 1];
    return packed.substr(begin, ends[i] - begin);
  });
}

}  // namespace velmora
