#include "folders/pending_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/audio_files.h"
#include "testing/faulty_file_system.h"
#include "testing/path_as_title_reader.h"
#include "testing/slow_file_system.h"
#include "testing/temp_dir.h"

namespace velmora {
namespace {

using testing::FaultyFileSystem;
using testing::FsOp;
using testing::PathAsTitleReader;
using testing::SlowFileSystem;
using testing::TempDir;

// What a walk saw: each folder taken, then its entries (name and attribute word) or its error.
using Seen = std::vector<std::string>;

// A depth-first walk like the generation run's. Every `skip_every`-th folder is taken and not
// listed (its mirror folder could not be made), and after `stop_after` folders the read-ahead
// is stopped.
// What the stack held at most.
struct Peaks {
  std::size_t bytes = 0;
  std::size_t open_folders = 0;
};

// With `tags`, the walk asks for the tags of each entry, as the generation run does, and puts
// into `*tagged` each file whose tags it got, by the title they gave.
Seen Walk(FileSystem& fs, const std::string& root, const ReadAheadLimits& limits,
          int skip_every = 0, int stop_after = -1, Peaks* peaks = nullptr,
          const ReadAheadTags& tags = {}, std::vector<std::string>* tagged = nullptr) {
  Seen seen;
  PendingFolders pending(fs, limits, tags);
  pending.PushRoot(root);
  for (int taken = 1; !pending.empty(); ++taken) {
    const std::string folder = pending.Pop();
    seen.push_back("folder " + folder);
    if (taken == stop_after) pending.StopAhead();
    if (skip_every > 0 && taken % skip_every == 0) continue;
    DirEntry entry;
    int error = 0;
    std::shared_ptr<FolderTags> folder_tags;
    std::unique_ptr<DirListing> listing = pending.ListTaken(&entry, &error, &folder_tags);
    if (listing == nullptr) {
      seen.push_back("error " + std::to_string(error));
      continue;
    }
    std::vector<std::string> names;
    std::size_t index = 0;
    do {
      const TrackTags* got = folder_tags != nullptr ? folder_tags->Get(index) : nullptr;
      ++index;
      if (got != nullptr && tagged != nullptr)
        tagged->push_back(folder + entry.name + "\t" + got->title);
      if (entry.name == "." || entry.name == "..") continue;
      names.push_back(entry.name + " " + std::to_string(entry.attributes));
      if (IsFolderNotLink(entry.attributes)) pending.PushSub(entry.name);
    } while (listing->Next(&entry));
    seen.insert(seen.end(), names.begin(), names.end());
  }
  if (peaks != nullptr) *peaks = {pending.peak_bytes(), pending.peak_open_folders()};
  return seen;
}

class PendingFoldersTest : public ::testing::Test {
 protected:
  PendingFoldersTest() {
    for (int a = 0; a < 6; ++a) {
      for (int b = 0; b < 5; ++b) {
        const std::string album = "lib/A" + std::to_string(a) + "/B" + std::to_string(b);
        for (int t = 0; t < 3; ++t) dir.WriteFile(album + "/t" + std::to_string(t) + ".mp3");
      }
    }
    dir.MakeFolders("lib/A3/Locked/Inner");
    // A deep branch with a sibling pending at every level: more parents wait than are held.
    std::string deep = "lib/deep";
    for (int level = 0; level < 40; ++level) {
      dir.WriteFile(deep + "/side/s" + std::to_string(level) + ".mp3");
      deep += "/d";
    }
    dir.WriteFile(deep + "/bottom.mp3");
    dir.WriteFile("lib/wide/" + std::string(200, 'w') + ".mp3");
    for (int i = 0; i < 300; ++i) dir.WriteFile("lib/wide/f" + std::to_string(i) + ".ogg");
    fs.Inject({.op = FsOp::kListFirst, .error = EACCES, .path_part = "Locked"});
  }
  std::string Root() const { return dir / "lib/"; }

