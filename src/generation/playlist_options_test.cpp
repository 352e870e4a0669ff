// The options that shape what a playlist holds and how it is written: the UTF-8 format, the
// number order, relative entries, URI entries and unchanged playlists left untouched.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "generation/generate_mirror.h"
#include "generation/test_support.h"
#include "util/file_uri.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class PlaylistOptionsTest : public testing::RunFixture {
 protected:
  fs::path Native(const std::string& relative) const { return fs::u8path(At(relative)); }
  fs::file_time_type WriteTime(const std::string& relative) const {
    return fs::last_write_time(Native(relative));
  }
  // Sets the file's date a day back, so that a rewrite cannot keep it by chance.
  void Age(const std::string& relative) const {
    fs::last_write_time(Native(relative), WriteTime(relative) - std::chrono::hours(24));
  }
  std::vector<std::string> LinesTagged(const std::string& tag) const {
    std::vector<std::string> found;
    for (const std::string& line : LogLines()) {
      if (line.rfind(tag, 0) == 0) found.push_back(line);
    }
    return found;
  }
};

// Cyrillic, Greek and CJK: none of them is in the Western code page.
constexpr const char* kFarNames[] = {
    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.mp3",  // Привет
    "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1.mp3",  // Ελλάδα
};
constexpr const char* kFarFolder = "\xE5\x9D\x82\xE6\x9C\xAC\xE9\xBE\x8D\xE4\xB8\x80";  // 坂本龍一

TEST_F(PlaylistOptionsTest, M3u8WritesUtf8WithoutAMarkUnderItsOwnName) {
  const std::string album = std::string("Music/") + kFarFolder + "/";
  for (const char* name : kFarNames) dir.WriteFile(album + name);
  SetCheck(Id::chkSortFilesInM3U, true);
  Select(Id::optOutputM3U8);

  const RunReport report = Run();

  EXPECT_EQ(report.playlists_created, 1);
  EXPECT_EQ(report.error_count, 0);
  const std::string playlist = std::string("Mirror/") + kFarFolder + "/" + kFarFolder + ".m3u8";
  const std::string folder = S(std::string(kFarFolder) + "/");
  // Sorted: Greek before Cyrillic in the root order.
  EXPECT_EQ(dir.ReadFile(playlist),
            folder + kFarNames[1] + "\r\n" + folder + kFarNames[0] + "\r\n");
  EXPECT_FALSE(dir.Exists(std::string("Mirror/") + kFarFolder + "/" + kFarFolder + ".m3u"));
}

constexpr const char* kNotUtf8Head =
    "MSG: File not listed, its path is not valid UTF-8 for a .m3u8 playlist: ";

