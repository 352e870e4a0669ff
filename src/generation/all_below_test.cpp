// The playlists of everything below a folder: one in the mirror folder of each folder with
// wanted files in more than one folder of its subtree, its entries those of the subtree's
// playlists in the walk's order, in the form the options give from where it lies.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "generation/generate_mirror.h"
#include "generation/test_support.h"
#include "testing/audio_files.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::Concat;
using testing::kWalkAlone;
using testing::kWorkAhead;
using testing::Strings;

class AllBelowTest : public testing::RunFixture {
 protected:
  AllBelowTest() {
    SetCheck(Id::chkAllBelow, true);
    // An artist with one album, a band with a song of its own and two albums.
    dir.WriteFile("Music/Solo Artist/Only Album/01.mp3");
    dir.WriteFile("Music/Solo Artist/Only Album/02.mp3");
    dir.WriteFile("Music/Band/band.mp3");
    dir.WriteFile("Music/Band/cover.jpg");
    dir.WriteFile("Music/Band/Album A/a1.mp3");
    dir.WriteFile("Music/Band/Album A/a2.mp3");
    dir.WriteFile("Music/Band/Album B/b1.mp3");
  }

  // The entries of the Band's playlists in the walk's order (sub-folders in the reverse of
  // the listing's), each folder's part from `prefix`.
  Strings BandEntries(const std::string& prefix) const {
    return {prefix + Native("Band/band.mp3"), prefix + Native("Band/Album B/b1.mp3"),
            prefix + Native("Band/Album A/a1.mp3"), prefix + Native("Band/Album A/a2.mp3")};
  }
  Strings SoloEntries(const std::string& prefix) const {
    return {prefix + Native("Solo Artist/Only Album/01.mp3"),
            prefix + Native("Solo Artist/Only Album/02.mp3")};
  }
  // Whether `relative` names a file or a folder.
  bool Exists(const std::string& relative) const { return fs::exists(fs::u8path(At(relative))); }
};

// Written where more than one folder below holds wanted files (the library, the band), never
// where one folder holds them all (the solo artist, each album); counted as playlists.
TEST_F(AllBelowTest, OnePlaylistOfEverythingBelowEachFolderOfSeveralPlaylists) {
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "work ahead" : "the walk alone");
    tuning = ahead ? kWorkAhead : kWalkAlone;
    const RunReport report = Run();
    EXPECT_EQ(report.error_count, 0);
    EXPECT_EQ(report.files_listed, 6) << "each file once";
    EXPECT_EQ(report.playlists_created, 6) << "four folders' and two of everything below";
    EXPECT_EQ(PlaylistLines("Mirror/.m3u"), Concat({SoloEntries(S()), BandEntries(S())}));
    EXPECT_EQ(PlaylistLines("Mirror/Band/.m3u"), BandEntries(S()));
    EXPECT_EQ(Names("Mirror/Solo Artist"), Strings{"Only Album"});
    EXPECT_EQ(Names("Mirror/Band/Album A"), Strings{"Album A.m3u"});
  }
}

// A deep tree, a file at every level, and a wide one: each level's playlist holds its own
// entries and every one below, in the walk's order; the last level, alone, has none.
TEST_F(AllBelowTest, EveryLevelOfADeepAndWideTree) {
  fs::remove_all(fs::u8path(Source()));
  std::string folder;
  Strings chain;
  for (int level = 1; level <= 30; ++level) {
    folder.append("L").append(std::to_string(level)).append("/");
    dir.WriteFile("Music/" + folder + "a.mp3");
    chain.push_back(S(folder + "a.mp3"));
  }
  Strings wide;
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "W%03d", i);
    dir.WriteFile(std::string("Music/Wide/") + name + "/x.mp3");
    wide.insert(wide.begin(), S(std::string("Wide/") + name + "/x.mp3"));  // the reverse
  }
  const RunReport report = Run();
  EXPECT_EQ(report.error_count, 0);
  EXPECT_EQ(report.playlists_created, 330 + 1 + 29 + 1);
  EXPECT_EQ(PlaylistLines("Mirror/.m3u"), Concat({wide, chain}));
  EXPECT_EQ(PlaylistLines("Mirror/Wide/.m3u"), wide);
  std::string at;
  for (int level = 1; level <= 29; ++level) {
    at.append("L").append(std::to_string(level)).append("/");
    EXPECT_EQ(PlaylistLines("Mirror/" + at + ".m3u"),
              Strings(chain.begin() + (level - 1), chain.end()))
        << at;
  }
  EXPECT_FALSE(Exists("Mirror/" + folder + ".m3u"));
}