  TempDir dir;
  FaultyFileSystem fs;
};

// Whatever the threads and limits, the walk takes the same folders in the same order and sees
// the same entries and the same errors as when it lists each folder itself; folders taken and
// not listed, and a stop in the middle, change nothing either.
TEST_F(PendingFoldersTest, TheWalkSeesWhatItWouldSeeListingEachFolderItself) {
  const struct {
    const char* what;
    ReadAheadLimits limits;
  } kCases[] = {
      {"one thread", {.threads = 1}},
      {"eight threads", {.threads = 8}},
      {"one folder ahead", {.threads = 4, .distance = 1}},
      {"one listing held", {.threads = 4, .max_folders = 1}},
      {"one byte held", {.threads = 4, .max_bytes = 1}},
      {"little room, far ahead", {.threads = 3, .distance = 100, .max_folders = 5}},
      {"room for less than the wide listing", {.threads = 4, .max_bytes = 4096}},
      {"one parent held open", {.threads = 4, .open_folders = 1}},
      {"three parents held open, alone", {.threads = 0, .open_folders = 3}},
  };
  const Seen plain = Walk(fs, Root(), {.threads = 0});
  ASSERT_GT(plain.size(), 100u);
  ASSERT_NE(std::find(plain.begin(), plain.end(), "error " + std::to_string(EACCES)), plain.end());
  for (const auto& [skip_every, stop_after] : {std::pair{0, -1}, {3, -1}, {0, 7}, {4, 20}}) {
    const Seen sequential = Walk(fs, Root(), {.threads = 0}, skip_every, stop_after);
    for (const auto& c : kCases) {
      Peaks peaks;
      EXPECT_EQ(Walk(fs, Root(), c.limits, skip_every, stop_after, &peaks), sequential)
          << c.what << ", skipping every " << skip_every << ", stopping after " << stop_after;
      EXPECT_LE(peaks.bytes, c.limits.max_bytes) << c.what;
      EXPECT_LE(peaks.open_folders, c.limits.open_folders) << c.what;
    }
  }
}

// A parent let go and opened again must be the folder it was: one swapped meanwhile for
// another real folder of the same name gives its pending sub-folders kErrorMoved, never the
// other folder's entries.
TEST_F(PendingFoldersTest, AParentOpenedAgainMustBeTheSameFolder) {
  dir.WriteFile("top/A/x/in-x.mp3");
  dir.WriteFile("top/A/y/y1/in-y1.mp3");
  dir.WriteFile("elsewhere/A/x/secret.mp3");
  PendingFolders pending(RealFileSystem(), {.threads = 0, .open_folders = 1});
  const auto list = [&](std::vector<std::string>* names) {
    DirEntry entry;
    int error = 0;
    std::unique_ptr<DirListing> listing = pending.ListTaken(&entry, &error);
    if (listing == nullptr) return error;
    do {
      if (entry.name == "." || entry.name == "..") continue;
      names->push_back(entry.name);
      if (IsFolderNotLink(entry.attributes)) pending.PushSub(entry.name);
    } while (listing->Next(&entry));
    std::sort(names->begin(), names->end());
    return 0;
  };
  std::vector<std::string> names;
  pending.PushRoot(dir / "top/");
  pending.Pop();
  ASSERT_EQ(list(&names), 0);
  ASSERT_EQ(pending.Pop(), dir / "top/A/");
  ASSERT_EQ(list(&names), 0);  // pushes x and y: A is held for them
  ASSERT_FALSE(pending.empty());
  // y and y1 first (the reverse of the listing order is the file system's), holding y and
  // letting A go; then A is swapped before x is taken.
  std::string next = pending.Pop();
  if (next != dir / "top/A/y/") {
    std::string other = pending.Pop();
    ASSERT_EQ(other, dir / "top/A/y/");
    GTEST_SKIP() << "the file system lists x after y";
  }
  names.clear();
  ASSERT_EQ(list(&names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"y1"});
  ASSERT_EQ(pending.Pop(), dir / "top/A/y/y1/");
  names.clear();
  ASSERT_EQ(list(&names), 0);
  EXPECT_LE(pending.peak_open_folders(), 1u);
  std::filesystem::rename(dir / "top/A", dir / "A.away");
  std::filesystem::rename(dir / "elsewhere/A", dir / "top/A");
  ASSERT_EQ(pending.Pop(), dir / "top/A/x/");
  names.clear();
  EXPECT_EQ(list(&names), kErrorMoved);
  EXPECT_EQ(names, std::vector<std::string>{});
}

// With the tags of the files read along with the listings, the walk sees what it sees without
// them, within the same bounds of memory and open folders. Each file's tags come by its own
// path, and are read once where no listing has to be dropped for room; every folder that fits
// in memory comes with its files' tags, the walk's own folders included; a listing that would
// pass the bound is streamed without them.
TEST_F(PendingFoldersTest, TagsAreReadWithTheListingsWithinTheSameBounds) {
  const struct {
    const char* what;
    ReadAheadLimits limits;
    bool all_tagged;  // every file of the tree comes with its tags
    bool once;        // no listing is dropped, so no file's tags are read twice
  } kCases[] = {
      {"room for all", {.threads = 4}, true, true},
      {"one folder ahead", {.threads = 4, .distance = 1}, true, true},
      {"one parent held open", {.threads = 4, .open_folders = 1}, true, true},
      {"one listing held", {.threads = 2, .max_folders = 1}, true, false},
      {"room for less than the wide listing", {.threads = 4, .max_bytes = 4096}, false, false},
      {"one byte held", {.threads = 4, .max_bytes = 1}, false, true},
  };
  const auto is_file = [](const DirEntry& entry) {
    return (entry.attributes & kAttrDirectory) == 0;
  };
  const Seen plain = Walk(fs, Root(), {.threads = 0});
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "lib")) {
    files += entry.is_regular_file();
  }
  for (const auto& c : kCases) {
    PathAsTitleReader reader;
    std::vector<std::string> tagged;
    Peaks peaks;
    EXPECT_EQ(Walk(fs, Root(), c.limits, 0, -1, &peaks,
                   ReadAheadTags{.reader = &reader, .wanted = is_file}, &tagged),
              plain)
        << c.what;
    EXPECT_LE(peaks.bytes, c.limits.max_bytes) << c.what;
    EXPECT_LE(peaks.open_folders, c.limits.open_folders) << c.what;
    for (const std::string& line : tagged) {
      const std::size_t space = line.find('\t');
      EXPECT_EQ(line.substr(space + 1), line.substr(0, space)) << c.what;
    }
    if (c.all_tagged) {
      EXPECT_EQ(tagged.size(), files) << c.what;
    } else {
      EXPECT_LT(tagged.size(), files) << c.what;
    }
    if (!c.once) continue;
    for (const auto& [path, reads] : reader.reads) EXPECT_EQ(reads, 1) << c.what << ": " << path;
  }
}

