#pragma once

// The fixture that the Win32 file system's tests share (file_system-win32_test.cpp and
// text_file-win32_test.cpp): the real file system and a fresh temporary folder, with attribute
// words set below it and symbolic links made for a test.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/utf16-win32.h"
#include "testing/real_folder_test.h"
#include "testing/unix_command-win32.h"

namespace velmora::testing {

// The attribute word of `path`, INVALID_FILE_ATTRIBUTES when it cannot be read.
inline DWORD AttributesOf(const std::string& path) {
  return GetFileAttributesW(win32::Wide(path).c_str());
}

// Symbolic links made for a test, removed (the links themselves) when it ends. Windows makes
// them by CreateSymbolicLinkW; wine 8 answers that call with success but makes nothing, so
// there the Unix ln makes them and the Unix rm removes them: wine's DeleteFileW on a link to a
// file deletes the file it points to, and a link left pointing at nothing hangs the removal
// of the temporary folder. Under wine only a link to a folder shows as a reparse point; a
// link to a file looks like the file itself.
class SymbolicLinks {
 public:
  SymbolicLinks() = default;
  SymbolicLinks(const SymbolicLinks&) = delete;
  SymbolicLinks& operator=(const SymbolicLinks&) = delete;
  ~SymbolicLinks() {
    for (const auto& [link, folder] : links_) {
      const auto gone = [&] { return AttributesOf(link) == INVALID_FILE_ATTRIBUTES; };
      if (!RunUnixCommand(L"rm", L"-f", {link}, gone)) {
        folder ? RemoveDirectoryW(win32::Wide(link).c_str())
               : DeleteFileW(win32::Wide(link).c_str());
      }
    }
  }

  /// Makes `link`, a symbolic link to `target` (a folder when `folder`). Returns true once
  /// `link` exists.
  bool Make(const std::string& link, const std::string& target, bool folder) {
    const auto made = [&] { return AttributesOf(link) != INVALID_FILE_ATTRIBUTES; };
    const DWORD flags =
        (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    CreateSymbolicLinkW(win32::Wide(link).c_str(), win32::Wide(target).c_str(), flags);
    if (!made() && !RunUnixCommand(L"ln", L"-s", {target, link}, made)) return false;
    links_.emplace_back(link, folder);
    return true;
  }

 private:
  std::vector<std::pair<std::string, bool>> links_;
};

class Win32RealFolderTest : public RealFolderTest {
 protected:
  // Sets the attribute word of `relative` below the temporary folder.
  void SetAttributes(const std::string& relative, DWORD attributes) {
    ASSERT_TRUE(SetFileAttributesW(win32::Wide(dir_ / relative).c_str(), attributes));
  }
};

}  // namespace velmora::testing