// Each playlist in the form of the options, from its own folder: relative entries lead from
// the mirror folder it lies in; one folder higher moves the folders' own playlists, not
// these, so that a folder's mirror holds its sub-folders' playlists beside this one; #EXTINF
// lines go with their entries; a sorted or track-ordered playlist's part keeps its order.
TEST_F(AllBelowTest, EntriesInTheFormOfTheOptionsFromWhereThePlaylistLies) {
  {
    SCOPED_TRACE("relative");
    SetCheck(Id::chkRelativeEntries, true);
    ASSERT_EQ(Run().error_count, 0);
    const std::string up = Native("../Music/");
    EXPECT_EQ(PlaylistLines("Mirror/.m3u"), Concat({SoloEntries(up), BandEntries(up)}));
    EXPECT_EQ(PlaylistLines("Mirror/Band/.m3u"), BandEntries(Native("../../Music/")));
    EXPECT_EQ(PlaylistLines("Mirror/Band/Album A/Album A.m3u"),
              (Strings{Native("../../../Music/Band/Album A/a1.mp3"),
                       Native("../../../Music/Band/Album A/a2.mp3")}));
    SetCheck(Id::chkRelativeEntries, false);
  }
  {
    SCOPED_TRACE("one folder higher, shifted");
    fs::remove_all(fs::u8path(Output()));
    SetCheck(Id::chkCreateM3UFileOneLevelHigher, true);
    SetCheck(Id::chkShiftLocation, true);
    SetText(Id::txtLocationShift, Native("//nas/music"));
    ASSERT_EQ(Run().error_count, 0);
    EXPECT_EQ(Names("Mirror/Band"),
              (Strings{".m3u", "Album A", "Album A.m3u", "Album B", "Album B.m3u"}));
    EXPECT_EQ(PlaylistLines("Mirror/Band/.m3u"), BandEntries(Native("//nas/music/")));
    EXPECT_TRUE(Exists("Mirror/Band.m3u"));
    SetCheck(Id::chkCreateM3UFileOneLevelHigher, false);
    SetCheck(Id::chkShiftLocation, false);
  }
  {
    SCOPED_TRACE("extended, track order, m3u8");
    fs::remove_all(fs::u8path(Output()));
    dir.WriteFile(
        "Music/Band/Album A/a1.mp3",
        testing::Id3v2Tag(4, {{"TIT2", "Second"}, {"TRCK", "2"}}) + testing::MpegFrames(100));
    dir.WriteFile(
        "Music/Band/Album A/a2.mp3",
        testing::Id3v2Tag(4, {{"TIT2", "First"}, {"TRCK", "1"}}) + testing::MpegFrames(100));
    SetCheck(Id::chkExtendedM3U, true);
    SetCheck(Id::chkTrackOrder, true);
    Select(Id::optOutputM3U8);
    ASSERT_EQ(Run().error_count, 0);
    EXPECT_EQ(PlaylistLines("Mirror/Band/.m3u8"),
              (Strings{"#EXTM3U", "#EXTINF:-1,band", S("Band/band.mp3"), "#EXTINF:-1,b1",
                       S("Band/Album B/b1.mp3"), "#EXTINF:3,First", S("Band/Album A/a2.mp3"),
                       "#EXTINF:3,Second", S("Band/Album A/a1.mp3")}));
    EXPECT_FALSE(Exists("Mirror/Band/.m3u"));
  }
}

// A sub-folder named like the playlist keeps its mirror: the playlist that would replace it
// is a failure of its own, through the error policy, and the run goes on.
TEST_F(AllBelowTest, ASubFolderOfThePlaylistsNameIsNeverReplaced) {
  dir.WriteFile("Music/Band/.m3u/hidden.mp3");
  headless.default_answer = MessageAnswer::kYes;
  const RunReport report = Run();
  EXPECT_EQ(report.error_count, 1);
  EXPECT_TRUE(fs::is_directory(fs::u8path(O("Band/.m3u"))));
  EXPECT_EQ(PlaylistLines("Mirror/Band/.m3u/.m3u.m3u"), Strings{S("Band/.m3u/hidden.mp3")});
  const Strings lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      testing::kErrorHead + "Last M3UFile(" + O("Band/.m3u") + "): "),
            lines.end());
  EXPECT_EQ(PlaylistLines("Mirror/.m3u").size(), 7u) << "the library's is written";
}