// Listings overlap: on a server that answers each call after 2 ms, four threads list the tree
// in far fewer waits on the walk's thread than one at a time would need.
TEST_F(PendingFoldersTest, ListingsAreReadWhileTheWalkWorks) {
  SlowFileSystem slow(fs, std::chrono::milliseconds(2));
  const auto time = [&](int threads) {
    const auto start = std::chrono::steady_clock::now();
    const Seen seen = Walk(slow, Root(), {.threads = threads});
    return std::pair{std::chrono::steady_clock::now() - start, seen};
  };
  const auto [alone, seen_alone] = time(0);
  const auto [ahead, seen_ahead] = time(4);
  EXPECT_EQ(seen_ahead, seen_alone);
  EXPECT_LT(ahead, alone * 3 / 4);
}

// The sub-folder taken right after its parent was listed (the last one pushed, taken at once)
// is read by a worker too, while the walk makes its mirror folder: the walk lists hardly any
// folder itself, with tags read along or without.
TEST(PendingFoldersFirstSubTest, TheSubFolderTakenFirstIsReadAheadToo) {
  TempDir dir;
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 3; ++b) {
      dir.WriteFile("lib/A" + std::to_string(a) + "/B" + std::to_string(b) + "/t.mp3");
    }
  }
  PathAsTitleReader reader;
  const struct {
    const char* what;
    ReadAheadTags tags;
  } kCases[] = {
      {"listings only", {}},
      {"with tags", {.reader = &reader, .wanted = [](const DirEntry&) { return true; }}},
  };
  for (const auto& c : kCases) {
    SlowFileSystem slow(RealFileSystem(), std::chrono::milliseconds(5));
    PendingFolders pending(slow, {.threads = 4}, c.tags);
    pending.PushRoot(dir / "lib/");
    std::vector<std::string> taken;
    while (!pending.empty()) {
      taken.push_back(pending.Pop());
      slow.Wait();  // its mirror folder is made
      DirEntry entry;
      int error = 0;
      std::unique_ptr<DirListing> listing = pending.ListTaken(&entry, &error);
      ASSERT_NE(listing, nullptr) << c.what << ": " << taken.back();
      bool files = false;
      do {
        if (entry.name == "." || entry.name == "..") continue;
        if (IsFolderNotLink(entry.attributes)) {
          pending.PushSub(entry.name);
        } else {
          files = true;
        }
      } while (listing->Next(&entry));
      listing.reset();
      if (files) slow.Wait();  // its playlist is written; a folder of folders has none
    }
    EXPECT_EQ(taken.size(), 1u + 4 + 4 * 3) << c.what;
    // The folder to mirror, and at most one folder whose worker a busy machine (or wine, whose
    // server answers one call at a time) did not start within the mirror folder's call; before
    // the taken folder stayed open to the workers, the walk listed 5 or 6 of these 17 itself.
    EXPECT_LE(pending.listed_by_walk(), 2u) << c.what;
  }
}

