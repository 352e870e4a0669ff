#include "folders/folder_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "folders/folder_walk.h"
#include "testing/fake_system.h"
#include "testing/faulty_file_system.h"
#include "testing/temp_dir.h"
#include "util/text.h"

#ifdef _WIN32
#include "platform/utf16-win32.h"
#else
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/mount_namespace.h"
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

  // The temporary folder's real path, as the folder operations name folders in their lines.
  std::string RealDir() {
    std::unique_ptr<Folder> folder;
    EXPECT_EQ(RealFileSystem().OpenFolder(dir_.path(), &folder), 0);
    return folder != nullptr ? folder->path() : dir_.path();
  }
  PruneEnd Prune(const std::string& path, const std::function<void()>& visit = {},
                 Failure* failure = nullptr, const RemovalGuard& guard = {}) {
    return ops_.DeleteEmptyFolders(path, guard, {.process_messages = visit}, failure);
  }

  testing::TempDir dir_;
  testing::FaultyFileSystem fs_;
  testing::FakeSystem system_;
  Log log_{Platform{fs_, system_}};
  FolderOps ops_{fs_, system_, log_};
};

using Lines = std::vector<std::string>;

#ifndef _WIN32
// Makes `depth` nested folders named "d" in the new folder `path`, one level at a time from
// the one above, as no path could name the deepest of them.
bool MakeDeepTree(const std::string& path, int depth) {
  if (::mkdir(path.c_str(), 0777) != 0) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 0; fd >= 0 && level < depth; ++level) {
    const int next = ::mkdirat(fd, "d", 0777) == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY) : -1;
    ::close(fd);
    fd = next;
  }
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Runs `body` on a thread whose stack is far too small for a call per level of a deep tree.
void OnASmallStack(void (*body)(void*), void* data) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  struct Call {
    void (*body)(void*);
    void* data;
  } call{body, data};
  pthread_t thread;
  if (pthread_create(
          &thread, &attributes,
          [](void* c) -> void* {
            static_cast<Call*>(c)->body(static_cast<Call*>(c)->data);
            return nullptr;
          },
          &call) == 0) {
    pthread_join(thread, nullptr);
  }
  pthread_attr_destroy(&attributes);
}
#endif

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
  EXPECT_FALSE(fs_.FolderExists(dir_ / "file.mp3"));
  EXPECT_FALSE(dir_.Exists("bin/Velmora.LOG"));
  EXPECT_EQ(Names(dir_.path()), (Lines{"bin", "file.mp3", "folder"}));  // nothing was created
  EXPECT_EQ(Names(dir_ / "folder"), Lines{});
}

// A lone separator (the mirror of the folder to mirror when the output folder is empty) names
// no folder: nothing is made in the root of the file system, and the lines say why.
TEST_F(FolderOpsTest, EnsureFolderExistenceOfALoneSeparatorFailsWithItsLines) {
  EXPECT_FALSE(ops_.EnsureFolderExistence(std::string(1, kSep), 0));
  const Lines lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "DBG: [EnsureFolderExistence] Creating folder(0) :");
  EXPECT_TRUE(lines[1].starts_with("SYS: [EnsureFolderExistence] Failure:")) << lines[1];
  EXPECT_EQ(fs_.Calls(FsOp::kCreateSubFolder), 0);
}

