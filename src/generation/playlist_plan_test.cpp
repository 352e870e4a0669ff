// The playlists worked out ahead of the walk are the walk's own, byte for byte: whatever the
// options, a run that writes every playlist itself leaves each folder's playlist exactly as
// the planner has it, where the planner has one.

#include "generation/playlist_plan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "folders/folder_tags.h"
#include "generation/generate_mirror.h"
#include "generation/test_support.h"
#include "sortedlist/sorted_list.h"
#include "testing/audio_files.h"

namespace velmora {
namespace {

using testing::kWalkAlone;
using testing::Strings;

class PlaylistPlanTest : public testing::RunFixture {
 protected:
  PlaylistPlanTest() {
    for (const char* folder : {"Artist A/Album 1", "Artist A/Album 2", "Artist B/Solo"}) {
      // Without sorting the entries come in NTFS's order, not the listing's: "_" after the
      // letters, capitals and small letters alike, names alike in their first 8 bytes.
      for (const char* name : {"01 Intro.mp3", "#4 Given.MP3", " lead.mp3", "\xC3\x84rger.ogg",
                               "b.OGG", "cover.jpg", "notes.txt", "Track 10.mp3", "Track 2.mp3",
                               "_intro.mp3", "Zoo.mp3", "track 011.mp3", "Track 01.mp3"}) {
        dir.WriteFile(std::string("Music/") + folder + "/" + name);
      }
    }
#ifndef _WIN32
    dir.WriteFile("Music/Artist B/Solo/caf\xE9.mp3");  // no UTF-8
    dir.WriteFile("Music/Artist B/Solo/ABC.mp3");      // names that differ only in case
    dir.WriteFile("Music/Artist B/Solo/abc.mp3");
#endif
    // Tags that are read, with disc and track numbers, and tags whose reads are given up: a
    // file of zeros searched to its bound for an audio frame, a comment block of too many
    // comments.
    dir.WriteFile(
        "Music/Artist A/Album 2/Hunter.mp3",
        testing::Id3v2Tag(
            4, {{"TPE1", "Bj\xC3\xB6rk"}, {"TIT2", "Hunter"}, {"TPOS", "1/2"}, {"TRCK", "03/12"}}) +
            testing::MpegFrames(100));
    dir.WriteFile("Music/Artist A/Album 2/J\xC3\xB3ga.flac",
                  testing::FlacFile(44100, 441000, {"TITLE=J\xC3\xB3ga", "DISCNUMBER=2"}));
    dir.WriteFile("Music/Artist A/Album 1/zeros.mp3");
    std::filesystem::resize_file(std::filesystem::u8path(At("Music/Artist A/Album 1/zeros.mp3")),
                                 1 << 20);
    // Ties and numbers before the names' order.
    dir.WriteFile("Music/Artist A/Album 1/z.ogg",
                  testing::OggVorbisFile(44100, 88200, {"DISCNUMBER=1", "TRACKNUMBER=2/9"}));
    dir.WriteFile("Music/Artist A/Album 1/Y.mp3",
                  testing::Id3v2Tag(4, {{"TRCK", "2"}}) + testing::MpegFrames(100));
    dir.WriteFile("Music/Artist A/Album 1/x.flac",
                  testing::FlacFile(44100, 441000, {"TRACKNUMBER=1", "DISCNUMBER=2"}));
    std::vector<std::string> comments(TagReadBounds::kListEntries, "A=");
    comments.push_back("TITLE=Too many");
    dir.WriteFile("Music/Artist A/Album 1/comments.flac",
                  testing::FlacFile(44100, 441000, comments));
  }

  // The bytes of `lines` written as the plan's file would be.
  std::string Written(const PlaylistAhead& plan) {
    const std::string path = At("written.m3u");
    std::filesystem::remove(std::filesystem::u8path(path));
    int error = 0;
    std::unique_ptr<TextFile> file = fs.CreateText(nullptr, path, plan.options, &error);
    EXPECT_NE(file, nullptr) << error;
    if (file == nullptr) return {};
    for (std::size_t i = 0; i < plan.lines.size(); ++i)
      EXPECT_EQ(file->WriteLine(plan.lines[i]), 0);
    EXPECT_EQ(file->Close(), 0);
    return dir.ReadFile("written.m3u");
  }

  // The listing of `folder` as the walk gets it.
  std::vector<DirEntry> Listing(const std::string& folder) {
    std::unique_ptr<Folder> open;
    EXPECT_EQ(fs.OpenFolder(folder, &open), 0);
    std::vector<DirEntry> entries;
    DirEntry entry;
    int error = 0;
    std::unique_ptr<DirListing> listing = fs.ListOpenFolder(*open, &entry, &error);
    if (listing == nullptr) return entries;
    do {
      entries.push_back(entry);
    } while (listing->Next(&entry));
    return entries;
  }