#ifndef _WIN32
// A .m3u8 playlist is valid UTF-8 throughout: a file whose name, or whose folder's name, is
// not is left out with a line that names it escaped; a folder left with no file gets no
// playlist, and an older one stays. A .m3u playlist keeps the bytes as they are. (Windows
// names are UTF-16, which always gives valid UTF-8.)
TEST_F(PlaylistOptionsTest, M3u8LeavesOutFilesWhosePathsAreNotUtf8) {
  const testing::Strings bad_names = {"\xFF.mp3", "caf\xE9.mp3", "\xC0\xAF.mp3",
                                      "\xED\xA0\x80.mp3"};
  const testing::Strings escaped = {"\\xff.mp3", "caf\\xe9.mp3", "\\xc0\\xaf.mp3",
                                    "\\xed\\xa0\\x80.mp3"};
  dir.WriteFile("Music/A/ok.mp3");
  for (const std::string& name : bad_names) dir.WriteFile("Music/A/" + name);
  dir.WriteFile("Music/B\xE9/x.mp3");  // a folder whose name is Latin-1
  dir.WriteFile("Music/C/\xFF.mp3");
  Select(Id::optLogLevel_Msg);
  for (const bool sorted : {false, true}) {
    fs::remove_all(Native("Mirror"));
    dir.WriteFile("Mirror/C/C.m3u8", "older\r\n");
    fs::remove(Native("bin/velmora.LOG"));
    SetCheck(Id::chkSortFilesInM3U, sorted);
    Select(Id::optOutputM3U8);

    const RunReport report = Run();

    EXPECT_EQ(report.error_count, 0);
    EXPECT_EQ(report.files_listed, 1) << sorted;
    EXPECT_EQ(report.playlists_created, 1) << sorted;
    EXPECT_EQ(PlaylistLines("Mirror/A/A.m3u8"), testing::Strings{S("A/ok.mp3")}) << sorted;
    EXPECT_EQ(Names("Mirror/B\xE9"), testing::Strings{}) << "mirrored, without a playlist";
    EXPECT_EQ(dir.ReadFile("Mirror/C/C.m3u8"), "older\r\n");
    testing::Strings lines;
    for (const std::string& name : escaped) lines.push_back(kNotUtf8Head + S("A/") + name);
    lines.push_back(kNotUtf8Head + S("B\\xe9/x.mp3"));
    lines.push_back(kNotUtf8Head + S("C/\\xff.mp3"));
    testing::Strings logged = LinesTagged("MSG:");
    std::sort(logged.begin(), logged.end());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(logged, lines) << sorted;
  }

  Select(Id::optOutputM3U);
  SetCheck(Id::chkSortFilesInM3U, false);
  EXPECT_EQ(Run().files_listed, 7);
  testing::Strings all;
  for (const std::string& name : bad_names) all.push_back(S("A/" + name));
  all.push_back(S("A/ok.mp3"));
  std::sort(all.begin(), all.end());
  testing::Strings written = PlaylistLines("Mirror/A/A.m3u");
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, all);
}
#endif

// The folder part counts as much as the name: a shift text that is not UTF-8 leaves every
// file out of a .m3u8 playlist, and no playlist is made.
TEST_F(PlaylistOptionsTest, M3u8LeavesOutEntriesWhoseFolderPartIsNotUtf8) {
  dir.WriteFile("Music/A/01.mp3");
  dir.WriteFile("Mirror/A/A.m3u8", "older\r\n");
  SetCheck(Id::chkShiftLocation, true);
  SetText(Id::txtLocationShift, "nas\xFF");
  Select(Id::optOutputM3U8);
  Select(Id::optLogLevel_Msg);

  const RunReport report = Run();

  EXPECT_EQ(report.error_count, 0);
  EXPECT_EQ(report.files_listed, 0);
  EXPECT_EQ(report.playlists_created, 0);
  EXPECT_EQ(dir.ReadFile("Mirror/A/A.m3u8"), "older\r\n");
  EXPECT_EQ(Names("Mirror/A"), testing::Strings{"A.m3u8"}) << "no temporary file left";
  EXPECT_EQ(LinesTagged("MSG:"), testing::Strings{kNotUtf8Head + S("A/01.mp3")});

  SetText(Id::txtLocationShift, "nas");
  EXPECT_EQ(Run().files_listed, 1);
  EXPECT_EQ(PlaylistLines("Mirror/A/A.m3u8"),
            testing::Strings{"nas" + Sep() + "A" + Sep() + "01.mp3"});
}

TEST_F(PlaylistOptionsTest, M3u8KeepsTheLengthRuleOfThePlaylistPath) {
  // A playlist path longer than 254 units keeps so much of the name that it is 254 units
  // long, its longer extension included.
  const std::string name(180, 'n');
  dir.WriteFile("Music/" + name + "/01.mp3");
  const std::size_t folder_length = O(name + "/").size();
  ASSERT_GT(folder_length + name.size() + 5, 254u);
  ASSERT_LT(folder_length, 249u);
  Select(Id::optOutputM3U8);

  Run();

  const std::string kept = name.substr(0, 249 - folder_length);
  EXPECT_EQ(Names("Mirror/" + name), testing::Strings{kept + ".m3u8"});
  EXPECT_EQ((O(name + "/") + kept + ".m3u8").size(), 254u);
}

