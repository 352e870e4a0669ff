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
#include <vector>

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

/// `path` in the extended form that the system takes as it is ("\\?\C:\...",
/// "\\?\UNC\server\share\..."): without the length limit of MAX_PATH, and with every name as
/// written, names that end in "." or a blank included (the plain form drops those). A path
/// already in that form, or a device path ("\\.\"), is given back as it is. An absolute path
/// is made into it by its text: "/" becomes "\", empty names and "." are dropped, ".." takes
/// away the name before it (never the root), and a trailing separator stays. A relative path
/// is first made absolute against the current folder (one that names a drive or starts at a
/// root without one, such as "C:x" or "\x", by GetFullPathNameW). The empty text, and a
/// relative path when the current folder cannot be told, stay as they are.
inline std::wstring ExtendedPath(std::wstring path) {
  if (path.empty() || path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) return path;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  const auto full_path = [](const std::wstring& relative) {
    const DWORD size = GetFullPathNameW(relative.c_str(), 0, nullptr, nullptr);
    if (size == 0) return relative;
    std::wstring full(size, L'\0');
    const DWORD n = GetFullPathNameW(relative.c_str(), size, full.data(), nullptr);
    if (n == 0 || n >= size) return relative;
    full.resize(n);
    return full;
  };
  const bool unc = path.starts_with(L"\\\\");
  const bool drive = path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
  if (!unc && !drive) {
    if ((path.size() >= 2 && path[1] == L':') || path[0] == L'\\') {
      path = full_path(path);  // "C:x" or "\x": the system knows the folder meant
    } else {
      std::wstring here(MAX_PATH, L'\0');
      DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(here.size()), here.data());
      if (n >= here.size()) {
        here.resize(n);
        n = GetCurrentDirectoryW(static_cast<DWORD>(here.size()), here.data());
      }
      here.resize(n < here.size() ? n : 0);
      if (here.empty()) return path;
      if (here.back() != L'\\') here += L'\\';
      path = here + path;
    }
    if (path.starts_with(L"\\\\?\\")) return path;
    return ExtendedPath(std::move(path));
  }
  std::wstring root;
  std::size_t at = 0;
  if (unc) {  // "\\server\share\": both names are the root
    const std::size_t server_end = path.find(L'\\', 2);
    const std::size_t share_end =
        server_end == std::wstring::npos ? server_end : path.find(L'\\', server_end + 1);
    root = L"\\\\?\\UNC\\" +
           path.substr(2, share_end == std::wstring::npos ? std::wstring::npos : share_end - 2);
    root += L'\\';
    at = share_end == std::wstring::npos ? path.size() : share_end + 1;
  } else {
    root = L"\\\\?\\" + path.substr(0, 3);
    at = 3;
  }
  std::vector<std::wstring_view> names;
  const std::wstring_view rest = std::wstring_view(path).substr(at);
  for (std::size_t start = 0; start <= rest.size();) {
    std::size_t end = rest.find(L'\\', start);
    if (end == std::wstring_view::npos) end = rest.size();
    const std::wstring_view name = rest.substr(start, end - start);
    if (name == L"..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != L".") {
      names.push_back(name);
    }
    start = end + 1;
  }
  std::wstring extended = root;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) extended += L'\\';
    extended += names[i];
  }
  if (!names.empty() && path.back() == L'\\') extended += L'\\';
  return extended;
}

/// A UTF-8 path of the core as UTF-16 in the extended form (ExtendedPath), for a W function.
inline std::wstring WidePath(std::string_view utf8) {
  return ExtendedPath(Wide(utf8));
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
