#pragma once

// The edge between the core's UTF-8 texts and the UTF-16 and ANSI texts of Win32 calls
// (Windows builds only). Every conversion happens right at the call that needs it.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// windows.h maps these names to their A/W functions, which would rename the FileSystem
// methods of the same names. The W functions are called by their full names instead.
#undef CopyFile
#undef DeleteFile

#include <climits>
#include <string>
#include <string_view>

namespace velmora::win32 {

/// The length of `text` as the int that the Win32 conversion functions take; a text beyond
/// INT_MAX units is cut there.
template <typename Text>
int IntLength(const Text& text) {
  return text.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(text.size());
}

/// `text` from the 8-bit code page `code_page` to UTF-16. Invalid sequences become U+FFFD.
inline std::wstring ToWide(std::string_view text, UINT code_page) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(code_page, 0, text.data(), IntLength(text), nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), IntLength(text), wide.data(), n);
  return wide;
}

/// `text` from UTF-16 to the code page `code_page`. A character that the code page lacks
/// becomes the code page's replacement character ("?" for cp1252); an unpaired surrogate
/// becomes U+FFFD in UTF-8.
inline std::string FromWide(std::wstring_view text, UINT code_page) {
  if (text.empty()) return {};
  const int n =
      WideCharToMultiByte(code_page, 0, text.data(), IntLength(text), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string narrow(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(code_page, 0, text.data(), IntLength(text), narrow.data(), n, nullptr,
                      nullptr);
  return narrow;
}

/// A UTF-8 text of the core as UTF-16 for a W function.
inline std::wstring Wide(std::string_view utf8) {
  return ToWide(utf8, CP_UTF8);
}

/// A UTF-16 text of a W function as UTF-8 for the core.
inline std::string Utf8(std::wstring_view utf16) {
  return FromWide(utf16, CP_UTF8);
}

/// A UTF-8 text of the core in the ANSI code page, for an A function or a file's content.
inline std::string Ansi(std::string_view utf8) {
  return FromWide(Wide(utf8), CP_ACP);
}

/// A text in the ANSI code page, from an A function, as UTF-8.
inline std::string AnsiToUtf8(std::string_view ansi) {
  return Utf8(ToWide(ansi, CP_ACP));
}

}  // namespace velmora::win32
