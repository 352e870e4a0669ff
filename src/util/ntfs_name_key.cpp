#include "util/ntfs_name_key.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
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

char AsciiUpcase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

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
      out = PutUnit(static_cast<char16_t>(AsciiUpcase(c)), out);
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

struct Keyed {
  std::uint64_t head;  // the key's first 8 bytes, big-endian, zeros past its end
  std::size_t position;
};

// Sorts `keyed` by head, keeping the order of equal heads: a radix sort, one pass for each
// byte, the lowest first, but none for a byte that all heads share.
void SortByHead(std::vector<Keyed>* keyed) {
  std::vector<Keyed> sorted(keyed->size());
  std::array<std::array<std::size_t, 256>, 8> counts{};
  for (const Keyed& k : *keyed) {
    for (int byte = 0; byte < 8; ++byte) ++counts[byte][(k.head >> (8 * byte)) & 0xFF];
  }
  for (int byte = 0; byte < 8; ++byte) {
    std::array<std::size_t, 256>& count = counts[byte];
    if (std::find(count.begin(), count.end(), keyed->size()) != count.end()) continue;
    std::size_t next = 0;
    for (std::size_t& c : count) next += std::exchange(c, next);
    for (const Keyed& k : *keyed) sorted[count[(k.head >> (8 * byte)) & 0xFF]++] = k;
    keyed->swap(sorted);
  }
}

// Below this many names a comparison sort is cheaper than the radix sort's passes.
constexpr std::size_t kRadixFrom = 256;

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
                   key->begin() + static_cast<std::ptrdiff_t>(start), AsciiUpcase);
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

std::vector<std::size_t> NtfsOrder(std::span<const std::string_view> names) {
  std::string keys;  // every key, one after the other: names[i]'s from starts[i] to starts[i + 1]
  std::vector<std::size_t> starts(names.size() + 1);
  std::size_t plain_size = 0;
  for (const std::string_view name : names) plain_size += 2 * name.size() + 2;
  keys.reserve(plain_size);
  std::vector<Keyed> keyed(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    AppendNtfsNameKey(names[i], &keys);
    starts[i + 1] = keys.size();
    unsigned char head[8] = {};
    std::memcpy(head, keys.data() + starts[i], std::min<std::size_t>(8, keys.size() - starts[i]));
    std::uint64_t number = 0;
    for (const unsigned char byte : head) number = number << 8 | byte;
    keyed[i] = {number, i};
  }
  const auto key = [&](std::size_t i) {
    return std::string_view(keys).substr(starts[i], starts[i + 1] - starts[i]);
  };
  const auto before = [&](const Keyed& a, const Keyed& b) {
    if (a.head != b.head) return a.head < b.head;
    const int c = key(a.position).compare(key(b.position));
    return c != 0 ? c < 0 : a.position < b.position;
  };
  if (keyed.size() < kRadixFrom) {
    std::sort(keyed.begin(), keyed.end(), before);
  } else {  // by head, then each run of equal heads by the rest
    SortByHead(&keyed);
    for (auto run = keyed.begin(); run != keyed.end();) {
      const auto end =
          std::find_if(run, keyed.end(), [&](const Keyed& k) { return k.head != run->head; });
      std::sort(run, end, before);
      run = end;
    }
  }
  std::vector<std::size_t> order(names.size());
  std::transform(keyed.begin(), keyed.end(), order.begin(),
                 [](const Keyed& k) { return k.position; });
  return order;
}

}  // namespace velmora