TEST_F(PlaylistOptionsTest, NaturalOrderComparesRunsOfDigitsByTheirValue) {
  for (const char* name :
       {"Track 10.mp3", "Track 2.mp3", "track 1.mp3", "Disc 10.mp3", "Disc 9.mp3"}) {
    dir.WriteFile(std::string("Music/A/") + name);
  }
  SetCheck(Id::chkSortFilesInM3U, true);
  static const struct {
    bool natural;
    testing::Strings order;
  } kCases[] = {
      {false, {"Disc 10.mp3", "Disc 9.mp3", "track 1.mp3", "Track 10.mp3", "Track 2.mp3"}},
      {true, {"Disc 9.mp3", "Disc 10.mp3", "track 1.mp3", "Track 2.mp3", "Track 10.mp3"}},
  };
  for (const auto& c : kCases) {
    SetCheck(Id::chkNaturalOrder, c.natural);
    Run();
    testing::Strings expected;
    for (const std::string& name : c.order) expected.push_back(S("A/" + name));
    EXPECT_EQ(PlaylistLines("Mirror/A/A.m3u"), expected) << "natural " << c.natural;
  }
}

TEST_F(PlaylistOptionsTest, NaturalOrderNeedsSorting) {
  dir.WriteFile("Music/A/Track 10.mp3");
  dir.WriteFile("Music/A/Track 2.mp3");
  SetCheck(Id::chkNaturalOrder, true);  // from code, while sorting is off
  testing::OrderedFileSystem& ordered = fs;
  ordered.reverse = true;
  Run();
  EXPECT_EQ(PlaylistLines("Mirror/A/A.m3u"),
            (testing::Strings{S("A/Track 10.mp3"), S("A/Track 2.mp3")}))
      << "NTFS order, digit by digit";
}

TEST_F(PlaylistOptionsTest, RelativeEntriesStartWhereThePlaylistLies) {
  dir.WriteFile("Music/Artist/Album/01.mp3");
  dir.WriteFile("Music/Top.mp3");
  SetCheck(Id::chkRelativeEntries, true);
  const std::string up = ".." + Sep();
  static const struct {
    bool one_higher;
    bool sorted;
    const char* album_playlist;
    const char* root_playlist;
    int album_ups;
  } kCases[] = {
      {false, false, "Mirror/Artist/Album/Album.m3u", "Mirror/Mirror.m3u", 3},
      {false, true, "Mirror/Artist/Album/Album.m3u", "Mirror/Mirror.m3u", 3},
      {true, false, "Mirror/Artist/Album.m3u", "Mirror.m3u", 2},
  };
  for (const auto& c : kCases) {
    dir.MakeFolders("Clean");
    fs::remove_all(Native("Mirror"));
    fs::remove(Native("Mirror.m3u"));
    SetCheck(Id::chkCreateM3UFileOneLevelHigher, c.one_higher);
    SetCheck(Id::chkSortFilesInM3U, c.sorted);
    const RunReport report = Run();
    EXPECT_EQ(report.error_count, 0);
    std::string ups;
    for (int i = 0; i < c.album_ups; ++i) ups += up;
    EXPECT_EQ(
        PlaylistLines(c.album_playlist),
        testing::Strings{
            ups +
            Native("Music/Artist/Album/01.mp3").make_preferred().string().substr(At("").size())})
        << c.album_playlist;
    // The root's playlist: in the output folder, or beside it one folder higher.
    const std::string root_entry =
        (c.one_higher ? std::string() : up) + "Music" + Sep() + "Top.mp3";
    EXPECT_EQ(PlaylistLines(c.root_playlist), testing::Strings{root_entry}) << c.root_playlist;
  }
  EXPECT_TRUE(LinesTagged("MSG:").empty());
}