  // The tags of the files of `entries`, the listing of `folder`, as the read-ahead has them.
  std::shared_ptr<FolderTags> TagsOf(const std::string& folder,
                                     const std::vector<DirEntry>& entries) {
    std::vector<std::size_t> places;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (IsFolderAttribute(entries[i].attributes)) continue;
      places.push_back(i);
      names.push_back(entries[i].name);
    }
    return std::make_shared<FolderTags>(*tags, folder, std::move(places), std::move(names));
  }
};

TEST_F(PlaylistPlanTest, PlansAreThePlaylistsTheWalkWrites) {
  const struct {
    const char* what;
    bool sort = false;
    bool natural = false;
    bool higher = false;
    bool relative = false;
    bool shift = false;
    bool m3u8 = false;
    bool extended = false;
    bool uri = false;
    bool filter = true;
    bool track = false;
  } kCases[] = {
      // clang-format off
      {.what = "plain"},
      {.what = "sorted", .sort = true},
      {.what = "natural order", .sort = true, .natural = true},
      {.what = "one folder higher", .higher = true},
      {.what = "one folder higher, sorted", .sort = true, .higher = true},
      {.what = "relative", .relative = true},
      {.what = "relative, one folder higher, sorted", .sort = true, .higher = true, .relative = true},
      {.what = "shifted", .shift = true},
      {.what = "shifted, sorted", .sort = true, .shift = true},
      {.what = "m3u8", .m3u8 = true},
      {.what = "m3u8, sorted, relative", .sort = true, .relative = true, .m3u8 = true},
      {.what = "extended", .extended = true},
      {.what = "extended, sorted", .sort = true, .extended = true},
      {.what = "URI entries", .uri = true},
      {.what = "URI entries, sorted, shifted", .sort = true, .shift = true, .uri = true},
      {.what = "every file", .filter = false},
      {.what = "every file, sorted, extended", .sort = true, .extended = true, .filter = false},
      {.what = "track order", .track = true},
      {.what = "track order, sorted, extended", .sort = true, .extended = true, .track = true},
      {.what = "track order, natural order", .sort = true, .natural = true, .track = true},
      {.what = "track order, relative, one folder higher", .higher = true, .relative = true, .track = true},
      {.what = "track order, shifted, m3u8, URI entries", .shift = true, .m3u8 = true, .uri = true, .track = true},
      {.what = "track order, every file, extended", .extended = true, .filter = false, .track = true},
      // clang-format on
  };
  for (const char* given_up : {"Artist A/Album 1/zeros.mp3", "Artist A/Album 1/comments.flac"}) {
    ASSERT_EQ(tags->Read(S(given_up)).end, TagReadEnd::kGaveUp) << given_up;
  }
  tuning = kWalkAlone;
  SetText(Id::txtFilter, "mp3;OGG;flac");
  SetText(Id::txtLocationShift, Native("//nas/music"));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(std::filesystem::u8path(Output()));
    SetCheck(Id::chkSortFilesInM3U, c.sort);
    SetCheck(Id::chkNaturalOrder, c.natural);
    SetCheck(Id::chkCreateM3UFileOneLevelHigher, c.higher);
    SetCheck(Id::chkRelativeEntries, c.relative);
    SetCheck(Id::chkShiftLocation, c.shift);
    Select(c.m3u8 ? Id::optOutputM3U8 : Id::optOutputM3U);
    SetCheck(Id::chkExtendedM3U, c.extended);
    SetCheck(Id::chkUriEntries, c.uri);
    SetCheck(Id::chkUseFilter, c.filter);
    SetCheck(Id::chkTrackOrder, c.track);
    ASSERT_EQ(Run().outcome, RunOutcome::kCompleted);

    std::optional<clsSortedList<std::string>> sorted;
    if (c.sort) {
      sorted.emplace(MakeCaseBlindCollator({.numeric = c.natural}));
      sorted->SortMode(1);
    }
    NamesOrder names_order(sorted ? &*sorted : nullptr);
    const ExtensionFilter filter(system, "mp3;OGG;flac");
    std::unique_ptr<Folder> source, output;
    ASSERT_EQ(fs.OpenFolder(Source(), &source), 0);
    ASSERT_EQ(fs.OpenFolder(Output(), &output), 0);
    RunPlanner planner(system,
                       {.source_root = Source(),
                        .output_root = Output(),
                        .real_source = source->path(),
                        .real_output = output->path()},
                       filter, c.sort, {.numeric = c.natural}, &names_order, *tags, {});
    planner.Publish(PlaylistOptions::Of(window_run));
    // Tags read by the planner itself, or read ahead with the listing.
    for (const bool read_ahead :
         c.extended || c.track ? std::vector{false, true} : std::vector{false}) {
      for (const std::string folder : {"Artist A/Album 1", "Artist A/Album 2", "Artist B/Solo"}) {
        SCOPED_TRACE(folder + (read_ahead ? ", tags read ahead" : ""));
        const std::vector<DirEntry> entries = Listing(S(folder));
        const std::shared_ptr<FolderTags> ahead =
            read_ahead ? TagsOf(S(folder) + Sep(), entries) : nullptr;
        const std::shared_ptr<const PlaylistAhead> plan =
            planner.Plan(S(folder) + Sep(), entries, ahead.get());
        ASSERT_NE(plan, nullptr);
        const std::string album = folder.substr(folder.find('/') + 1);
        const std::string holder = c.higher ? folder.substr(0, folder.find('/')) : folder;
        const std::string name = album + (c.m3u8 ? ".m3u8" : ".m3u");
        EXPECT_EQ(plan->name, name);
        EXPECT_EQ(plan->in_parent, c.higher);
        EXPECT_EQ(plan->place_ahead, !c.higher);
        EXPECT_EQ(Written(*plan), dir.ReadFile("Mirror/" + holder + "/" + name));
      }
    }
  }
}

