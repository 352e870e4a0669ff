// Runs with folders read ahead on worker threads against the same runs listing each folder
// when the walk reaches it: on random trees, with failures injected, questions answered Yes
// and No and a Cancel at a random point, everything that can be seen must be the same.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "generation/generate_mirror.h"
#include "generation/output_guard.h"
#include "generation/test_support.h"

namespace velmora {
namespace {

using testing::FsOp;
using testing::Strings;

// Everything a run shows or leaves behind.
struct Observed {
  Strings log;
  Strings statuses;
  std::vector<std::string> boxes;             // title, buttons, icon and text of each
  std::map<std::string, std::string> output;  // each file and folder below the output folder
  RunReport report;
  long long processed = 0;
};

bool operator==(const RunReport& a, const RunReport& b) {
  return a.outcome == b.outcome && a.files_listed == b.files_listed &&
         a.playlists_created == b.playlists_created && a.error_count == b.error_count;
}

bool operator==(const Observed& a, const Observed& b) {
  return a.log == b.log && a.statuses == b.statuses && a.boxes == b.boxes && a.output == b.output &&
         a.report == b.report && a.processed == b.processed;
}

class ReadAheadTest : public testing::RunFixture {
 protected:
  // A random library: folders up to four deep, files of wanted and unwanted kinds, and folders
  // whose names make them fail: "Locked" cannot be listed, "NoMirror" gets no mirror folder,
  // "NoList" no playlist.
  void MakeTree(std::mt19937& random) {
    int serial = 0;
    const auto pick = [&](int n) { return static_cast<int>(random() % n); };
    const auto folder_name = [&] {
      static const char* kKinds[] = {"Album",    "Artist", "Disc",  "Locked",
                                     "NoMirror", "NoList", "Ärger", "音楽"};
      const int kind = pick(12);  // the failing kinds come less often
      return std::string(kKinds[kind < 8 ? kind : kind % 3]) + std::to_string(serial++);
    };
    std::vector<std::pair<std::string, int>> todo = {{"Music", 0}};
    while (!todo.empty()) {
      const auto [folder, depth] = todo.back();
      todo.pop_back();
      dir.MakeFolders(folder);
      for (int f = pick(6); f > 0; --f) {
        static const char* kExtensions[] = {".mp3", ".ogg", ".MP3", ".txt"};
        dir.WriteFile(folder + "/t" + std::to_string(serial++) + kExtensions[pick(4)]);
      }
      if (depth < 4) {
        for (int d = pick(depth == 0 ? 6 : 4); d > 0; --d) {
          todo.emplace_back(folder + "/" + folder_name(), depth + 1);
        }
      }
    }
    faulty.Inject({.op = FsOp::kListFirst, .error = EACCES, .path_part = "Locked"});
    faulty.Inject({.op = FsOp::kCreateSubFolder, .error = EACCES, .path_part = "NoMirror"});
    faulty.Inject({.op = FsOp::kCreateText, .error = EACCES, .path_part = "NoList"});
  }

