#pragma once

// A test fixture over the real file system and a fresh temporary folder, with the two helpers
// that the platform layer's tests share: opening a folder below it and reading its names.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "testing/temp_dir.h"

namespace velmora::testing {

class RealFolderTest : public ::testing::Test {
 protected:
  /// The temporary folder, or `relative` below it, opened; a failure fails the test.
  std::unique_ptr<Folder> Open(const std::string& relative = "") {
    std::unique_ptr<Folder> folder;
    EXPECT_EQ(fs_.OpenFolder(relative.empty() ? dir_.path() : dir_ / relative, &folder), 0)
        << relative;
    return folder;
  }
  /// The names in the temporary folder (or `relative` below it), sorted; {"<unlisted>"} when
  /// it cannot be opened or listed.
  std::vector<std::string> Names(const std::string& relative = "") {
    std::vector<std::string> names;
    std::vector<DirEntry> entries;
    std::unique_ptr<Folder> folder = Open(relative);
    if (folder == nullptr || fs_.ListFolder(*folder, &entries) != 0) return {"<unlisted>"};
    for (const DirEntry& e : entries) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
  FileSystem& fs_ = RealFileSystem();
};

}  // namespace velmora::testing