// A mirror made afresh and then made again over itself, as a nightly run does: neither pass
// reads any attributes, each folder below the output folder costs one creation call, a folder
// is opened only once it holds another, an existing one is checked without being opened, and
// only the first pass logs.
TEST_F(FolderOpsTest, EnsureFolderExistenceReadsNoAttributesOnAFreshOrAnExistingMirror) {
  const std::string folders[] = {"m", "m/Artist", "m/Artist/Album", "m/Other/"};
  Lines created;
  for (const std::string& folder : folders) {
    created.push_back("DBG: [EnsureFolderExistence] Creating folder(0) :" +
                      std::string(DropOneTrailing(dir_ / folder, kSep)));
  }
  for (int pass = 1; pass <= 2; ++pass) {
    FolderOps run(fs_, system_, log_);  // each pass is a run of its own
    const int creations = fs_.Calls(FsOp::kCreateSubFolder);
    const int opens = fs_.Calls(FsOp::kOpenSubFolder);
    const int checks = fs_.Calls(FsOp::kCheckSubFolder);
    for (const std::string& folder : folders) {
      EXPECT_TRUE(run.EnsureFolderExistence(dir_ / folder, 0)) << pass << " " << folder;
    }
    EXPECT_EQ(fs_.Calls(FsOp::kGetAttributes), 0) << pass;
    EXPECT_EQ(fs_.Calls(FsOp::kCreateSubFolder) - creations, 3) << pass;
    EXPECT_EQ(fs_.Calls(FsOp::kOpenSubFolder) - opens, 1) << pass << ": Artist, for Album";
    EXPECT_EQ(fs_.Calls(FsOp::kCheckSubFolder) - checks, pass == 1 ? 0 : 3) << pass;
    EXPECT_EQ(LogLines(), created) << pass;
  }
  EXPECT_TRUE(fs_.FolderExists(dir_ / "m/Artist/Album"));
  EXPECT_TRUE(fs_.FolderExists(dir_ / "m/Other"));
}

// A refusal other than a taken name is judged by the existence test: an existing folder that
// refuses creation (a drive or share root) counts as existing, a missing one fails as before.
TEST_F(FolderOpsTest, EnsureFolderExistenceAsksPathExistsWhenTheCreationIsRefused) {
  dir_.MakeFolders("anchor");
  dir_.MakeFolders("root");
  EXPECT_TRUE(ops_.EnsureFolderExistence(dir_ / "anchor", 0));
  fs_.Inject({.op = FsOp::kCreateFolder, .error = EACCES});
  EXPECT_TRUE(ops_.EnsureFolderExistence(dir_ / "root/", 0));
  EXPECT_FALSE(dir_.Exists("bin/Velmora.LOG"));
  EXPECT_FALSE(ops_.EnsureFolderExistence(dir_ / "new", 5));
  EXPECT_EQ(LogLines(),
            (Lines{"DBG: [EnsureFolderExistence] Creating folder(5) :" + dir_ / "new",
                   "SYS: [EnsureFolderExistence] Failure:" + system_.ErrorText(EACCES)}));
}

// Below the output folder every name is a real folder of the same file system: a link there
// (planted to send the mirror elsewhere) fails with its line, and nothing is made through it.
TEST_F(FolderOpsTest, EnsureFolderExistenceNeverGoesThroughALink) {
  dir_.MakeFolders("out");
  dir_.MakeFolders("elsewhere");
  fs_.PretendLink(dir_ / "out/Artist");
  dir_.MakeFolders("out/Artist");
  ASSERT_TRUE(ops_.EnsureFolderExistence(dir_ / "out/", 0));
  EXPECT_FALSE(ops_.EnsureFolderExistence(dir_ / "out/Artist/", 0));
  EXPECT_FALSE(ops_.EnsureFolderExistence(dir_ / "out/Artist/Album/", 0));
  EXPECT_EQ(LogLines(),
            (Lines{"SYS: [EnsureFolderExistence] Failure:" + system_.ErrorText(kErrorLink),
                   "DBG: [EnsureFolderExistence] Creating folder(0) :" + dir_ / "out/Artist/Album",
                   "SYS: [EnsureFolderExistence] Failure:" + system_.ErrorText(kErrorLink)}));
  std::string below;
  EXPECT_EQ(ops_.HeldFolder(dir_ / "out/Artist", &below), nullptr);
  EXPECT_FALSE(dir_.Exists("out/Artist/Album"));
  EXPECT_NE(ops_.HeldFolder(dir_ / "out/", &below), nullptr);
}

