#include "folders/folder_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/fake_system.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_dir.h"
#include "util/text.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "testing/unprivileged.h"
#endif

namespace velmora {
namespace {

using testing::FsOp;

constexpr char kSep = kPathSeparator;
#ifdef _WIN32
constexpr int kNoParentError = 3;  // ERROR_PATH_NOT_FOUND
#else
constexpr int kNoParentError = ENOENT;
#endif
// Whether the log holds a path's bytes as they are; Windows writes it in the ANSI code page.
#ifdef _WIN32
constexpr bool kLogKeepsBytes = false;
#else
constexpr bool kLogKeepsBytes = true;
#endif

// Folder operations on a temporary folder, logging at the debug level into a log that lies
// in a folder of its own ("bin"), so that the trees under test hold only what a test made.
class FolderOpsTest : public ::testing::Test {
 protected:
  FolderOpsTest() {
    dir_.MakeFolders("bin");
    system_.executable_path = dir_ / "bin/Velmora";
    log_.SetLogLevel(kLogDebug);
  }

  // The log's lines without their time stamps ("SYS: text").
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    const std::string text = dir_.ReadFile("bin/Velmora.LOG");
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find("\r\n", at);
      lines.push_back(text.substr(at + 20, end - at - 20));
      at = end + 2;
    }
    return lines;
  }
  // Marks a file read-only: the read-only attribute on Windows, no write bits on POSIX.
  void MakeReadOnly(const std::string& relative) {
    namespace fs = std::filesystem;
    fs::permissions(fs::u8path(dir_ / relative),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
#ifndef _WIN32
  void Mode(const std::string& relative, mode_t mode) {
    ASSERT_EQ(chmod((dir_ / relative).c_str(), mode), 0);
  }
  void Link(const std::string& target, const std::string& relative) {
    ASSERT_EQ(symlink(target.c_str(), (dir_ / relative).c_str()), 0);
  }
#endif

  testing::TempDir dir_;
  testing::FaultyFileSystem fs_;
  testing::FakeSystem system_;
  Log log_{Platform{fs_, system_}};
  FolderOps ops_{fs_, system_, log_};
};

using Lines = std::vector<std::string>;

// The names in the folder `path`, sorted.
Lines Names(const std::string& path) {
  Lines names;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(path))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FolderOpsTest, EnsureFolderExistenceCountsUtf16UnitsOfThePathAsPassed) {
  // A parent folder, so that no single name grows past the file system's limit.
  const std::string parent = dir_ / std::string(100, 'p');
  dir_.MakeFolders(std::string(100, 'p'));
  const std::size_t room = 240 - Utf16Length(parent) - 1;  // units left for a name of 240
  const std::string e_acute = "\xc3\xa9";                  // 1 unit, 2 bytes
  const std::string note = "\xf0\x9f\x8e\xb5";             // 2 units, 4 bytes
  std::string accents;
  for (std::size_t i = 0; i < room; ++i) accents += e_acute;
  std::string notes = room % 2 ? "n" : "";
  for (std::size_t i = 0; i < room / 2; ++i) notes += note;
  const std::string in = parent + kSep;
  struct Case {
    std::string path;
    bool created;
    bool ascii = true;
  };
  const Case cases[] = {
      {in + std::string(room, 'a'), true},
      {in + std::string(room - 1, 'b') + kSep, true},
      {in + accents, true, false},
      {in + notes, true, false},
      {in + std::string(room + 1, 'c'), false},
      {in + std::string(room, 'd') + kSep, false},  // 240 once the separator is dropped
      {in + accents + "x", false, false},
      {in + notes + "y", false, false},
  };
  for (const Case& c : cases) {
    const std::string folder(DropOneTrailing(c.path, kSep));
    std::filesystem::remove(std::filesystem::u8path(dir_ / "bin/Velmora.LOG"));
    EXPECT_EQ(ops_.EnsureFolderExistence(c.path, 0), c.created) << Utf16Length(c.path);
    EXPECT_EQ(ops_.PathExists(folder), c.created);
    const std::string head = c.created ? "DBG: [EnsureFolderExistence] Creating folder(0) :"
                                       : "SYS: [Error] Can not create Folder(";
    const std::string line =
        c.created ? head + folder : head + c.path + "). Path more than(240) characters long.";
    const Lines lines = LogLines();
    if (c.ascii || kLogKeepsBytes) {
      EXPECT_EQ(lines, Lines{line});
    } else {  // the ANSI code page changes the name's characters, not the line's shape
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_TRUE(lines[0].starts_with(head)) << lines[0];
    }
  }
}

TEST_F(FolderOpsTest, EnsureFolderExistenceCreatesOneLevelAndLogsIt) {
  EXPECT_TRUE(ops_.EnsureFolderExistence(dir_ / "Album", -3));
  EXPECT_TRUE(ops_.EnsureFolderExistence(dir_ / "Two//", 7));  // loses one separator only
  EXPECT_TRUE(fs_.FolderExists(dir_ / "Album"));
  EXPECT_TRUE(fs_.FolderExists(dir_ / "Two"));
  EXPECT_EQ(LogLines(), (Lines{
                            "DBG: [EnsureFolderExistence] Creating folder(-3) :" + dir_ / "Album",
                            "DBG: [EnsureFolderExistence] Creating folder(7) :" + dir_ / "Two/",
                        }));
}

TEST_F(FolderOpsTest, EnsureFolderExistenceTakesAnyExistingPathSilently) {
  dir_.MakeFolders("folder");
  dir_.WriteFile("file.mp3");
  for (const std::string& path :
       {dir_ / "folder", dir_ / "folder/", dir_ / "file.mp3", dir_ / "file.mp3/"}) {
    EXPECT_TRUE(ops_.EnsureFolderExistence(path, 0)) << path;
  }
#ifndef _WIN32
  EXPECT_TRUE(ops_.EnsureFolderExistence("/", 0));  // the root keeps its separator
#endif
  EXPECT_FALSE(fs_.FolderExists(dir_ / "file.mp3"));
  EXPECT_FALSE(dir_.Exists("bin/Velmora.LOG"));
  EXPECT_EQ(Names(dir_.path()), (Lines{"bin", "file.mp3", "folder"}));  // nothing was created
  EXPECT_EQ(Names(dir_ / "folder"), Lines{});
}

// A mirror made afresh and then made again over itself, as a nightly run does: neither pass
// reads any attributes, each folder costs one creation call, and only the first pass logs.
TEST_F(FolderOpsTest, EnsureFolderExistenceReadsNoAttributesOnAFreshOrAnExistingMirror) {
  const std::string folders[] = {"m", "m/Artist", "m/Artist/Album", "m/Other/"};
  Lines created;
  for (const std::string& folder : folders) {
    created.push_back("DBG: [EnsureFolderExistence] Creating folder(0) :" +
                      std::string(DropOneTrailing(dir_ / folder, kSep)));
  }
  for (int pass = 1; pass <= 2; ++pass) {
    for (const std::string& folder : folders) {
      EXPECT_TRUE(ops_.EnsureFolderExistence(dir_ / folder, 0)) << pass << " " << folder;
    }
    EXPECT_EQ(fs_.Calls(FsOp::kGetAttributes), 0) << pass;
    EXPECT_EQ(fs_.Calls(FsOp::kCreateFolder), pass * 4);
    EXPECT_EQ(LogLines(), created) << pass;
  }
  EXPECT_TRUE(fs_.FolderExists(dir_ / "m/Artist/Album"));
  EXPECT_TRUE(fs_.FolderExists(dir_ / "m/Other"));
}

// A refusal other than a taken name is judged by the existence test: an existing folder that
// refuses creation (a drive or share root) counts as existing, a missing one fails as before.
TEST_F(FolderOpsTest, EnsureFolderExistenceAsksPathExistsWhenTheCreationIsRefused) {
  dir_.MakeFolders("root");
  fs_.Inject({.op = FsOp::kCreateFolder, .error = EACCES});
  EXPECT_TRUE(ops_.EnsureFolderExistence(dir_ / "root/", 0));
  EXPECT_FALSE(dir_.Exists("bin/Velmora.LOG"));
  EXPECT_FALSE(ops_.EnsureFolderExistence(dir_ / "new", 5));
  EXPECT_EQ(LogLines(),
            (Lines{"DBG: [EnsureFolderExistence] Creating folder(5) :" + dir_ / "new",
                   "SYS: [EnsureFolderExistence] Failure:" + system_.ErrorText(EACCES)}));
  EXPECT_EQ(fs_.Calls(FsOp::kGetAttributes), 2);
}

#ifndef _WIN32
// "file/" names nothing while "file" is a file, though creating it reports the name as taken:
// the path does not exist, so the creation fails and is logged.
TEST_F(FolderOpsTest, EnsureFolderExistenceFailsForAFileBehindASeparator) {
  dir_.WriteFile("file.mp3");
  EXPECT_FALSE(ops_.EnsureFolderExistence(dir_ / "file.mp3//", 0));
  EXPECT_EQ(LogLines(),
            (Lines{"DBG: [EnsureFolderExistence] Creating folder(0) :" + dir_ / "file.mp3/",
                   "SYS: [EnsureFolderExistence] Failure:" + system_.ErrorText(EEXIST)}));
}
#endif

TEST_F(FolderOpsTest, EnsureFolderExistenceNeverCreatesAMissingParent) {
  EXPECT_FALSE(ops_.EnsureFolderExistence(dir_ / "missing/Album/", 0));
  EXPECT_FALSE(dir_.Exists("missing"));
  EXPECT_EQ(LogLines(),
            (Lines{"DBG: [EnsureFolderExistence] Creating folder(0) :" + dir_ / "missing/Album",
                   "SYS: [EnsureFolderExistence] Failure:" + system_.ErrorText(kNoParentError)}));
}

TEST_F(FolderOpsTest, EnsureFolderExistenceReportsAFailedCreation) {
  log_.SetLogLevel(kLogSys);
  fs_.Inject({.op = FsOp::kCreateFolder, .error = EACCES});
  EXPECT_FALSE(ops_.EnsureFolderExistence(dir_ / "Album", 0));
  EXPECT_EQ(LogLines(), Lines{"SYS: [EnsureFolderExistence] Failure:" + system_.ErrorText(EACCES)});
}

TEST_F(FolderOpsTest, PathExistsWhenItsAttributesCanBeRead) {
  dir_.MakeFolders("folder");
  dir_.WriteFile("file");
  EXPECT_TRUE(ops_.PathExists(dir_ / "folder"));
  EXPECT_TRUE(ops_.PathExists(dir_ / "file"));
  EXPECT_FALSE(ops_.PathExists(dir_ / "missing"));
  EXPECT_FALSE(ops_.PathExists(""));
#ifndef _WIN32
  Link("nowhere", "dangling");
  EXPECT_TRUE(ops_.PathExists(dir_ / "dangling"));
#endif
  fs_.Inject({.op = FsOp::kGetAttributes, .error = EACCES});
  EXPECT_FALSE(ops_.PathExists(dir_ / "folder"));
}

TEST_F(FolderOpsTest, RemoveFolderDeletesTheWholeTreeReadOnlyFilesIncluded) {
  dir_.WriteFile("out/a.m3u");
  dir_.WriteFile("out/.hidden");
  dir_.WriteFile("out/Artist/Album/Album.m3u");
  MakeReadOnly("out/Artist/Album/Album.m3u");
  EXPECT_TRUE(ops_.RemoveFolder(dir_ / "out/"));
  EXPECT_FALSE(dir_.Exists("out"));
  EXPECT_FALSE(dir_.Exists("bin/Velmora.LOG"));
}

TEST_F(FolderOpsTest, RemoveFolderTouchesNothingButAFolder) {
  dir_.WriteFile("file");
  EXPECT_FALSE(ops_.RemoveFolder(dir_ / "missing"));
  EXPECT_FALSE(ops_.RemoveFolder(dir_ / "file"));
  EXPECT_TRUE(dir_.Exists("file"));
  EXPECT_EQ(fs_.Calls(FsOp::kDeleteTree), 0);
}

TEST_F(FolderOpsTest, RemoveFolderFailsWhenTheRemovalStops) {
  dir_.WriteFile("out/a.m3u");
  fs_.Inject({.op = FsOp::kDeleteTree, .error = EBUSY});
  EXPECT_FALSE(ops_.RemoveFolder(dir_ / "out"));
  EXPECT_TRUE(dir_.Exists("out/a.m3u"));
}

// The prune's log lines, each "DBG: Deleting empty folder " and a path below the temporary
// folder, as those relative paths with "/" separators.
std::vector<std::string> Pruned(const std::vector<std::string>& lines, const std::string& dir) {
  const std::string head = "DBG: Deleting empty folder " + dir + kSep;
  std::vector<std::string> pruned;
  for (const std::string& line : lines) {
    std::string name = line.starts_with(head) ? line.substr(head.size()) : "?" + line;
    std::replace(name.begin(), name.end(), kSep, '/');
    pruned.push_back(name);
  }
  return pruned;
}

TEST_F(FolderOpsTest, DeleteEmptyFoldersRemovesNestedEmptyFoldersDeepestFirst) {
  dir_.MakeFolders("out/a/b/c");
  dir_.MakeFolders("out/d");
  int visits = 0;
  FolderFailure failure;
  EXPECT_TRUE(ops_.DeleteEmptyFolders(
      dir_ / "out/", [&] { ++visits; }, &failure));
  EXPECT_FALSE(dir_.Exists("out"));
  EXPECT_EQ(visits, 5);
  const std::vector<std::string> pruned = Pruned(LogLines(), dir_.path());
  ASSERT_EQ(pruned.size(), 5u);
  const auto at = [&](const char* name) {
    return std::find(pruned.begin(), pruned.end(), name) - pruned.begin();
  };
  EXPECT_LT(at("out/a/b/c"), at("out/a/b"));
  EXPECT_LT(at("out/a/b"), at("out/a"));
  EXPECT_LT(at("out/a"), at("out"));
  EXPECT_LT(at("out/d"), at("out"));
  EXPECT_EQ(pruned.back(), "out");  // the starting folder, without its trailing separator
}

TEST_F(FolderOpsTest, DeleteEmptyFoldersKeepsFoldersWithHiddenFiles) {
  dir_.WriteFile("out/hidden/.directory");
  dir_.MakeFolders("out/gone");
  EXPECT_TRUE(ops_.DeleteEmptyFolders(dir_ / "out", {}, nullptr));
  EXPECT_EQ(Pruned(LogLines(), dir_.path()), Lines{"out/gone"});
  EXPECT_TRUE(dir_.Exists("out/hidden/.directory"));
}

TEST_F(FolderOpsTest, DeleteEmptyFoldersOnAMissingPathDoesNothing) {
  int visits = 0;
  EXPECT_TRUE(ops_.DeleteEmptyFolders(
      dir_ / "missing", [&] { ++visits; }, nullptr));
  EXPECT_EQ(visits, 1);
  EXPECT_FALSE(dir_.Exists("bin/Velmora.LOG"));
}

TEST_F(FolderOpsTest, DeleteEmptyFoldersPassesOnOnlyAStartingFolderThatCannotBeOpened) {
  dir_.MakeFolders("out/a");
  fs_.Inject({.op = FsOp::kReadFolder, .error = EACCES, .times = 1});
  FolderFailure failure;
  EXPECT_FALSE(ops_.DeleteEmptyFolders(dir_ / "out", {}, &failure));
  EXPECT_EQ(failure.code, EACCES);
  EXPECT_EQ(failure.description, system_.ErrorText(EACCES));
  EXPECT_TRUE(dir_.Exists("out/a"));
  EXPECT_FALSE(dir_.Exists("bin/Velmora.LOG"));
}

TEST_F(FolderOpsTest, DeleteEmptyFoldersGoesOnPastFailuresBelowTheStart) {
  dir_.MakeFolders("out/unreadable/x");
  dir_.MakeFolders("out/recount");
  dir_.MakeFolders("out/refused");
  dir_.MakeFolders("out/fine");
  fs_.Inject({.op = FsOp::kReadFolder, .error = EACCES, .path_part = "unreadable"});
  fs_.Inject({.op = FsOp::kReadFolder, .error = EIO, .path_part = "recount", .skip = 1});
  fs_.Inject({.op = FsOp::kRemoveEmptyFolder, .error = EBUSY, .path_part = "refused"});
  FolderFailure failure;
  EXPECT_TRUE(ops_.DeleteEmptyFolders(dir_ / "out", {}, &failure));
  EXPECT_EQ(failure.code, 0);
  std::vector<std::string> pruned = Pruned(LogLines(), dir_.path());
  std::sort(pruned.begin(), pruned.end());
  EXPECT_EQ(pruned, (Lines{"out/fine", "out/refused"}));
  EXPECT_FALSE(dir_.Exists("out/fine"));
  EXPECT_TRUE(dir_.Exists("out/unreadable/x"));
  EXPECT_TRUE(dir_.Exists("out/recount"));
  EXPECT_TRUE(dir_.Exists("out/refused"));
}

TEST_F(FolderOpsTest, DeleteEmptyFoldersLogsNothingBelowTheDebugLevel) {
  log_.SetLogLevel(kLogInfo);
  dir_.MakeFolders("out/a");
  EXPECT_TRUE(ops_.DeleteEmptyFolders(dir_ / "out", {}, nullptr));
  EXPECT_FALSE(dir_.Exists("out"));
  EXPECT_FALSE(dir_.Exists("bin/Velmora.LOG"));
}

#ifndef _WIN32
// Links, read-only folders and other users: the POSIX side of the same operations.

TEST_F(FolderOpsTest, RemoveFolderRemovesReadOnlyFoldersAndNeverFollowsLinks) {
  dir_.WriteFile("out/Artist/Album/Album.m3u");
  Mode("out/Artist", 0555);
  dir_.WriteFile("music/keep.mp3");
  Link(dir_ / "music", "out/link");
  Link(dir_ / "music", "link");
  EXPECT_FALSE(ops_.RemoveFolder(dir_ / "link/"));
  EXPECT_FALSE(ops_.RemoveFolder("/"));  // the root is never a candidate
  EXPECT_TRUE(ops_.RemoveFolder(dir_ / "out"));
  EXPECT_FALSE(dir_.Exists("out"));
  EXPECT_TRUE(dir_.Exists("music/keep.mp3"));
}

TEST_F(FolderOpsTest, RemoveFolderFailsWhenTheFolderIsStillThere) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a folder that belongs to another user";
  dir_.WriteFile("out/a.m3u");
  dir_.WriteFile("out/foreign/b.m3u");
  testing::GiveToUnprivileged(dir_.path());
  ASSERT_EQ(chown((dir_ / "out/foreign").c_str(), 0, 0), 0);
  const std::string out = dir_ / "out";
  EXPECT_EQ(testing::RunUnprivileged([&] { return ops_.RemoveFolder(out) ? 1 : 0; }), 0);
  EXPECT_TRUE(dir_.Exists("out/foreign/b.m3u"));
}

