/*
 * Measures, cuts, compares and rewrites text that should be UTF-8 but may hold invalid bytes.
 * Utf8SequenceLength decides what counts as a character; the walks built on it take a byte it
 * rejects as a unit of its own, so they move on through malformed text, while IsValidUtf8 stops
 * there. Functions that return a view return a part of their argument, which must outlive it.
 */
#include "util/text.h"

namespace velmora {
namespace {

// Walks `text` one character (or one invalid byte) at a time, calling step(at, bytes, units)
// until it returns false.
template <typename Step>
void ForEachUnit(std::string_view text, Step step) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t n = Utf8SequenceLength(text.substr(at));
    const std::size_t bytes = n == 0 ? 1 : n;
    // A 4-byte sequence encodes a character above U+FFFF, which takes a surrogate pair in UTF-16;
    // any other character, or an invalid byte, counts as one unit.
    if (!step(at, bytes, n == 4 ? 2u : 1u)) return;
    at += bytes;
  }
}

}  // namespace

std::size_t Utf8SequenceLength(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // The bounds check comes first, so a sequence cut off by the end of the text yields 0 and
  // nothing past the end is read.
  const auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  const unsigned char lead = b(0);
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only begin overlong forms, and 0x80 to 0xBF only continue a sequence, so
  // as lead bytes they fall through to 0.
  if (lead >= 0xC2 && lead <= 0xDF) return cont(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (lead == 0xE0 && b(1) < 0xA0) return 0;  // overlong
    if (lead == 0xED && b(1) > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (lead == 0xF0 && b(1) < 0x90) return 0;  // overlong
    if (lead == 0xF4 && b(1) > 0x8F) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {  // fast path for ASCII
      ++at;
      continue;
    }
    const std::size_t n = Utf8SequenceLength(text.substr(at));
    if (n == 0) return false;
    at += n;
  }
  return true;
}

std::string_view Utf8PrefixBytes(std::string_view text, std::size_t max_bytes) {
  std::size_t end = 0;
  ForEachUnit(text, [&](std::size_t at, std::size_t bytes, std::size_t) {
    // A character that would cross the limit is left out whole: "aé" cut to 2 bytes gives "a",
    // since é would end at byte 3.
    if (at + bytes > max_bytes) return false;
    end = at + bytes;
    return true;
  });
  return text.substr(0, end);
}

std::size_t Utf16Length(std::string_view text_utf8) {
  std::size_t units = 0;
  for (const char c : text_utf8) {  // fast path for ASCII
    if (static_cast<unsigned char>(c) >= 0x80) {
      // The walk below starts again from the first byte, so the ASCII characters counted so far
      // must not be counted twice.
      units = 0;
      ForEachUnit(text_utf8, [&](std::size_t, std::size_t, std::size_t u) {
        units += u;
        return true;
      });
      return units;
    }
    ++units;
  }
  return units;
}

std::string_view Utf16Prefix(std::string_view text_utf8, std::size_t units) {
  std::size_t taken = 0;
  std::size_t end = 0;
  ForEachUnit(text_utf8, [&](std::size_t at, std::size_t bytes, std::size_t u) {
    // With one unit left, a character that needs a surrogate pair ends the prefix, which may thus
    // be one unit short of the limit.
    if (taken + u > units) return false;
    taken += u;
    end = at + bytes;
    return true;
  });
  return text_utf8.substr(0, end);
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty `from` would be found at every position without moving `at`, and the loop would not
  // end.
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  // The search resumes after the match in the source, so matches do not overlap and inserted text
  // is not searched: "aa" to "b" turns "aaa" into "ba".
  for (std::size_t hit; (hit = text.find(from, at)) != std::string_view::npos;
       at = hit + from.size()) {
    out.append(text, at, hit - at);
    out.append(to);
  }
  out.append(text, at);
  return out;
}

std::string ReplaceLeading(std::string_view text, std::string_view from, std::string_view to) {
  if (!text.starts_with(from)) return std::string(text);
  std::string out;
  // The subtraction cannot wrap, since `text` is known to begin with `from`.
  out.reserve(to.size() + text.size() - from.size());
  return out.append(to).append(text.substr(from.size()));
}

std::string_view StripAtNull(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

std::string_view DropOneTrailing(std::string_view text, char c) {
  if (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

bool BreaksPlaylistLines(std::string_view text) {
  for (const char c : text) {
    if (c == '\r' || c == '\n') return true;
  }
  return false;
}

bool HoldsControlCharacter(std::string_view text) {
  for (const char c : text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and would pass
    // for control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') return true;
  }
  return false;
}

std::string VisibleText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  const auto hex = [&out](std::string_view prefix, unsigned value, int digits) {
    out += prefix;
    // Writes the highest digit first: 0x85 in 4 digits goes through shifts 12, 8, 4 and 0 and
    // gives "0085".
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
  };
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const std::size_t n = Utf8SequenceLength(text.substr(at));
    if (n == 0) {
      // An invalid byte is shown by its own value, so a lone 0xE9 becomes "\xe9".
      hex("\\x", c, 2);
      ++at;
    } else if (n == 1 && (c < 0x20 || c == 0x7F)) {
      if (c == '\r') {
        out += "\\r";
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\t') {
        out += "\\t";
      } else {
        hex("\\x", c, 2);
      }
      ++at;
    } else if (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
      // U+0080 to U+009F are encoded as 0xC2 and a second byte equal to the code point, so that
      // byte is printed without decoding.
      hex("\\u", static_cast<unsigned char>(text[at + 1]), 4);  // a C1 control
      at += 2;
    } else {
      out.append(text.substr(at, n));
      at += n;
    }
  }
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from `b` as `a`
  // holds.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

}  // namespace velmora