// Below the output folder a path is walked name by name: a name "." or ".." (or an empty one)
// would lead elsewhere, out of the output folder too, so it is never made or entered, and the
// path fails with its line instead of being made by its text.
TEST_F(FolderOpsTest, EnsureFolderExistenceBelowTheAnchorTakesOnlyRealNames) {
  dir_.MakeFolders("out/a");
  ASSERT_TRUE(ops_.EnsureFolderExistence(dir_ / "out/", 0));
  const std::string out = dir_ / "out";
  const std::string s(1, kSep);
  const std::string kPaths[] = {
      out + s + ".." + s + "escape" + s,
      out + s + "a" + s + ".." + s + ".." + s + "escape",
      out + s + "." + s + "here",
      out + s + s + "here",
      out + s + "..",
  };
  for (const std::string& path : kPaths) {
    std::filesystem::remove(std::filesystem::u8path(dir_ / "bin/Velmora.LOG"));
    EXPECT_FALSE(ops_.EnsureFolderExistence(path, 0)) << path;
    EXPECT_EQ(LogLines(),
              Lines{"SYS: [EnsureFolderExistence] Failure:" + system_.ErrorText(kErrorNotAName)})
        << path;
  }
  EXPECT_FALSE(dir_.Exists("escape"));
  EXPECT_EQ(Names(out), Lines{"a"});
  EXPECT_EQ(Names(dir_ / "out/a"), Lines{});
  EXPECT_TRUE(ops_.EnsureFolderExistence(out + s + "a" + s + "b" + s, 0));  // a real name still
  EXPECT_TRUE(fs_.FolderExists(dir_ / "out/a/b"));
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
  EXPECT_TRUE(ops_.RemoveFolder(dir_ / "out/", {}));
  EXPECT_FALSE(dir_.Exists("out"));
  EXPECT_FALSE(dir_.Exists("bin/Velmora.LOG"));
}

TEST_F(FolderOpsTest, RemoveFolderTouchesNothingButAFolder) {
  dir_.WriteFile("file");
  EXPECT_FALSE(ops_.RemoveFolder(dir_ / "missing", {}));
  EXPECT_FALSE(ops_.RemoveFolder(dir_ / "file", {}));
  EXPECT_TRUE(dir_.Exists("file"));
  EXPECT_EQ(fs_.Calls(FsOp::kRemoveEntry) + fs_.Calls(FsOp::kRemoveSubFolder), 0);
}

TEST_F(FolderOpsTest, RemoveFolderGoesOnPastAFailureAndReportsIt) {
  dir_.WriteFile("out/a.m3u");
  dir_.WriteFile("out/b/b.m3u");
  fs_.Inject({.op = FsOp::kRemoveEntry, .error = EBUSY, .path_part = "a.m3u"});
  Failure failure;
  EXPECT_FALSE(ops_.RemoveFolder(dir_ / "out", {}, &failure));
  EXPECT_EQ(failure.code, EBUSY);
  EXPECT_EQ(failure.description, system_.ErrorText(EBUSY));
  EXPECT_TRUE(dir_.Exists("out/a.m3u"));
  EXPECT_FALSE(dir_.Exists("out/b"));
}

// A folder that the caller protects (the folder to mirror, or one that holds it) is never
// entered, wherever it appears below; neither is a junction, whose own entry goes.
TEST_F(FolderOpsTest, RemoveFolderNeverEntersAProtectedFolderOrAJunction) {
  dir_.WriteFile("out/old.m3u");
  dir_.WriteFile("out/library/a.mp3", "music");
  dir_.WriteFile("out/junction/b.mp3", "music");
  fs_.PretendLink(dir_ / "out/junction");
  RemovalGuard guard;
  ASSERT_EQ(GetFileIdentity(dir_ / "out/library", &guard.protected_folders.emplace_back()), 0);
  Failure failure;
  EXPECT_FALSE(ops_.RemoveFolder(dir_ / "out", guard, &failure));
  EXPECT_EQ(failure.code, kErrorProtected);
  EXPECT_EQ(Names(dir_ / "out"), (Lines{"junction", "library"}));  // the link itself is gone
  EXPECT_EQ(dir_.ReadFile("out/library/a.mp3"), "music");
  EXPECT_EQ(dir_.ReadFile("out/junction/b.mp3"), "music");
}

// The prune's log lines, each "DBG: Deleting empty folder " and a path below `dir`, as those
// relative paths with "/" separators.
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
  Failure failure;
  EXPECT_EQ(Prune(
                dir_ / "out/", [&] { ++visits; }, &failure),
            PruneEnd::kDone);
  EXPECT_FALSE(dir_.Exists("out"));
  EXPECT_EQ(visits, 5);
  const std::vector<std::string> pruned = Pruned(LogLines(), RealDir());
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
  EXPECT_EQ(Prune(dir_ / "out"), PruneEnd::kDone);
  EXPECT_EQ(Pruned(LogLines(), RealDir()), Lines{"out/gone"});
  EXPECT_TRUE(dir_.Exists("out/hidden/.directory"));
}