TEST_F(FolderOpsTest, DeleteEmptyFoldersKeepsFoldersWithLinksAndNeverFollowsThem) {
  dir_.MakeFolders("out/linked");
  dir_.MakeFolders("elsewhere/empty");
  Link(dir_ / "elsewhere/empty", "out/linked/link");
  EXPECT_TRUE(ops_.DeleteEmptyFolders(dir_ / "out", {}, nullptr));
  EXPECT_FALSE(dir_.Exists("bin/Velmora.LOG"));
  EXPECT_TRUE(dir_.Exists("out/linked/link"));
  EXPECT_TRUE(dir_.Exists("elsewhere/empty"));
}

TEST_F(FolderOpsTest, DeleteEmptyFoldersLogsButKeepsAReadOnlyFolder) {
  dir_.MakeFolders("out/locked");
  Mode("out/locked", 0555);
  EXPECT_TRUE(ops_.DeleteEmptyFolders(dir_ / "out", {}, nullptr));
  EXPECT_TRUE(dir_.Exists("out/locked"));
  EXPECT_EQ(Pruned(LogLines(), dir_.path()), Lines{"out/locked"});  // its parent is not empty
}

TEST_F(FolderOpsTest, DeleteEmptyFoldersReportsARealUnopenableFolder) {
  dir_.MakeFolders("out/a");
  testing::GiveToUnprivileged(dir_.path());
  Mode("out", 0);
  const std::string out = dir_ / "out";
  const int code = testing::RunUnprivileged([&] {
    FolderFailure failure;
    return ops_.DeleteEmptyFolders(out, {}, &failure) ? 0 : failure.code;
  });
  EXPECT_EQ(code, EACCES);
}
#endif

}  // namespace
}  // namespace velmora