// A playlist that cannot be written or put in place goes to the error policy at that step and
// is given up, never placed cut short; answered Yes, the run goes on and places the others.
TEST_F(AllBelowTest, AFailingWriteOrCloseIsAnErrorOfItsOwnStep) {
  const struct {
    const char* what;
    testing::FsOp op;
    const char* failed;  // the playlist that fails first
    const char* placed;  // the one placed all the same
  } kCases[] = {
      // The library's starts at the band's own playlist, before the band's at its album's.
      {"a write", testing::FsOp::kWriteLine, "Mirror/.m3u", "Mirror/Band/.m3u"},
      // The band's is put in place first, as the walk leaves the band.
      {"the close", testing::FsOp::kTextClose, "Mirror/Band/.m3u", "Mirror/.m3u"},
  };
  headless.default_answer = MessageAnswer::kYes;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(fs::u8path(Output()));
    faulty.Inject({.op = c.op, .error = ENOSPC, .path_part = Sep() + ".m3u", .times = 1});
    const RunReport report = Run();
    EXPECT_EQ(report.error_count, 1);
    EXPECT_EQ(report.playlists_created, 5);
    EXPECT_FALSE(Exists(c.failed));
    EXPECT_TRUE(Exists(c.placed));
    const Strings lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        testing::kErrorHead + "Last M3UFile(" + At(c.failed) + "): "),
              lines.end());
    for (const std::string folder : {"Mirror", "Mirror/Band"}) {
      for (const std::string& name : Names(folder)) {
        EXPECT_FALSE(name.ends_with(".tmp")) << folder << "/" << name;
      }
    }
    faulty.ClearFaults();
  }
}

// Cancel in the middle leaves no playlist cut short: those being written are given up, and
// older ones stay as they were.
TEST_F(AllBelowTest, CancelLeavesNoPlaylistCutShort) {
  dir.WriteFile("Mirror/.m3u", "older\r\n");
  // The walk processes messages after each folder: the library, the solo artist, its album,
  // the band and its second album, where both playlists have taken the entries of several.
  headless.on_process_messages = [this] {
    if (headless.process_count() == 5) {
      EXPECT_TRUE(window.Click("btnCancel"));
    }
  };
  EXPECT_EQ(Run().outcome, RunOutcome::kCancelled);
  EXPECT_EQ(dir.ReadFile("Mirror/.m3u"), "older\r\n");
  EXPECT_FALSE(Exists("Mirror/Band/.m3u"));
  for (const std::string folder : {"Mirror", "Mirror/Band"}) {
    for (const std::string& name : Names(folder)) {
      EXPECT_FALSE(name.ends_with(".tmp")) << folder << "/" << name;
    }
  }
}

// A run again with unchanged playlists kept leaves these untouched as well; without the
// option nothing of the kind is written.
TEST_F(AllBelowTest, AnUnchangedRerunRewritesNothingAndTheOptionOffWritesNone) {
  SetCheck(Id::chkKeepUnchanged, true);
  Select(Id::optLogLevel_Info);
  ASSERT_EQ(Run().error_count, 0);
  const auto written = fs::last_write_time(fs::u8path(O(".m3u")));
  const auto band = fs::last_write_time(fs::u8path(O("Band/.m3u")));
  fs::last_write_time(fs::u8path(O(".m3u")), written - std::chrono::hours(1));
  ASSERT_EQ(Run().error_count, 0);
  EXPECT_EQ(fs::last_write_time(fs::u8path(O(".m3u"))), written - std::chrono::hours(1));
  EXPECT_EQ(fs::last_write_time(fs::u8path(O("Band/.m3u"))), band);
  const Strings lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "NF0: Unchanged: " + O(".m3u")), lines.end());

  fs::remove_all(fs::u8path(Output()));
  SetCheck(Id::chkAllBelow, false);
  const RunReport report = Run();
  EXPECT_EQ(report.playlists_created, 4);
  EXPECT_FALSE(Exists("Mirror/.m3u"));
  EXPECT_FALSE(Exists("Mirror/Band/.m3u"));
}

}  // namespace
}  // namespace velmora