// The tags read ahead are the whole record of each file, its disc and track numbers with its
// title: a two-disc album in one folder, its files named by title alone, in each format, with
// an untagged file among them.
TEST(PendingFoldersNumbersTest, TheTagsReadAheadCarryTheDiscAndTrackNumbers) {
  using testing::Id3Frame;
  TempDir dir;
  const std::string album = "lib/Album/";
  dir.WriteFile(album + "Hunter.mp3",
                testing::Id3v2Tag(4, {{"TPOS", "1/2"}, {"TRCK", "1"}}) + testing::MpegFrames(9));
  dir.WriteFile(album + "J\xC3\xB3ga.flac",
                testing::FlacFile(44100, 44100, {"DISCNUMBER=1", "TRACKNUMBER=02/12"}));
  dir.WriteFile(album + "Unravel.m4a", testing::Mp4File(1000, 3000,
                                                        {testing::Mp4NumbersItem("disk", 1, 2),
                                                         testing::Mp4NumbersItem("trkn", 3, 12)}));
  dir.WriteFile(album + "Bachelorette.ogg",
                testing::OggVorbisFile(44100, 44100, {"DISCNUMBER=2/2", "TRACKNUMBER=1"}));
  dir.WriteFile(album + "Alarm Call.opus",
                testing::OpusFile(48000, {"DISCNUMBER=2", "TRACKNUMBER=2/12"}));
  dir.WriteFile(album + "5 Years.wma",
                testing::AsfFile(1000, "5 Years", "",
                                 {{.name = "WM/PartOfSet", .text = "2/2"},
                                  {.name = "WM/TrackNumber", .number = 3, .is_number = true}}));
  dir.WriteFile(album + "Immature.mp3", testing::MpegFrames(9));
  const std::map<std::string, std::pair<int, std::optional<int>>> expected = {
      {"Hunter.mp3", {1, 1}},
      {"J\xC3\xB3ga.flac", {1, 2}},
      {"Unravel.m4a", {1, 3}},
      {"Bachelorette.ogg", {2, 1}},
      {"Alarm Call.opus", {2, 2}},
      {"5 Years.wma", {2, 3}},
      {"Immature.mp3", {1, std::nullopt}}};

  PendingFolders pending(RealFileSystem(), {.threads = 4},
                         {.reader = &RealTagReader(), .wanted = [](const DirEntry& e) {
                            return !IsFolderNotLink(e.attributes);
                          }});
  pending.PushRoot(dir / "lib/");
  std::map<std::string, std::pair<int, std::optional<int>>> numbers;
  while (!pending.empty()) {
    pending.Pop();
    DirEntry entry;
    int error = 0;
    std::shared_ptr<FolderTags> tags;
    std::unique_ptr<DirListing> listing = pending.ListTaken(&entry, &error, &tags);
    ASSERT_NE(listing, nullptr);
    std::size_t index = 0;
    do {
      const TrackTags* got = tags != nullptr ? tags->Get(index) : nullptr;
      ++index;
      if (entry.name == "." || entry.name == "..") continue;
      if (IsFolderNotLink(entry.attributes)) pending.PushSub(entry.name);
      if (got != nullptr) numbers[entry.name] = {got->disc, got->track};
    } while (listing->Next(&entry));
  }
  EXPECT_EQ(numbers, expected);
}

// Destroying the stack while workers wait for a slow server returns once the calls in flight
// have answered: no thread outlives it, and the listings never asked for are dropped.
TEST_F(PendingFoldersTest, EndingTheWalkStopsTheWorkersAtOnce) {
  SlowFileSystem slow(fs, std::chrono::milliseconds(50));
  const auto start = std::chrono::steady_clock::now();
  {
    PendingFolders pending(slow, {.threads = 4});
    pending.PushRoot(Root());
    pending.Pop();
    DirEntry first;
    int error = 0;
    ASSERT_NE(pending.ListTaken(&first, &error), nullptr);  // the workers start here
    for (int i = 0; i < 100; ++i) pending.PushSub("A0");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_LE(slow.waits(), 1 + 4);  // the first listing, four begun, none read on after the stop
}

}  // namespace
}  // namespace velmora
