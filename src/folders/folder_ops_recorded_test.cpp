// Clearing, making and pruning over a recording file system: the disk stays as it was, and
// the changes recorded, replayed onto the tree, give exactly the tree that the same steps
// leave on the real file system.

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "folders/folder_ops.h"
#include "platform/recording_file_system.h"
#include "testing/fake_system.h"
#include "testing/temp_dir.h"
#include "testing/tree_snapshot.h"

namespace velmora {
namespace {

using Paths = std::set<std::string>;  // relative, '/' between names, folders ending in '/'

// The steps of one case, on the tree at `out` (a full path without a trailing separator).
using Steps = std::function<void(FolderOps& ops, const std::string& out)>;

void Clear(FolderOps& ops, const std::string& out) {
  (void)ops.RemoveFolder(out, {});
}
void Prune(FolderOps& ops, const std::string& out) {
  EXPECT_EQ(ops.DeleteEmptyFolders(out, {}, {}, nullptr), PruneEnd::kDone);
}
void Ensure(FolderOps& ops, const std::string& out, const std::vector<std::string>& below) {
  EXPECT_TRUE(ops.EnsureFolderExistence(out + kPathSeparator, 0));
  for (const std::string& relative : below) {
    std::string path = out + kPathSeparator + relative;
    for (char& c : path) {
      if (c == '/') c = kPathSeparator;
    }
    EXPECT_TRUE(ops.EnsureFolderExistence(path + kPathSeparator, 0)) << path;
  }
  ops.ReleaseFolders();
}

// A tree below the folder "out" of a temporary folder of its own, and the log elsewhere.
class Tree {
 public:
  explicit Tree(const std::vector<std::string>& entries) {
    dir_.MakeFolders("bin");
    dir_.MakeFolders("t");
    for (const std::string& entry : entries) {
      if (entry.back() == '/') {
        dir_.MakeFolders("t/" + entry);
      } else {
        dir_.WriteFile("t/" + entry, "old\r\n");
      }
    }
    system_.executable_path = dir_ / "bin/Velmora";
    std::unique_ptr<Folder> top;
    EXPECT_EQ(RealFileSystem().OpenFolder(dir_ / "t", &top), 0);
    top_ = top->path();
  }

  // The entries below the tree's top, as Paths.
  Paths Entries() const {
    Paths paths;
    for (const auto& [relative, what] : testing::TreeSnapshot(top_)) {
      if (relative != ".") paths.insert(relative + (what.rfind("folder", 0) == 0 ? "/" : ""));
    }
    return paths;
  }
  std::map<std::string, std::string> Snapshot() const { return testing::TreeSnapshot(top_); }

  // Runs `steps` over `fs`.
  void Run(FileSystem& fs, const Steps& steps) {
    Log log(Platform{fs, system_});
    log.SetLogLevel(kLogDebug);
    FolderOps ops(fs, system_, log);
    steps(ops, top_ + kPathSeparator + "out");
  }

  // `paths` with the recorded changes applied in order.
  Paths Replay(Paths paths, const std::vector<RecordedChange>& changes) const {
    for (const RecordedChange& change : changes) {
      std::string relative = change.path.substr(top_.size() + 1);
      for (char& c : relative) {
        if (c == kPathSeparator) c = '/';
      }
      switch (change.kind) {
        case RecordedChange::Kind::kFolderMade:
          EXPECT_TRUE(paths.insert(relative + "/").second) << "made twice: " << relative;
          break;
        case RecordedChange::Kind::kFileWritten:
          paths.insert(relative);
          break;
        case RecordedChange::Kind::kFolderRemoved:
          EXPECT_EQ(paths.erase(relative + "/"), 1u) << "not there: " << relative;
          break;
        case RecordedChange::Kind::kFileRemoved:
          EXPECT_EQ(paths.erase(relative), 1u) << "not there: " << relative;
          break;
      }
    }
    return paths;
  }

