#include "platform/version_info.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// The build's identity as the top-level CMakeLists.txt fixes it. The Windows test binary links
// the programs' version resource, so there this reads the resource that windres wrote.
TEST(VersionInfoTest, ReadsTheBuildsIdentity) {
  VersionInfo info;
  info.file_description = "stale";
  ASSERT_EQ(ReadVersionInfo(&info), 0);
  EXPECT_EQ(info.product_name, "Velmora - Beta");
  EXPECT_EQ(info.major, 0);
  EXPECT_EQ(info.minor, 9);
  EXPECT_EQ(info.revision, 7);
  EXPECT_EQ(info.company, "Velmora Project");
  EXPECT_EQ(info.comments, "Utility for creating playlist from folder structure");
  EXPECT_EQ(info.legal_copyright, "Copyright (C) 2026 Velmora Project");
  EXPECT_EQ(info.file_description, "") << "the build has no file description";
}

}  // namespace
}  // namespace velmora