  // One run with `threads` reading ahead; the answers and the Cancel come from `seed`, so
  // that every run of one case gets the same ones.
  Observed RunWith(int threads, unsigned seed) {
    std::filesystem::remove_all(std::filesystem::u8path(Output()));
    std::filesystem::remove(std::filesystem::u8path(At("bin/velmora.LOG")));
    headless.ClearRecords();
    std::mt19937 random(seed);
    headless.answerer = [&](const MessageRecord&) {
      return random() % 4 == 0 ? MessageAnswer::kNo : MessageAnswer::kYes;
    };
    const long long cancel_at = static_cast<long long>(random() % 60);  // often never
    long long processed = 0;
    headless.on_process_messages = [&] {
      if (++processed == cancel_at) window.SetCancelRequested(true);
    };
    tuning.read_ahead_threads = threads;

    Observed seen;
    seen.report = Run();
    seen.log = LogLines();
    seen.statuses = Statuses();
    for (const MessageRecord& box : headless.messages()) {
      seen.boxes.push_back(box.title + "|" + std::to_string(static_cast<int>(box.buttons)) + "|" +
                           std::to_string(static_cast<int>(box.icon)) + "|" + box.text);
    }
    namespace fs = std::filesystem;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(fs::u8path(Output()), error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      const std::u8string name = fs::relative(it->path(), fs::u8path(Output())).u8string();
      const std::string relative(name.begin(), name.end());
      seen.output[relative] = it->is_directory() ? "<folder>" : dir.ReadFile("Mirror/" + relative);
    }
    seen.processed = processed;
    headless.answerer = nullptr;
    headless.on_process_messages = nullptr;
    return seen;
  }
};

TEST_F(ReadAheadTest, RandomRunsShowTheSameWithAndWithoutReadAhead) {
  for (unsigned seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::filesystem::remove_all(std::filesystem::u8path(Source()));
    faulty.ClearFaults();
    std::mt19937 random(seed);
    MakeTree(random);
    SetCheck(Id::chkSortFilesInM3U, random() % 2 == 0);
    SetCheck(Id::chkCreateM3UFileOneLevelHigher, random() % 3 == 0);
    SetCheck(Id::chkRemoveEmptyFolders, random() % 2 == 0);
    Select(random() % 2 == 0 ? Id::optLogLevel_Debug : Id::optLogLevel_Info);

    const Observed alone = RunWith(0, seed);
    ASSERT_FALSE(alone.log.empty());
    for (const int threads : {1, 4}) {
      const Observed ahead = RunWith(threads, seed);
      EXPECT_EQ(ahead.log, alone.log) << threads << " threads";
      EXPECT_EQ(ahead.statuses, alone.statuses) << threads << " threads";
      EXPECT_EQ(ahead.boxes, alone.boxes) << threads << " threads";
      EXPECT_EQ(ahead.output, alone.output) << threads << " threads";
      EXPECT_TRUE(ahead == alone) << threads << " threads";
    }
  }
}

// An output folder that holds the folder to mirror makes the run write into folders that the
// walk has yet to list: here the playlist of Music/Music/X lands in Music/X, whose listing
// then holds it, so that the mirror of Music/X lists it too. Such a run lists each folder when
// it gets there, as without read-ahead.
TEST_F(ReadAheadTest, ARunThatWritesIntoFoldersStillToBeListedSeesWhatItWrote) {
  SetText(Id::txtOutPutFolder, At(""));
  SetCheck(Id::chkUseFilter, false);
  fs.reverse = true;  // Music/Music before Music/X
  const auto run = [&](int threads) {
    std::filesystem::remove_all(std::filesystem::u8path(Source()));
    std::filesystem::remove_all(std::filesystem::u8path(At("X")));
    dir.WriteFile("Music/Music/X/a.mp3");
    dir.WriteFile("Music/X/b.mp3");
    Observed seen = RunWith(threads, 1);
    seen.output.clear();  // the output folder holds the fixture's own files too
    seen.output["X/X.m3u"] = dir.ReadFile("X/X.m3u");
    return seen;
  };
  const Observed alone = run(0);
  EXPECT_EQ(PlaylistLines("X/X.m3u"), (Strings{S("X/b.mp3"), S("X/X.m3u")}));
  for (int round = 0; round < 5; ++round) EXPECT_TRUE(run(4) == alone);
}

// Where the run writes into the tree it reads, by identity and however the folders are named,
// folders are listed when the walk gets there.
TEST_F(ReadAheadTest, RunsThatWriteIntoTheTreeTheyReadAreKnown) {
  dir.MakeFolders("Music/Inside");
  dir.MakeFolders("Other");
  const std::string sep = Sep();
  const struct {
    std::string output;
    bool writes_into_source;
  } kCases[] = {
      {S(""), true},                                         // the folder to mirror itself
      {Source() + sep + "." + sep, true},                    // another spelling of it
      {At(""), true},                                        // a folder that holds it
      {S("Inside"), true},                                   // a folder inside it
      {S("New"), true},                                      // one inside it, not made yet
      {S("New/Deeper/Still"), true},                         // and deeper
      {S("Inside/..") + sep + ".." + sep + "Other", false},  // leads out of it again
      {At("Other"), false},                                  // a sibling
      {At("Other/New"), false},                              // a new folder beside it
      {Output(), false},                                     // the fixture's output, not made yet
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(RunWritesIntoSource(faulty, c.output, Source()), c.writes_into_source) << c.output;
  }
#ifndef _WIN32
  std::filesystem::create_directory_symlink(S("Inside"), At("link"));
  EXPECT_TRUE(RunWritesIntoSource(faulty, At("link"), Source()));
  EXPECT_TRUE(RunWritesIntoSource(faulty, At("link/New"), Source()));
#endif
}

}  // namespace
}  // namespace velmora
