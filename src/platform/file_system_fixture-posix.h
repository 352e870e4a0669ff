#pragma once

// The fixture that the POSIX file system's tests share (file_system-posix_test.cpp and
// text_file-posix_test.cpp): the real file system and a fresh temporary folder, with links and
// modes set below it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "testing/real_folder_test.h"

namespace velmora::testing {

class PosixRealFolderTest : public RealFolderTest {
 protected:
  /// Makes `relative`, below the temporary folder, a symbolic link to `target`.
  void Link(const std::string& target, const std::string& relative) {
    ASSERT_EQ(symlink(target.c_str(), (dir_ / relative).c_str()), 0);
  }
  /// Sets the permission bits of `relative`, below the temporary folder.
  void Mode(const std::string& relative, mode_t mode) {
    ASSERT_EQ(chmod((dir_ / relative).c_str(), mode), 0);
  }
};

}  // namespace velmora::testing
