#include "generation/output_guard.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_system.h"
#include "testing/temp_dir.h"

namespace velmora {
namespace {

TEST(IsRootPathTest, OnlySeparatorsNameTheRoot) {
  const std::string s(1, kPathSeparator);
  EXPECT_TRUE(IsRootPath(s));
  EXPECT_TRUE(IsRootPath(s + s));
  EXPECT_FALSE(IsRootPath(""));
  EXPECT_FALSE(IsRootPath(s + "tmp"));
  EXPECT_FALSE(IsRootPath(s + "tmp" + s));
}

TEST(CheckClearTargetTest, ComparesTextsAfterOneTrailingSeparator) {
  const std::string s(1, kPathSeparator);
  const std::string a = s + "no-such-velmora-folder";
  const struct {
    std::string output;
    std::string source;
    ClearRefusal refusal;
  } kCases[] = {
      {a, a, ClearRefusal::kIsSource},
      {a + s, a, ClearRefusal::kIsSource},
      {a, a + s, ClearRefusal::kIsSource},
      {a, a + s + "Music", ClearRefusal::kHoldsSource},
      {a + s, a + s + "Music" + s + "Rock", ClearRefusal::kHoldsSource},
      {a + s + "Mirror", a, ClearRefusal::kNone},  // inside the source: allowed
      {a + "x", a, ClearRefusal::kNone},           // a sibling that shares the prefix
      {a, a + "x" + s + "Music", ClearRefusal::kNone},
      {s, a, ClearRefusal::kIsRoot},
      {"", a, ClearRefusal::kNone},  // names nothing, clears nothing
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(CheckClearTarget(c.output, c.source), c.refusal) << c.output << " | " << c.source;
  }
}

TEST(OutputFolderFilterTest, RecognisesTheOutputByTextAndByIdentity) {
  testing::TempDir dir;
  dir.MakeFolders("Music/Mirror");
  dir.MakeFolders("Music/Other/Mirror");
  const std::string s(1, kPathSeparator);
  const std::string music = dir / "Music";

  OutputFolderFilter by_text(music + s + "Mirror", music);
  EXPECT_TRUE(by_text.IsOutput(music + s, "Mirror"));
  EXPECT_FALSE(by_text.IsOutput(music + s + "Other" + s, "Mirror"));
  EXPECT_FALSE(by_text.IsOutput(music + s, "Mirro"));

  OutputFolderFilter by_identity(music + s + "Other" + s + ".." + s + "Mirror" + s, music);
  EXPECT_TRUE(by_identity.IsOutput(music + s, "Mirror"));
  EXPECT_FALSE(by_identity.IsOutput(music + s + "Other" + s, "Mirror"));

  OutputFolderFilter same_as_source(music, music);
  EXPECT_FALSE(same_as_source.IsOutput(dir.path() + s, "Music"));
}

}  // namespace
}  // namespace velmora