 private:
  testing::TempDir dir_;
  testing::FakeSystem system_;
  std::string top_;
};

TEST(FolderOpsRecordedTest, TheRecordOfAClearAMakeAndAPruneIsWhatTheRealStepsDo) {
  const auto ensure = [](std::vector<std::string> below) {
    return [below](FolderOps& ops, const std::string& out) { Ensure(ops, out, below); };
  };
  const auto then = [](std::vector<Steps> all) {
    return [all](FolderOps& ops, const std::string& out) {
      for (const Steps& steps : all) steps(ops, out);
    };
  };
  const std::vector<std::string> old_mirror = {
      "out/A/a.m3u",           "out/A/Disc/Disc.m3u", "out/A/Empty/",
      "out/B/Deeper/Deepest/", "out/C/.hidden",       "out/out.m3u",
  };
  struct Case {
    const char* name;
    std::vector<std::string> tree;
    Steps steps;
  };
  const Case cases[] = {
      {"prune: nested empty folders go, deepest first; a hidden file keeps its folder", old_mirror,
       Prune},
      {"clear: everything goes, the output folder too", old_mirror, Clear},
      {"clear of a missing folder", {"other/"}, Clear},
      {"made folders that stay empty are pruned", old_mirror,
       then({ensure({"A", "New", "New/Sub", "B/Deeper"}), Prune})},
      {"a fresh output folder, made and pruned whole", {}, then({ensure({"X", "X/Y"}), Prune})},
      {"cleared, made again, pruned: folders emptied only by the record go too", old_mirror,
       then({Clear, ensure({"A", "A/Disc", "C"}), Prune})},
      {"a clear of what was made", {}, then({ensure({"X", "X/Y"}), Clear})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree dry(c.tree);
    const Paths before = dry.Entries();
    const auto snapshot = dry.Snapshot();
    std::vector<RecordedChange> changes;
    RecordingFileSystem recording(RealFileSystem(),
                                  [&](const RecordedChange& change) { changes.push_back(change); });
    dry.Run(recording, c.steps);
    EXPECT_EQ(dry.Snapshot(), snapshot) << "the disk was changed";

    Tree real(c.tree);
    real.Run(RealFileSystem(), c.steps);
    EXPECT_EQ(dry.Replay(before, changes), real.Entries());
  }
}

#ifndef _WIN32
// A tree deeper than the longest path the system takes (PATH_MAX) is cleared by handle, and so
// is its record: the dry run names every file and folder that the real clear removes, and the
// real clear removes them all.
TEST(FolderOpsRecordedTest, TheRecordOfADeepClearNamesAllThatTheClearRemoves) {
  constexpr int kLevels = 2100;  // "d/" each: over 4,096 characters
  FileSystem& fs = RealFileSystem();
  const auto build = [&](const std::string& top, Paths* built) {
    std::unique_ptr<Folder> at;
    ASSERT_EQ(fs.OpenFolder(top, &at), 0);
    ASSERT_EQ(fs.CreateSubFolder(*at, "out"), 0);
    std::string relative = "out";
    for (int level = 0;; ++level) {
      std::unique_ptr<Folder> next;
      ASSERT_EQ(fs.OpenSubFolder(*at, level == 0 ? "out" : "d", SubFolderUse::kEnter, &next), 0)
          << level;
      at = std::move(next);
      int error = 0;
      std::unique_ptr<TextFile> file = fs.CreateText(at.get(), "f.m3u", {}, &error);
      ASSERT_NE(file, nullptr) << level;
      ASSERT_EQ(file->Close(), 0);
      built->insert(relative + "/f.m3u");
      if (level == kLevels) break;
      ASSERT_EQ(fs.CreateSubFolder(*at, "d"), 0) << level;
      relative += "/d";
      built->insert(relative + "/");
    }
  };
  const auto relative_of = [](const std::string& path, const std::string& top) {
    return path.substr(top.size() + 1);
  };

  testing::TempDir dry_dir;
  Paths built;
  build(dry_dir.path(), &built);
  ASSERT_GT(kLevels * 2, PATH_MAX);
  std::unique_ptr<Folder> top;
  ASSERT_EQ(fs.OpenFolder(dry_dir.path(), &top), 0);
  Paths files_named, folders_named;
  RecordingFileSystem recording(fs, [&](const RecordedChange& change) {
    const std::string relative = relative_of(change.path, top->path());
    if (change.kind == RecordedChange::Kind::kFileRemoved) files_named.insert(relative);
    if (change.kind == RecordedChange::Kind::kFolderRemoved) folders_named.insert(relative + "/");
  });
  testing::FakeSystem system;
  system.executable_path = dry_dir / "Velmora";
  Log log(Platform{recording, system});
  FolderOps dry_ops(recording, system, log);
  Failure failure;
  EXPECT_TRUE(dry_ops.RemoveFolder(top->path() + "/out", {}, &failure)) << failure.description;
  Paths named = files_named;
  named.insert(folders_named.begin(), folders_named.end());
  EXPECT_EQ(folders_named.count("out/"), 1u);
  named.erase("out/");
  // Compared without printing: a failure would print thousands of long paths.
  EXPECT_TRUE(named == built) << named.size() << " named of " << built.size() << " built";
  EXPECT_TRUE(fs.FolderExists(dry_dir / "out")) << "the dry run removed nothing";

  FolderOps real_ops(fs, system, log);
  EXPECT_TRUE(real_ops.RemoveFolder(top->path() + "/out", {}, &failure)) << failure.description;
  EXPECT_FALSE(fs.FolderExists(dry_dir / "out"));
}
#endif

}  // namespace
}  // namespace velmora
