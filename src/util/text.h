#pragma once

// Text helpers for the core's UTF-8 strings. Lengths are counted as the Windows program counts
// them, in UTF-16 code units: a 4-byte UTF-8 sequence counts 2, any other valid sequence 1,
// and each byte that is not part of a valid sequence 1 (such bytes pass through unchanged).

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

/// The byte length of the valid UTF-8 sequence at the start of `text`, or 0 when none starts
/// there (a stray or cut sequence, an overlong form, a surrogate, a value past U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view text);

/// True when all of `text` is valid UTF-8: no stray or cut sequence, overlong form, surrogate
/// or value past U+10FFFF.
bool IsValidUtf8(std::string_view text);

/// The longest prefix of `text` of at most `max_bytes` bytes that does not split a valid UTF-8
/// sequence. Bytes that are not valid UTF-8 count one each.
std::string_view Utf8PrefixBytes(std::string_view text, std::size_t max_bytes);

/// `text` with each maximal run of valid UTF-8 replaced by `map(run)`; bytes that are not
/// valid UTF-8 pass through unchanged between the runs.
template <typename Map>
std::string MapValidUtf8Runs(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  std::size_t run_start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t n = Utf8SequenceLength(text.substr(at));
    if (n > 0) {
      at += n;
      continue;
    }
    out += map(text.substr(run_start, at - run_start));
    out += text[at];
    run_start = ++at;
  }
  out += map(text.substr(run_start));
  return out;
}

/// The length of `text_utf8` in UTF-16 code units.
std::size_t Utf16Length(std::string_view text_utf8);

/// The longest prefix of `text_utf8` that is at most `units` UTF-16 code units long and does
/// not split a character.
std::string_view Utf16Prefix(std::string_view text_utf8, std::size_t units);

/// `text` with every occurrence of `from` replaced by `to`, found from left to right without
/// overlap by an exact, case-sensitive comparison. An empty `from` replaces nothing.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

/// `text` with `from` replaced by `to` where it begins `text`; `text` unchanged when it does
/// not begin with `from` (exact, case-sensitive). An occurrence further on is left alone.
std::string ReplaceLeading(std::string_view text, std::string_view from, std::string_view to);

/// The text before the first NUL character; the whole text when it holds none.
std::string_view StripAtNull(std::string_view text);

/// True when `text` holds a line break (CR or LF), which would split a playlist's line.
bool BreaksPlaylistLines(std::string_view text);

/// True when `text` holds a control character: a C0 control (U+0000 to U+001F: CR, LF, tab,
/// escape, ...) or DEL.
bool HoldsControlCharacter(std::string_view text);

/// `text` with every control character written as a visible escape, for a terminal or a
/// message: "\r", "\n", "\t", "\xNN" for the other C0 controls, DEL and bytes that are
/// not valid UTF-8, "\u0080" to "\u009f" for the C1 controls. Everything else stays.
std::string VisibleText(std::string_view text);

/// `text` without one trailing `c`, when it ends with one.
std::string_view DropOneTrailing(std::string_view text, char c);

/// `c` with the ASCII letters a-z made A-Z (AsciiUpper) or A-Z made a-z (AsciiLower); every
/// other byte, those of UTF-8 sequences included, stays as it is.
constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
/// `text` with AsciiUpper (or AsciiLower) applied to every byte.
std::string AsciiUpper(std::string_view text);
std::string AsciiLower(std::string_view text);
/// Whether `a` and `b` are equal once AsciiLower is applied to both.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace velmora