TEST_F(FolderOpsTest, DeleteEmptyFoldersOnAMissingPathDoesNothing) {
  int visits = 0;
  EXPECT_EQ(Prune(dir_ / "missing", [&] { ++visits; }), PruneEnd::kDone);
  EXPECT_EQ(visits, 1);
  EXPECT_FALSE(dir_.Exists("bin/Velmora.LOG"));
}

TEST_F(FolderOpsTest, DeleteEmptyFoldersPassesOnOnlyAStartingFolderThatCannotBeOpened) {
  dir_.MakeFolders("out/a");
  fs_.Inject({.op = FsOp::kOpenFolder, .error = EACCES, .times = 1});
  Failure failure;
  EXPECT_EQ(Prune(dir_ / "out", {}, &failure), PruneEnd::kFailed);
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
  fs_.Inject({.op = FsOp::kListFolder, .error = EACCES, .path_part = "unreadable"});
  fs_.Inject({.op = FsOp::kListFolder, .error = EIO, .path_part = "recount", .skip = 1});
  fs_.Inject({.op = FsOp::kRemoveSubFolder, .error = EBUSY, .path_part = "refused"});
  Failure failure;
  EXPECT_EQ(Prune(dir_ / "out", {}, &failure), PruneEnd::kDone);
  EXPECT_EQ(failure.code, 0);
  std::vector<std::string> pruned = Pruned(LogLines(), RealDir());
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
  EXPECT_EQ(Prune(dir_ / "out"), PruneEnd::kDone);
  EXPECT_FALSE(dir_.Exists("out"));
  EXPECT_FALSE(dir_.Exists("bin/Velmora.LOG"));
}

// Cancel is seen at the start of every folder: the prune stops there.
TEST_F(FolderOpsTest, DeleteEmptyFoldersStopsAtCancel) {
  dir_.MakeFolders("out/a/b");
  dir_.MakeFolders("out/c");
  int visits = 0;
  EXPECT_EQ(ops_.DeleteEmptyFolders(
                dir_ / "out", {},
                {.process_messages = [&] { ++visits; }, .cancelled = [&] { return visits == 2; }},
                nullptr),
            PruneEnd::kCancelled);
  EXPECT_EQ(visits, 2);
  EXPECT_TRUE(dir_.Exists("out/a/b"));
  EXPECT_TRUE(dir_.Exists("out/c"));
  EXPECT_FALSE(dir_.Exists("bin/Velmora.LOG"));
}

TEST_F(FolderOpsTest, DeleteEmptyFoldersNeverEntersAJunctionOrAProtectedFolder) {
  dir_.MakeFolders("out/junction/empty");
  dir_.MakeFolders("out/library/empty");
  fs_.PretendLink(dir_ / "out/junction");
  RemovalGuard guard;
  ASSERT_EQ(GetFileIdentity(dir_ / "out/library", &guard.protected_folders.emplace_back()), 0);
  EXPECT_EQ(Prune(dir_ / "out", {}, nullptr, guard), PruneEnd::kDone);
  EXPECT_TRUE(dir_.Exists("out/junction/empty"));
  EXPECT_TRUE(dir_.Exists("out/library/empty"));
  EXPECT_FALSE(dir_.Exists("bin/Velmora.LOG"));
}

#ifndef _WIN32
// Links, read-only folders and other users: the POSIX side of the same operations.

TEST_F(FolderOpsTest, RemoveFolderRemovesReadOnlyFoldersAndNeverFollowsLinks) {
  dir_.WriteFile("out/Artist/Album/Album.m3u");
  Mode("out/Artist", 0555);
  dir_.WriteFile("music/keep.mp3");
  Link(dir_ / "music", "out/link");
  EXPECT_FALSE(ops_.RemoveFolder("/", {}));  // the root is never a candidate
  EXPECT_TRUE(ops_.RemoveFolder(dir_ / "out", {}));
  EXPECT_FALSE(dir_.Exists("out"));
  EXPECT_TRUE(dir_.Exists("music/keep.mp3"));
}

