/*
 * Checks the name rules for roots and playlists, the refusals of CheckOutputFolder and the
 * recognition of the output folder by OutputFolderFilter. The name rules need no disk, and the
 * text comparisons use a folder expected not to exist; the remaining tests build small trees in a
 * temporary folder and go through RealFileSystem. Paths compared as texts are joined with
 * kPathSeparator, so the same cases serve each platform.
 */
#include "generation/output_guard.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_system.h"
#include "testing/temp_dir.h"
#include "platform/file_identity.h"

namespace velmora {
namespace {

TEST(IsRootPathTest, OnlySeparatorsNameTheRoot) {
  const std::string s(1, kPathSeparator);
  EXPECT_TRUE(IsRootPath(s));
  EXPECT_TRUE(IsRootPath(s + s));
  EXPECT_FALSE(IsRootPath(""));
  EXPECT_FALSE(IsRootPath(s + "tmp"));
  // A trailing separator does not turn an ordinary folder into a root.
  EXPECT_FALSE(IsRootPath(s + "tmp" + s));
}

TEST(CheckOutputFolderTest, ComparesTextsAfterOneTrailingSeparator) {
  const std::string s(1, kPathSeparator);
  // Neither folder can be opened under this name, so a refusal can only come from comparing the
  // texts.
  const std::string a = s + "no-such-velmora-folder";
  const struct {
    std::string output;
    std::string source;
    OutputRefusal refusal;
  } kCases[] = {
      {a, a, OutputRefusal::kIsSource},
      {a + s, a, OutputRefusal::kIsSource},
      {a, a + s, OutputRefusal::kIsSource},
      {a, a + s + "Music", OutputRefusal::kHoldsSource},
      {a + s, a + s + "Music" + s + "Rock", OutputRefusal::kHoldsSource},
      {a + s + "Mirror", a, OutputRefusal::kNone},  // inside the source: allowed
      {a + "x", a, OutputRefusal::kNone},           // a sibling that shares the prefix
      {a, a + "x" + s + "Music", OutputRefusal::kNone},
      {s, a, OutputRefusal::kIsRoot},
      {"", a, OutputRefusal::kNone},  // names nothing, clears nothing
  };
  for (const auto& c : kCases) {
    // Refusals shown by the texts must not depend on what is about to happen to the folder.
    for (const OutputUse use : {OutputUse::kClear, OutputUse::kPrune}) {
      EXPECT_EQ(CheckOutputFolder(RealFileSystem(), c.output, c.source, use).refusal, c.refusal)
          << c.output << " | " << c.source;
    }
  }
}

TEST(CheckOutputFolderTest, GuardsTheFolderToMirrorAndEveryFolderAboveIt) {
  testing::TempDir dir;
  dir.MakeFolders("a/b/Music");
  const OutputCheck check =
      CheckOutputFolder(RealFileSystem(), dir / "out", dir / "a/b/Music", OutputUse::kClear);
  EXPECT_EQ(check.refusal, OutputRefusal::kNone);
  for (const char* folder : {"a/b/Music", "a/b", "a", ""}) {
    FileIdentity id;
    // The empty name in the list stands for the temporary folder itself.
    ASSERT_EQ(GetFileIdentity(*folder ? dir / folder : dir.path(), &id), 0);
    EXPECT_TRUE(check.guard.Protects(id)) << folder;
  }
  FileIdentity root;
  // On Windows the first three characters of the temporary path name its drive's root, as in
  // "C:\".
  const std::string root_path = kPathSeparator == '/' ? "/" : dir.path().substr(0, 3);
  ASSERT_EQ(GetFileIdentity(root_path, &root), 0);
  EXPECT_TRUE(check.guard.Protects(root));
}

// Inside the folder to mirror an output folder is cleared only while it holds folders and
// playlists alone, at any depth: the first other entry is named.
TEST(CheckOutputFolderTest, AnOutputInsideTheSourceIsClearedOnlyWhenItHoldsNoMusic) {
  testing::TempDir dir;
  dir.WriteFile("lib/Playlists/Artist/Album/Album.m3u");
  dir.WriteFile("lib/Playlists/Artist/Artist.M3U8");
  dir.MakeFolders("lib/Playlists/Empty");
  // The offender lies one level down, beside a playlist that is accepted, so the search must both
  // pass A.m3u and enter Album.
  dir.WriteFile("lib/A/Album/01.mp3");
  dir.WriteFile("lib/A/A.m3u");
  const std::string lib = dir / "lib";
  const OutputCheck playlists =
      CheckOutputFolder(RealFileSystem(), dir / "lib/Playlists", lib, OutputUse::kClear);
  EXPECT_EQ(playlists.refusal, OutputRefusal::kNone);
  const OutputCheck music = CheckOutputFolder(RealFileSystem(), dir / "lib/A", lib, OutputUse::kClear);
  EXPECT_EQ(music.refusal, OutputRefusal::kHoldsNonMirror);
  // Only the end is compared, since the front depends on where the temporary folder lies.
  EXPECT_TRUE(music.offender.ends_with(std::string("Album") + kPathSeparator + "01.mp3"))
      << music.offender;
  // The same tree may be pruned, because the contents are examined only for kClear.
  EXPECT_EQ(CheckOutputFolder(RealFileSystem(), dir / "lib/A", lib, OutputUse::kPrune).refusal,
            OutputRefusal::kNone);
  EXPECT_EQ(OutputRefusalText(music, "O", OutputUse::kClear),
            "The mirror(target) folder O is not cleared: it lies inside the folder to mirror and "
            "holds more than folders and playlists, such as " +
                music.offender + ".");
}

TEST(IsPlaylistNameTest, EndsWithM3uOrM3u8InAnyCase) {
  for (const char* name : {"a.m3u", "A.M3U", "x.m3u8", "x.M3u8"}) EXPECT_TRUE(IsPlaylistName(name));
  // These cover a suffix with nothing before it, another extension, a suffix that is not at the
  // end, a missing dot and one wrong last character.
  for (const char* name : {".m3u", "a.mp3", "a.m3u.txt", "m3u", "a.m3u9"}) {
    EXPECT_FALSE(IsPlaylistName(name)) << name;
  }
}

TEST(OutputFolderFilterTest, RecognisesTheOutputByItsRealNameAndIdentity) {
  testing::TempDir dir;
  dir.MakeFolders("Music/Mirror");
  dir.MakeFolders("Music/Other/Mirror");
  const std::string s(1, kPathSeparator);
  const std::string music = dir / "Music";
  FileSystem& fs = RealFileSystem();

  // Each spelling leads to the same folder, but the last component of the text is not always
  // "Mirror": one ends in "." and another keeps a separator after one is dropped.
  for (const std::string& output :
       {music + s + "Mirror", music + s + "Other" + s + ".." + s + "Mirror" + s,
        music + s + "Mirror" + s + ".", music + s + "Mirror" + s + s}) {
    // A new filter for each spelling, since a filter resolves its folder only once.
    OutputFolderFilter filter(fs, output, music);
    EXPECT_TRUE(filter.IsOutput(music + s, "Mirror")) << output;
    // The name matches here, so only the identity can tell the two folders apart.
    EXPECT_FALSE(filter.IsOutput(music + s + "Other" + s, "Mirror")) << output;
    EXPECT_FALSE(filter.IsOutput(music + s, "Mirro")) << output;
  }
  // With equal texts the constructor leaves the filter inactive, so even the right name and parent
  // are not recognised.
  OutputFolderFilter same_as_source(fs, music, music);
  EXPECT_FALSE(same_as_source.IsOutput(dir.path() + s, "Music"));
}

}  // namespace
}  // namespace velmora