// A relative entry that begins with a blank or with U+FEFF would be trimmed by a player and
// name another file: it is written from the folder itself. Such entries come from playlists
// made inside the library (the output folder is the folder to mirror). Inside an entry nothing
// changes, and absolute entries never begin so.
TEST_F(PlaylistOptionsTest, RelativeEntriesThatAPlayerWouldTrimBeginAtTheirFolder) {
  const std::string bom = "\xEF\xBB\xBF";
  dir.WriteFile("Music/A/ 4.mp3");
  dir.WriteFile("Music/A/" + bom + "5.mp3");
  dir.WriteFile("Music/A/6 .mp3");
  dir.WriteFile("Music/ lead/8.mp3");
  SetText(Id::txtOutPutFolder, Source());
  Select(Id::optOutputM3U8);
  const std::string here = "." + Sep();
  const std::string a = "A" + Sep();
  const struct {
    bool relative = true, one_higher = false, sorted = false;
    std::vector<std::pair<const char*, testing::Strings>> playlists;
  } kCases[] = {
      {.playlists = {{"Music/A/A.m3u8", {here + " 4.mp3", here + bom + "5.mp3", "6 .mp3"}},
                     {"Music/ lead/ lead.m3u8", {"8.mp3"}}}},
      {.sorted = true,
       .playlists = {{"Music/A/A.m3u8", {here + " 4.mp3", here + bom + "5.mp3", "6 .mp3"}}}},
      {.one_higher = true,
       .playlists = {{"Music/A.m3u8", {a + " 4.mp3", a + bom + "5.mp3", a + "6 .mp3"}},
                     {"Music/ lead.m3u8", {here + " lead" + Sep() + "8.mp3"}}}},
      {.one_higher = true,
       .sorted = true,
       .playlists = {{"Music/ lead.m3u8", {here + " lead" + Sep() + "8.mp3"}}}},
      {.relative = false,
       .playlists = {{"Music/A/A.m3u8", {S("A/ 4.mp3"), S("A/" + bom + "5.mp3"), S("A/6 .mp3")}}}},
  };
  for (const auto& c : kCases) {
    for (const char* made :
         {"Music/A/A.m3u8", "Music/ lead/ lead.m3u8", "Music/A.m3u8", "Music/ lead.m3u8"}) {
      fs::remove(Native(made));
    }
    SetCheck(Id::chkRelativeEntries, c.relative);
    SetCheck(Id::chkCreateM3UFileOneLevelHigher, c.one_higher);
    SetCheck(Id::chkSortFilesInM3U, c.sorted);
    EXPECT_EQ(Run().error_count, 0);
    for (const auto& [playlist, entries] : c.playlists) {
      testing::Strings lines = PlaylistLines(playlist);
      testing::Strings expected = entries;
      std::sort(lines.begin(), lines.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(lines, expected) << playlist << " relative " << c.relative << " one higher "
                                 << c.one_higher << " sorted " << c.sorted;
    }
  }
}

TEST_F(PlaylistOptionsTest, RelativeEntriesFollowTheRealPathsOfLinkedRoots) {
  // The output folder named through a link: the entries lead from where the playlist really
  // lies, so that a player resolving ".." on the disk finds the file.
  dir.WriteFile("Music/A/01.mp3");
  dir.MakeFolders("Deep/Er/Out");
  std::error_code error;
  fs::create_directory_symlink(Native("Deep/Er/Out"), Native("Link"), error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  SetText(Id::txtOutPutFolder, At("Link"));
  SetCheck(Id::chkRelativeEntries, true);

  Run();

  const std::string up = ".." + Sep();
  EXPECT_EQ(PlaylistLines("Deep/Er/Out/A/A.m3u"),
            testing::Strings{up + up + up + up + "Music" + Sep() + "A" + Sep() + "01.mp3"});
}

#ifdef _WIN32
// Across drives no relative path exists: the entries stay absolute, and one line says why.
// Under wine the drive Z: is the host's root, another drive than the temporary folder's.
TEST_F(PlaylistOptionsTest, RelativeEntriesStayAbsoluteAcrossDrives) {
  const fs::path host_tmp = fs::u8path("Z:\\tmp");
  std::error_code error;
  if (At("").rfind("Z:", 0) == 0 || !fs::is_directory(host_tmp, error)) {
    GTEST_SKIP() << "no second drive here";
  }
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const fs::path other = host_tmp / ("velmora-drive-" + std::to_string(stamp));
  fs::create_directory(other);
  struct Removed {
    fs::path path;
    ~Removed() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } removed{other};
  dir.WriteFile("Music/A/01.mp3");
  dir.WriteFile("Music/B/01.mp3");
  const std::u8string other_text = other.u8string();
  SetText(Id::txtOutPutFolder, std::string(other_text.begin(), other_text.end()));
  SetCheck(Id::chkRelativeEntries, true);
  Select(Id::optLogLevel_Msg);

  EXPECT_EQ(Run().error_count, 0);

  for (const char* album : {"A", "B"}) {
    const fs::path playlist = other / album / (std::string(album) + ".m3u");
    std::string bytes(static_cast<std::size_t>(fs::file_size(playlist)), '\0');
    std::FILE* file = _wfopen(playlist.c_str(), L"rb");
    ASSERT_NE(file, nullptr);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    EXPECT_EQ(bytes, S(std::string(album) + "/01.mp3") + "\r\n") << album;
  }
  const testing::Strings lines = LinesTagged("MSG:");
  ASSERT_EQ(lines.size(), 1u) << "once per run";
  EXPECT_NE(lines[0].find("Entries stay absolute"), std::string::npos) << lines[0];
}
#endif

constexpr PathSyntax kSyntax = kPathSeparator == '\\' ? PathSyntax::kWindows : PathSyntax::kPosix;

// URI entries: each entry is the file:// URI of its path ("#" and blanks encoded, the names'
// UTF-8 byte by byte), in both formats; sorted in the order the paths sort in (not the URIs'
// text); in an extended playlist after its #EXTINF line; of the shifted path with the shift.
TEST_F(PlaylistOptionsTest, UriEntriesAreTheFileUrisOfThePaths) {
  for (const char* name :
       {"01 Hells Bells #1.mp3", "#4 Given the Dog a Bone.mp3", "B\xC3\xB6.mp3", "a.mp3"}) {
    dir.WriteFile(std::string("Music/AC DC/") + name);
  }
  const std::string root = *FileUri(Source(), kSyntax);
  SetCheck(Id::chkUriEntries, true);
  Run();
  testing::Strings lines = PlaylistLines("Mirror/AC DC/AC DC.m3u");
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (testing::Strings{root + "/AC%20DC/%234%20Given%20the%20Dog%20a%20Bone.mp3",
                                     root + "/AC%20DC/01%20Hells%20Bells%20%231.mp3",
                                     root + "/AC%20DC/B%C3%B6.mp3", root + "/AC%20DC/a.mp3"}));

  // Sorted, in both formats, extended or not: the plain run's order, each entry the URI of
  // its path's UTF-8 (a Windows .m3u holds the plain path in the code page), each #EXTINF line
  // as in the plain run.
  const auto lines_of = [&](Id format, bool uri) {
    Select(format);
    SetCheck(Id::chkUriEntries, uri);
    Run();
    return PlaylistLines(format == Id::optOutputM3U ? "Mirror/AC DC/AC DC.m3u"
                                                    : "Mirror/AC DC/AC DC.m3u8");
  };
  for (const bool extended : {false, true}) {
    SetCheck(Id::chkSortFilesInM3U, true);
    SetCheck(Id::chkExtendedM3U, extended);
    const testing::Strings paths = lines_of(Id::optOutputM3U8, false);
    for (const Id format : {Id::optOutputM3U, Id::optOutputM3U8}) {
      const testing::Strings plain = lines_of(format, false);
      const testing::Strings uris = lines_of(format, true);
      ASSERT_EQ(uris.size(), paths.size());
      ASSERT_EQ(plain.size(), paths.size());
      for (std::size_t i = 0; i < paths.size(); ++i) {
        const bool info = paths[i].starts_with('#');
        EXPECT_EQ(uris[i], info ? plain[i] : *FileUri(paths[i], kSyntax)) << extended << " " << i;
      }
    }
  }

  // With the shift, the URI of the shifted path.
  SetCheck(Id::chkSortFilesInM3U, false);
  SetCheck(Id::chkExtendedM3U, false);
  Select(Id::optOutputM3U);
  const std::string shift = kSyntax == PathSyntax::kPosix ? "/srv/music" : "\\\\nas\\music";
  SetCheck(Id::chkShiftLocation, true);
  SetText(Id::txtLocationShift, shift);
  Run();
  lines = PlaylistLines("Mirror/AC DC/AC DC.m3u");
  std::sort(lines.begin(), lines.end());
  const std::string shifted =
      kSyntax == PathSyntax::kPosix ? "file:///srv/music" : "file://nas/music";
  EXPECT_EQ(lines.back(), shifted + "/AC%20DC/a.mp3");
  EXPECT_EQ(lines.size(), 4u);
}

TEST_F(PlaylistOptionsTest, KeepUnchangedLeavesEqualPlaylistsAndRewritesChangedOnes) {
  dir.WriteFile("Music/Same/01.mp3");
  dir.WriteFile("Music/Same/02.mp3");
  dir.WriteFile("Music/Grown/01.mp3");
  dir.WriteFile("Music/Edited/01.mp3");
  dir.WriteFile("Music/Shrunk/01.mp3");
  dir.WriteFile("Music/Shrunk/02.mp3");
  ASSERT_EQ(Run().error_count, 0);
  SetCheck(Id::chkKeepUnchanged, true);
  Select(Id::optLogLevel_Info);
  for (const char* name : {"Same", "Grown", "Edited", "Shrunk"}) {
    Age(std::string("Mirror/") + name + "/" + name + ".m3u");
  }
  const auto aged = WriteTime("Mirror/Same/Same.m3u");
  dir.WriteFile("Music/Grown/02.mp3");
  // The same length, one byte different.
  dir.WriteFile("Mirror/Edited/Edited.m3u", S("Edited/01.mp4") + "\r\n");
  Age("Mirror/Edited/Edited.m3u");
  fs::remove(Native("Music/Shrunk/02.mp3"));

  const RunReport report = Run();

  EXPECT_EQ(report.playlists_created, 4) << "an unchanged playlist still counts";
  EXPECT_EQ(report.files_listed, 6);
  EXPECT_EQ(WriteTime("Mirror/Same/Same.m3u"), aged);
  EXPECT_EQ(PlaylistLines("Mirror/Same/Same.m3u").size(), 2u);
  for (const char* name : {"Grown", "Edited", "Shrunk"}) {
    const std::string playlist = std::string("Mirror/") + name + "/" + name + ".m3u";
    EXPECT_GT(WriteTime(playlist), aged) << playlist;
  }
  EXPECT_EQ(PlaylistLines("Mirror/Grown/Grown.m3u").size(), 2u);
  EXPECT_EQ(PlaylistLines("Mirror/Edited/Edited.m3u"), testing::Strings{S("Edited/01.mp3")});
  EXPECT_EQ(PlaylistLines("Mirror/Shrunk/Shrunk.m3u"), testing::Strings{S("Shrunk/01.mp3")});
  EXPECT_EQ(LinesTagged("NF0: Unchanged"),
            testing::Strings{"NF0: Unchanged: " + O("Same/Same.m3u")});
  EXPECT_EQ(Names("Mirror/Same"), testing::Strings{"Same.m3u"}) << "no temporary file left";
}

}  // namespace
}  // namespace velmora