// The folder that the user names is followed: a link named as the output folder has the
// folder it points to cleared, and both stay, so that the mirror can be made there again.
TEST_F(FolderOpsTest, ANamedLinkIsFollowedAndKept) {
  dir_.WriteFile("real/old/old.m3u");
  dir_.MakeFolders("real/empty/deeper");
  Link(dir_ / "real", "named");
  EXPECT_FALSE(ops_.RemoveFolder(dir_ / "named/", {}));  // the link is still there
  EXPECT_EQ(Names(dir_ / "real"), Lines{});
  EXPECT_TRUE(dir_.Exists("named"));
  dir_.MakeFolders("real/empty/deeper");
  EXPECT_EQ(Prune(dir_ / "named"), PruneEnd::kDone);
  EXPECT_EQ(Names(dir_ / "real"), Lines{});
  EXPECT_TRUE(dir_.Exists("named"));
  EXPECT_EQ(Pruned(LogLines(), RealDir()), (Lines{"real/empty/deeper", "real/empty"}));
}

// A folder of another file system below the output folder, such as the library mounted there,
// is never entered: by clearing or by pruning.
TEST_F(FolderOpsTest, ClearingAndPruningNeverCrossIntoAMountedFolder) {
  dir_.WriteFile("library/Album/a.mp3", "music");
  dir_.MakeFolders("library/Empty");
  dir_.MakeFolders("out/music");
  dir_.WriteFile("out/old.m3u");
  const std::string out = dir_ / "out";
  const std::string library = dir_ / "library";
  const int status = testing::RunWithMounts([&] {
    if (!testing::BindMount(library, out + "/music")) return testing::kNoMountNamespace;
    FolderOps ops(fs_, system_, log_);
    if (ops.DeleteEmptyFolders(out, {}, {}, nullptr) != PruneEnd::kDone) return 10;
    Failure failure;
    if (ops.RemoveFolder(out, {}, &failure) || failure.code != kErrorOtherFileSystem) return 11;
    return 0;
  });
  if (status == testing::kNoMountNamespace) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dir_.ReadFile("library/Album/a.mp3"), "music");
  EXPECT_TRUE(dir_.Exists("library/Empty"));
  EXPECT_EQ(Names(dir_ / "out"), Lines{"music"});
}

