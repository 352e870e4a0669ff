// Runs with folders read ahead and mirror folders made ahead on worker threads against the
// same runs listing and making each folder when the walk reaches it: on random trees, with
// failures injected at every step that reads or writes, questions answered Yes and No, a
// Cancel or a close of the window at a random point, everything that can be seen must be the
// same, and so must the output tree the run leaves.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "generation/generate_mirror.h"
#include "generation/output_guard.h"
#include "generation/test_support.h"
#include "testing/tree_snapshot.h"

namespace velmora {
namespace {

using testing::FsOp;
using testing::Strings;
using testing::TreeDifference;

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
  // "NoList" no playlist, "NoOpen" a mirror folder that cannot be opened, "BadWrite" a
  // playlist whose lines cannot be written, "BadClose" one that cannot be put in place, "Full"
  // one on a full disk. Some folders are named as a playlist beside or inside them would be.
  // A new random library (no faults left of the run before) with random choices of the
  // options that change what the walk writes.
  void StartRandomRun(std::mt19937& random) {
    std::filesystem::remove_all(std::filesystem::u8path(Source()));
    faulty.ClearFaults();
    MakeTree(random);
    SetCheck(Id::chkSortFilesInM3U, random() % 2 == 0);
    SetCheck(Id::chkCreateM3UFileOneLevelHigher, random() % 3 == 0);
    SetCheck(Id::chkRemoveEmptyFolders, random() % 2 == 0);
  }

  // Everything a user sees of a run, and its tree, is that of the run on one thread.
  static void ExpectSame(const Observed& ahead, const Observed& alone, const std::string& what) {
    EXPECT_EQ(ahead.log, alone.log) << what;
    EXPECT_EQ(ahead.statuses, alone.statuses) << what;
    EXPECT_EQ(ahead.boxes, alone.boxes) << what;
    EXPECT_EQ(TreeDifference(ahead.output, alone.output), "") << what;
    EXPECT_TRUE(ahead == alone) << what;
  }

  void MakeTree(std::mt19937& random) {
    int serial = 0;
    const auto pick = [&](int n) { return static_cast<int>(random() % n); };
    const auto folder_name = [&] {
      static const char* kKinds[] = {"Album",  "Artist",   "Disc",     "Ärger",
                                     "音楽",   "Locked",   "NoMirror", "NoList",
                                     "NoOpen", "BadWrite", "BadClose", "Full"};
      const int kind = pick(24);  // the failing kinds come less often
      return std::string(kKinds[kind < 12 ? kind : kind % 5]) + std::to_string(serial++);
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
          const std::string name = folder_name();
          todo.emplace_back(folder + "/" + name, depth + 1);
          // A sibling named as the folder's playlist one folder higher, a sub-folder named as
          // its playlist in its mirror folder.
          if (pick(8) == 0) todo.emplace_back(folder + "/" + name + ".m3u", depth + 1);
          if (pick(8) == 0) todo.emplace_back(folder + "/" + name + "/" + name + ".m3u", depth + 2);
        }
      }
    }
    faulty.Inject({.op = FsOp::kListFirst, .error = EACCES, .path_part = "Locked"});
    faulty.Inject({.op = FsOp::kCreateSubFolder, .error = EACCES, .path_part = "NoMirror"});
    faulty.Inject({.op = FsOp::kCreateText, .error = EACCES, .path_part = "NoList"});
    faulty.Inject({.op = FsOp::kOpenSubFolder, .error = EACCES, .path_part = "NoOpen"});
    faulty.Inject({.op = FsOp::kWriteLine, .error = EIO, .path_part = "BadWrite"});
    faulty.Inject({.op = FsOp::kTextClose, .error = EIO, .path_part = "BadClose"});
    faulty.Inject({.op = FsOp::kWriteLine, .error = ENOSPC, .path_part = "Full"});
    faulty.Inject({.op = FsOp::kTextClose, .error = ENOSPC, .path_part = "Full"});
  }

  // What an earlier run left in the output folder: some of the mirror folders, some with an
  // older playlist to replace, and a file where a mirror folder would go.
  void MakeOlderOutput(unsigned seed) {
    std::mt19937 random(seed * 7919);
    namespace fs = std::filesystem;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(fs::u8path(Source()), error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (!it->is_directory() || random() % 3 != 0) continue;
      const std::u8string relative = fs::relative(it->path(), fs::u8path(Source())).u8string();
      const std::string folder = "Mirror/" + std::string(relative.begin(), relative.end());
      const fs::path at = fs::u8path(At(folder));
      const std::u8string file_name = it->path().filename().u8string();
      const std::string name(file_name.begin(), file_name.end());
      std::error_code made;  // fails below a file left in a folder's place: nothing is made
      if (random() % 8 == 0) {
        if (fs::create_directories(at.parent_path(), made), made) continue;
        dir.WriteFile(folder, "not a folder\r\n");
      } else if (fs::create_directories(at, made), !made && random() % 2 == 0) {
        dir.WriteFile(folder + "/" + name + ".m3u", "old line\r\n");
      }
    }
  }

  // One run with `threads` reading ahead and `writers` making folders and writing playlists
  // ahead; the answers, the Cancel and the close come from `seed`, so that every run of one
  // case gets the same ones. With `older`, the output folder starts with what an earlier run
  // left.
  Observed RunWith(int threads, unsigned seed, int writers = 0, bool older = false) {
    std::filesystem::remove_all(std::filesystem::u8path(Output()));
    std::filesystem::remove(std::filesystem::u8path(At("bin/velmora.LOG")));
    if (older) MakeOlderOutput(seed);
    headless.ClearRecords();
    std::mt19937 random(seed);
    const long long stop_at = static_cast<long long>(random() % 60);  // often never
    const bool close = random() % 3 == 0;  // the window's close box instead of Cancel
    long long processed = 0;
    long long asked = 0;
    const auto stop = [&] {
      if (close) {
        EXPECT_FALSE(window.RequestClose());
      } else {
        window.SetCancelRequested(true);
      }
    };
    headless.answerer = [&](const MessageRecord&) {
      if (++asked == stop_at / 4 && close) stop();  // closed while a box is open
      return random() % 4 == 0 ? MessageAnswer::kNo : MessageAnswer::kYes;
    };
    headless.on_process_messages = [&] {
      if (++processed == stop_at) stop();
    };
    tuning.read_ahead_threads = threads;
    tuning.writer_threads = writers;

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
    std::mt19937 random(seed);
    StartRandomRun(random);
    Select(random() % 2 == 0 ? Id::optLogLevel_Debug : Id::optLogLevel_Info);

    const Observed alone = RunWith(0, seed);
    ASSERT_FALSE(alone.log.empty());
    for (const int threads : {1, 4}) {
      ExpectSame(RunWith(threads, seed), alone, std::to_string(threads) + " threads");
    }
  }
}