// A folder whose files the filter all leaves out has no playlist to plan, nor has a folder
// whose playlist the walk decides with more than the paths tell.
TEST_F(PlaylistPlanTest, NothingIsPlannedWhereTheWalkWritesNothingOrDecidesItself) {
  dir.WriteFile("Music/Art/cover.jpg");
  const ExtensionFilter filter(system, "mp3");
  RunPlanner planner(system,
                     {.source_root = Source(),
                      .output_root = Output(),
                      .real_source = Source(),
                      .real_output = Output()},
                     filter, false, {}, nullptr, *tags, {});
  EXPECT_EQ(planner.Plan(S("Art") + Sep(), Listing(S("Art")), nullptr), nullptr)
      << "no options published yet";
  planner.Publish(PlaylistOptions{});
  EXPECT_EQ(planner.Plan(S("Art") + Sep(), Listing(S("Art")), nullptr), nullptr) << "no file";
  EXPECT_NE(planner.Plan(S("Artist A/Album 1") + Sep(), Listing(S("Artist A/Album 1")), nullptr),
            nullptr);
  planner.Publish(PlaylistOptions{.relative = true});
  planner.SetRealPaths(Source(), "");
  EXPECT_EQ(planner.Plan(S("Artist A/Album 1") + Sep(), Listing(S("Artist A/Album 1")), nullptr),
            nullptr)
      << "no real path to start relative entries from";
}

// Reads the tags through the real reader, except that the read of a file whose name holds
// "stopped" ends as a read that a cancel stopped.
class StoppingTagReader : public TagReader {
 public:
  TrackTags Read(const std::string& path) override {
    if (path.find("stopped") == std::string::npos) return RealTagReader().Read(path);
    return TrackTags{.end = TagReadEnd::kCancelled};
  }
};

// A tag read that a cancel stopped leaves the playlist without that file's tags, and the walk
// stops in that folder: no plan holds it, whether the planner read the tags or they were read
// ahead.
TEST_F(PlaylistPlanTest, NoPlanHoldsATagReadThatACancelStopped) {
  dir.WriteFile("Music/Artist A/Album 1/02 stopped.mp3");
  const ExtensionFilter filter(system, "mp3");
  StoppingTagReader reader;
  tags = &reader;
  RunPlanner planner(system,
                     {.source_root = Source(),
                      .output_root = Output(),
                      .real_source = Source(),
                      .real_output = Output()},
                     filter, false, {}, nullptr, reader, {});
  const std::string folder = S("Artist A/Album 1") + Sep();
  const std::vector<DirEntry> entries = Listing(folder);
  planner.Publish(PlaylistOptions{.extended = false});
  EXPECT_NE(planner.Plan(folder, entries, nullptr), nullptr) << "no tags read";
  for (const PlaylistOptions& options :
       {PlaylistOptions{.extended = true}, PlaylistOptions{.track_order = true}}) {
    planner.Publish(options);
    EXPECT_EQ(planner.Plan(folder, entries, nullptr), nullptr);
    EXPECT_EQ(planner.Plan(folder, entries, TagsOf(folder, entries).get()), nullptr);
  }
}

// Which sub-folders' mirror folders may be made ahead: those whose mirror is their parent's and
// their name, that no playlist could be meant to take, within the length that is made.
TEST_F(PlaylistPlanTest, MirrorFoldersAreMadeAheadWhereNoStepBeforeCouldTakeTheirNames) {
  const ExtensionFilter filter(system, "mp3");
  RunPlanner planner(system, {.source_root = Source(), .output_root = Output()}, filter, false, {},
                     nullptr, *tags, {});
  const struct {
    std::string name;
    bool ahead;
  } kCases[] = {
      {"Album", true},
      {"Album.m3u", false},
      {"Album.M3U8", false},
      {"Album.m3u. ", false},  // Windows drops trailing dots and blanks
      {std::string(240, 'x'), false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(planner.MakesAhead(S("Artist/" + c.name) + Sep(), c.name), c.ahead) << c.name;
  }
  EXPECT_EQ(planner.NameKey("Dup. "), planner.NameKey("dup"));
  EXPECT_NE(planner.NameKey("Dup1"), planner.NameKey("dup"));
}

}  // namespace
}  // namespace velmora