// The prune names every folder by its full path, also when the path it was given is relative.
TEST_F(FolderOpsTest, DeleteEmptyFoldersNamesFoldersByTheirFullPaths) {
  dir_.MakeFolders("out/ro");
  const int status = testing::RunInChild([&] {
    if (::chdir(dir_.path().c_str()) != 0) return 2;
    return Prune("out") == PruneEnd::kDone ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(LogLines(), (Lines{"DBG: Deleting empty folder " + RealDir() + "/out/ro",
                               "DBG: Deleting empty folder " + RealDir() + "/out"}));
}

// A tree far deeper than the open-file limit and the call stack allow one folder or one
// call per level: clearing and pruning hold one folder open at a time and do not recurse.
TEST_F(FolderOpsTest, ClearingAndPruningWalkATreeOfAnyDepth) {
  constexpr int kDepth = 5000;
  log_.SetLogLevel(kLogSys);  // a line per folder, each naming a path 60 kB long, is no help
  dir_.MakeFolders("out");
  const std::string out = dir_ / "out";
  const int status = testing::RunInChild([&] {
    const rlimit files{64, 64};
    if (::setrlimit(RLIMIT_NOFILE, &files) != 0) return 2;
    if (!MakeDeepTree(out + "/prune", kDepth) || !MakeDeepTree(out + "/clear", kDepth)) return 3;
    struct Job {
      FolderOps& ops;
      std::string out;
      int result = -1;
    } job{ops_, out};
    OnASmallStack(
        [](void* data) {
          Job& j = *static_cast<Job*>(data);
          if (j.ops.DeleteEmptyFolders(j.out + "/prune", {}, {}, nullptr) != PruneEnd::kDone) {
            j.result = 4;
          } else {
            j.result = j.ops.RemoveFolder(j.out + "/clear", {}) ? 0 : 5;
          }
        },
        &job);
    return job.result;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Names(out), Lines{});
}

TEST_F(FolderOpsTest, DeleteEmptyFoldersKeepsFoldersWithLinksAndNeverFollowsThem) {
  dir_.MakeFolders("out/linked");
  dir_.MakeFolders("elsewhere/empty");
  Link(dir_ / "elsewhere/empty", "out/linked/link");
  EXPECT_EQ(Prune(dir_ / "out"), PruneEnd::kDone);
  EXPECT_FALSE(dir_.Exists("bin/Velmora.LOG"));
  EXPECT_TRUE(dir_.Exists("out/linked/link"));
  EXPECT_TRUE(dir_.Exists("elsewhere/empty"));
}

TEST_F(FolderOpsTest, DeleteEmptyFoldersLogsButKeepsAReadOnlyFolder) {
  dir_.MakeFolders("out/locked");
  Mode("out/locked", 0555);
  EXPECT_EQ(Prune(dir_ / "out"), PruneEnd::kDone);
  EXPECT_TRUE(dir_.Exists("out/locked"));
  EXPECT_EQ(Pruned(LogLines(), RealDir()), Lines{"out/locked"});  // its parent is not empty
}

TEST_F(FolderOpsTest, DeleteEmptyFoldersReportsARealUnopenableFolder) {
  dir_.MakeFolders("out/a");
  testing::GiveToUnprivileged(dir_.path());
  Mode("out", 0);
  const std::string out = dir_ / "out";
  const int code = testing::RunUnprivileged([&] {
    Failure failure;
    return Prune(out, {}, &failure) == PruneEnd::kDone ? 0 : failure.code;
  });
  EXPECT_EQ(code, EACCES);
}
#endif

#ifdef _WIN32
// A tree whose paths are far longer than a path without the "\\?\" form may be, walked on a
// small stack. (The depth itself is proven on POSIX by the same walk: under wine each call
// costs as much as the path is deep, and no tree may pass the host's own path limit.)
TEST_F(FolderOpsTest, ClearingAndPruningWalkATreeOfLongPaths) {
  constexpr int kDepth = 130;  // paths of about 330 characters
  log_.SetLogLevel(kLogSys);
  dir_.MakeFolders("out");
  for (const char* tree : {"prune", "clear"}) {
    std::wstring path = L"\\\\?\\" + win32::Wide(dir_ / "out") + L"\\" + win32::Wide(tree);
    for (int level = 0; level <= kDepth; ++level) {
      ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << level << " " << GetLastError();
      path += L"\\d";
    }
  }
  struct Job {
    FolderOps& ops;
    std::string out;
    int result = -1;
  } job{ops_, dir_ / "out"};
  const HANDLE thread = CreateThread(
      nullptr, 256 * 1024,
      [](void* data) -> DWORD {
        Job& j = *static_cast<Job*>(data);
        if (j.ops.DeleteEmptyFolders(j.out + "\\prune", {}, {}, nullptr) != PruneEnd::kDone) {
          j.result = 4;
        } else {
          j.result = j.ops.RemoveFolder(j.out + "\\clear", {}) ? 0 : 5;
        }
        return 0;
      },
      &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(job.result, 0);
  EXPECT_EQ(Names(dir_ / "out"), Lines{});
}

// Wine shows a Unix mount point below a drive as a plain folder, not as a reparse point; a
// walk that removes knows it by its volume.
TEST_F(FolderOpsTest, AWalkNeverEntersAFolderOfAnotherVolume) {
  std::unique_ptr<Folder> root;
  if (RealFileSystem().OpenFolder("Z:\\", &root) != 0 ||
      !RealFileSystem().FolderExists("Z:\\proc")) {
    GTEST_SKIP() << "not under wine: no Unix mount point to walk into";
  }
  FolderWalk walk(RealFileSystem(), std::move(root));
  EXPECT_EQ(walk.Enter("proc", nullptr), kErrorOtherFileSystem);
  EXPECT_EQ(walk.depth(), 0u);
}
#endif

}  // namespace
}  // namespace velmora
