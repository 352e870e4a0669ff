#pragma once

// Text helpers for the core's UTF-8 strings. Lengths are counted as the Windows program counts
// them, in UTF-16 code units: a 4-byte UTF-8 sequence counts 2, any other valid sequence 1,
// and each byte that is not part of a valid sequence 1 (such bytes pass through unchanged).

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

/// The length of `text_utf8` in UTF-16 code units.
std::size_t Utf16Length(std::string_view text_utf8);

/// The longest prefix of `text_utf8` that is at most `units` UTF-16 code units long and does
/// not split a character.
std::string_view Utf16Prefix(std::string_view text_utf8, std::size_t units);

/// `text` with every occurrence of `from` replaced by `to`, found from left to right without
/// overlap by an exact, case-sensitive comparison. An empty `from` replaces nothing.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

/// The text before the first NUL character; the whole text when it holds none.
std::string_view StripAtNull(std::string_view text);

/// `text` without one trailing `c`, when it ends with one.
std::string_view DropOneTrailing(std::string_view text, char c);

}  // namespace velmora
