/*
 * Runs RelativeFolderPath over a table of folder pairs, each with a path style and the exact
 * string wanted. A null expectation means that no relative path may exist, as between two drives;
 * it is kept apart from the empty string, the answer for two equal folders. One loop serves the
 * whole table, so a new case needs only a new row.
 */
#include "util/relative_path.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

constexpr PathStyle kPosix{.separator = '/', .ignore_case = false};
// Case is ignored for comparing only: C:\music\Album and C:\MUSIC\Album\Disc 1 share two folders,
// leaving "Disc 1\", while names that do appear in a result keep the target's spelling.
constexpr PathStyle kWindows{.separator = '\\', .ignore_case = true};

TEST(RelativeFolderPathTest, LeadsUpToTheCommonFolderThenDown) {
  static constexpr struct {
    const char* from;
    const char* to;
    PathStyle style;
    const char* expected;  // nullptr: no relative path
  } kCases[] = {
      {"/srv/mirror/Artist/Album", "/srv/music/Artist/Album", kPosix,
       "../../../music/Artist/Album/"},
      {"/srv/mirror/Artist/", "/srv/music/Artist/Album/", kPosix, "../../music/Artist/Album/"},
      {"/srv/music/Album", "/srv/music/Album", kPosix, ""},
      {"/srv/music", "/srv/music/Album", kPosix, "Album/"},
      {"/srv/music/Album", "/srv/music", kPosix, "../"},
      {"/", "/srv/music", kPosix, "srv/music/"},
      {"/srv//mirror/", "/srv/music//A", kPosix, "../music/A/"},
      {"/srv/Music/A", "/srv/music/A", kPosix, "../../music/A/"},  // names are case-sensitive
      {"//nas/share/m/A", "//nas/share/music/A", kPosix, "../../music/A/"},
      {"relative/A", "/srv/music", kPosix, nullptr},
      {"E:\\Mirror\\Artist\\Album", "D:\\Music\\Artist\\Album", kWindows, nullptr},
      {"E:\\Mirror\\Artist\\Album", "e:\\Music\\Artist\\Album", kWindows,
       "..\\..\\..\\Music\\Artist\\Album\\"},
      {"C:\\Mirror\\Album", "C:\\MUSIC\\album", kWindows, "..\\..\\MUSIC\\album\\"},
      {"C:\\music\\Album", "C:\\MUSIC\\Album\\Disc 1", kWindows, "Disc 1\\"},
      {"\\\\server\\share\\Mirror\\A", "\\\\server\\share\\Music\\A", kWindows,
       "..\\..\\Music\\A\\"},
      {"\\\\server\\share\\Mirror\\A", "\\\\server\\other\\Music\\A", kWindows, nullptr},
      {"\\\\server\\share\\Mirror\\A", "C:\\Music\\A", kWindows, nullptr},
      {"C:\\Mirror", "\\\\server\\share\\Music", kWindows, nullptr},
      {"Mirror\\A", "C:\\Music", kWindows, nullptr},
  };
  for (const auto& c : kCases) {
    const std::optional<std::string> path = RelativeFolderPath(c.from, c.to, c.style);
    if (c.expected == nullptr) {
      EXPECT_FALSE(path.has_value()) << c.from << " -> " << c.to << ": " << path.value_or("");
    } else {
      // The placeholder makes a missing path fail even in the row that expects "", which an empty
      // default would let pass.
      EXPECT_EQ(path.value_or("<none>"), c.expected) << c.from << " -> " << c.to;
    }
  }
}

}  // namespace
}  // namespace velmora