// The same with mirror folders made ahead by writer threads, over an output folder that an
// earlier run left or none, with the clear asked for (and answered) in some runs.
TEST_F(ReadAheadTest, RandomRunsShowTheSameWithAndWithoutWriters) {
  for (unsigned seed = 1; seed <= 32; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    StartRandomRun(random);
    SetCheck(Id::chkClearTargetFolder, random() % 4 == 0);
    Select(random() % 2 == 0 ? Id::optLogLevel_Debug : Id::optLogLevel_Info);
    const bool older = random() % 2 == 0;
    fs.reverse = random() % 2 == 0;  // a folder before or after the one named as its playlist

    const Observed alone = RunWith(0, seed, 0, older);
    ASSERT_FALSE(alone.log.empty());
    const struct {
      int threads;
      int writers;
    } kTunings[] = {
        // clang-format off
        {0, 1},
        {0, 4},
        {4, 4},
        {1, 2},
        {8, 16},
        {4, kWritersByOutput},  // the default: here, on a local disk
        // clang-format on
    };
    for (const auto& [threads, writers] : kTunings) {
      ExpectSame(RunWith(threads, seed, writers, older), alone,
                 std::to_string(threads) + " reading, " + std::to_string(writers) + " writing");
    }
  }
  SetCheck(Id::chkClearTargetFolder, false);
  fs.reverse = false;
}

// A Cancel while mirror folders were made ahead: the run leaves exactly the tree of the run
// that makes each folder when it gets there, the root's mirror folder and the one folder it
// reached, however many the writers had made.
TEST_F(ReadAheadTest, ACancelTakesBackTheFoldersMadeAhead) {
  for (int i = 0; i < 40; ++i) dir.WriteFile("Music/A" + std::to_string(10 + i) + "/a.mp3");
  const auto run = [&](int writers) {
    std::filesystem::remove_all(std::filesystem::u8path(Output()));
    tuning.read_ahead_threads = 0;
    tuning.writer_threads = writers;
    std::size_t made_ahead = 0;
    headless.on_process_messages = [&] {
      // After the root: wait until the writers have made folders ahead, then cancel.
      for (int wait = 0; writers > 0 && wait < 2000 && made_ahead < 4; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        made_ahead = Names("Mirror").size();
      }
      window.SetCancelRequested(true);
    };
    EXPECT_EQ(Run().outcome, RunOutcome::kCancelled);
    headless.on_process_messages = nullptr;
    return made_ahead;
  };
  run(0);
  const Strings alone = Names("Mirror");
  EXPECT_EQ(alone, Strings{"A49"});
  EXPECT_GE(run(4), 4u);  // the writers were ahead of the walk when it was cancelled
  EXPECT_EQ(Names("Mirror"), alone);
  EXPECT_EQ(Names("Mirror/A49"), Strings{});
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
