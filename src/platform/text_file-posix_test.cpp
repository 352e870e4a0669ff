#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/file_system.h"
#include "platform/file_system_fixture-posix.h"
#include "platform/temporary_files.h"
#include "testing/unprivileged.h"

namespace velmora {
namespace {

class PosixTextFileTest : public testing::PosixRealFolderTest {
 protected:
  // The permission bits of `path`, a link itself not followed; 0 when it cannot be read.
  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
};

using NameList = std::vector<std::string>;

TEST_F(PosixTextFileTest, AppendTextAppendsCreatesAndCountsTheLength) {
  dir_.WriteFile("a.txt", "old content\r\n");
  int error = 0;
  std::unique_ptr<TextFile> file = fs_.AppendText(dir_ / "a.txt", &error);
  ASSERT_NE(file, nullptr) << error;
  const std::string second = "two\nlines, \xff\xfe bytes as they are";
  EXPECT_EQ(file->WriteLine("first"), 0);
  EXPECT_EQ(file->WriteLine(second), 0);
  int64_t length = 0;
  EXPECT_EQ(file->Length(&length), 0);
  EXPECT_EQ(length, static_cast<int64_t>(13 + 7 + second.size() + 2));
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(dir_.ReadFile("a.txt"), "old content\r\nfirst\r\n" + second + "\r\n");
  EXPECT_EQ(file->WriteLine("late"), EBADF);
  EXPECT_EQ(file->Close(), EBADF);

  EXPECT_NE(fs_.AppendText(dir_ / "created.txt", &error), nullptr);
  EXPECT_TRUE(dir_.Exists("created.txt"));
  EXPECT_EQ(fs_.AppendText(dir_ / "missing/a.txt", &error), nullptr);
  EXPECT_EQ(error, ENOENT);
}

// Whatever stands in the place of a log, only a writable regular file is written, and nothing
// makes the call wait.
TEST_F(PosixTextFileTest, AppendTextRefusesWhatIsNotAWritableRegularFile) {
  dir_.WriteFile("locked.txt", "old\r\n");
  Mode("locked.txt", 0444);
  dir_.MakeFolders("folder");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo((dir_ / "read-fifo").c_str(), 0666), 0);
  const int reader = ::open((dir_ / "read-fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const struct {
    std::string path;
    int error;
  } kCases[] = {
      {dir_ / "locked.txt", EACCES},           // read-only, for root as well
      {dir_ / "fifo", ENXIO},                  // a FIFO without a reader: no wait
      {dir_ / "read-fifo", kErrorNotRegular},  // a FIFO with one
      {"/dev/null", kErrorNotRegular},
      {dir_ / "folder", EISDIR},
  };
  for (const auto& c : kCases) {
    int error = 0;
    EXPECT_EQ(fs_.AppendText(c.path, &error), nullptr) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
  ::close(reader);
  EXPECT_EQ(dir_.ReadFile("locked.txt"), "old\r\n");
}

TEST_F(PosixTextFileTest, TextFileKeepsEveryLineOfALongFile) {
  int error = 0;
  std::unique_ptr<TextFile> file = fs_.CreateText(nullptr, dir_ / "long.txt", {}, &error);
  ASSERT_NE(file, nullptr);
  const std::string line(999, 'x');  // 1001 bytes with CR LF
  for (int i = 0; i < 300; ++i) ASSERT_EQ(file->WriteLine(line), 0);
  const std::string big(200 * 1024, 'y');
  ASSERT_EQ(file->WriteLine(big), 0);
  int64_t length = 0;
  ASSERT_EQ(file->Length(&length), 0);
  EXPECT_EQ(length, 300 * 1001 + 200 * 1024 + 2);
  ASSERT_EQ(file->Close(), 0);
  EXPECT_EQ(dir_.ReadFile("long.txt").size(), static_cast<std::size_t>(length));
}

// A file-size limit fails a write half-way, as a full disk would.
TEST_F(PosixTextFileTest, AFullDiskIsReportedAndLeavesTheOldFileWhole) {
  dir_.WriteFile("a.m3u", "old\r\n");
  const std::string log = dir_ / "a.log";
  const int status = testing::RunInChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    int error = 0;
    std::unique_ptr<Folder> folder;
    if (fs_.OpenFolder(dir_.path(), &folder) != 0) return 3;
    std::unique_ptr<TextFile> created = fs_.CreateText(folder.get(), "a.m3u", {}, &error);
    std::unique_ptr<TextFile> appended = fs_.AppendText(log, &error);
    if (created == nullptr || appended == nullptr) return 4;
    for (int i = 0; i < 50; ++i) {
      if (created->WriteLine("new line") != 0 || appended->WriteLine("line") != 0) return 5;
    }
    int64_t length = 0;
    if (appended->Length(&length) != EFBIG) return 6;
    return created->Close() == EFBIG ? 0 : 7;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(dir_.ReadFile("a.m3u"), "old\r\n");
  EXPECT_EQ(Names(), (NameList{"a.log", "a.m3u"})) << "no temporary file is left";
}

// With keep_unchanged a file whose new bytes equal the old ones stays the very same file, its
// date untouched; any difference, early or late, long or short, replaces it as usual.
TEST_F(PosixTextFileTest, AnUnchangedFileIsLeftAsItIs) {
  const std::string big_line(1000, 'x');
  std::string big;
  for (int i = 0; i < 200; ++i) big += big_line + "\r\n";  // several read chunks
  std::vector<std::string> big_but_last(200, big_line);
  big_but_last.back().back() = 'y';
  const struct {
    const char* what;
    std::string old_bytes;
    std::vector<std::string> lines;
    bool unchanged;
  } kCases[] = {
      {"same", "a\r\nb\r\n", {"a", "b"}, true},
      {"same and long", big, std::vector<std::string>(200, big_line), true},
      {"one byte differs", "a\r\nb\r\n", {"a", "c"}, false},
      {"the last byte of a long file differs", big, big_but_last, false},
      {"longer", "a\r\n", {"a", "b"}, false},
      {"shorter", "a\r\nb\r\n", {"a"}, false},
      {"empty for a line", "a\r\n", {}, false},
      {"both empty", "", {}, true},
  };
  std::unique_ptr<Folder> folder = Open();
  for (const auto& c : kCases) {
    const std::vector<std::string>& lines = c.lines;
    dir_.WriteFile("a.m3u", c.old_bytes);
    const struct timespec old_time[2] = {{100, 0}, {100, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / "a.m3u").c_str(), old_time, 0), 0);
    struct stat before {};
    ASSERT_EQ(::stat((dir_ / "a.m3u").c_str(), &before), 0);
    int error = 0;
    std::unique_ptr<TextFile> file =
        fs_.CreateText(folder.get(), "a.m3u", {.keep_unchanged = true}, &error);
    ASSERT_NE(file, nullptr) << c.what;
    for (const std::string& line : lines) ASSERT_EQ(file->WriteLine(line), 0) << c.what;
    ASSERT_EQ(file->Close(), 0) << c.what;
    EXPECT_EQ(file->Unchanged(), c.unchanged) << c.what;
    std::string expected;
    for (const std::string& line : lines) expected += line + "\r\n";
    EXPECT_EQ(dir_.ReadFile("a.m3u"), expected) << c.what;
    struct stat after {};
    ASSERT_EQ(::stat((dir_ / "a.m3u").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino == before.st_ino && after.st_mtime == 100, c.unchanged) << c.what;
    EXPECT_EQ(Names(), NameList{"a.m3u"}) << c.what << ": no temporary file";
  }
}

// HoldsLines answers whether a file written with those lines would be the file in place.
TEST_F(PosixTextFileTest, HoldsLinesComparesWithTheRegularFileInThePlace) {
  dir_.WriteFile("a.m3u", "a\r\nb\r\n");
  dir_.WriteFile("longer.m3u", "a\r\nb\r\nc\r\n");
  dir_.WriteFile("sub/a.m3u", "a\r\nb\r\n");
  Link(dir_ / "a.m3u", "link.m3u");
  dir_.MakeFolders("folder.m3u");
  ASSERT_EQ(::mkfifo((dir_ / "fifo.m3u").c_str(), 0644), 0);
  std::unique_ptr<Folder> folder = Open();
  const struct {
    const char* name;
    std::vector<std::string> lines;
    bool same;
  } kCases[] = {
      {"a.m3u", {"a", "b"}, true},     {"a.m3u", {"a", "c"}, false},
      {"a.m3u", {"a"}, false},         {"longer.m3u", {"a", "b"}, false},
      {"sub/a.m3u", {"a", "b"}, true}, {"missing.m3u", {}, false},
      {"link.m3u", {"a", "b"}, false}, {"folder.m3u", {}, false},
      {"fifo.m3u", {}, false},
  };
  for (const auto& c : kCases) {
    bool same = !c.same;
    ASSERT_EQ(fs_.HoldsLines(folder.get(), c.name, {}, c.lines, &same), 0) << c.name;
    EXPECT_EQ(same, c.same) << c.name;
  }
  bool same = false;
  ASSERT_EQ(fs_.HoldsLines(nullptr, dir_ / "a.m3u", {}, {"a", "b"}, &same), 0);
  EXPECT_TRUE(same) << "by its path";
}

// keep_unchanged compares only with a regular file that is still in the file's place: what
// another run put there meanwhile is replaced, and a link, a read-only file or a folder is
// refused as without it; a FIFO in the place never blocks.
TEST_F(PosixTextFileTest, KeepingUnchangedFilesRefusesWhatAnyCreatedFileRefuses) {
  std::unique_ptr<Folder> folder = Open();
  dir_.WriteFile("target.txt", "same\r\n");
  Link(dir_ / "target.txt", "link.m3u");
  dir_.WriteFile("locked.m3u", "locked\r\n");
  Mode("locked.m3u", 0444);
  dir_.MakeFolders("folder.m3u");
  ASSERT_EQ(::mkfifo((dir_ / "fifo.m3u").c_str(), 0644), 0);
  const struct {
    const char* name;
    const char* line;
    int error;
    bool unchanged;
  } kCases[] = {
      {"link.m3u", "same", kErrorLink, false}, {"locked.m3u", "other", EACCES, false},
      {"locked.m3u", "locked", 0, true},  // nothing to write: the mark is not in the way
      {"folder.m3u", "x", EISDIR, false},      {"fifo.m3u", "x", kErrorNotRegular, false},
  };
  for (const auto& c : kCases) {
    int error = 0;
    std::unique_ptr<TextFile> file =
        fs_.CreateText(folder.get(), c.name, {.keep_unchanged = true}, &error);
    ASSERT_NE(file, nullptr) << c.name;
    EXPECT_EQ(file->WriteLine(c.line), 0);
    EXPECT_EQ(file->Close(), c.error) << c.name;
    EXPECT_EQ(file->Unchanged(), c.unchanged) << c.name;
  }
  EXPECT_EQ(dir_.ReadFile("target.txt"), "same\r\n");
  EXPECT_EQ(dir_.ReadFile("locked.m3u"), "locked\r\n");

  dir_.WriteFile("a.m3u", "old\r\n");
  int error = 0;
  std::unique_ptr<TextFile> file =
      fs_.CreateText(folder.get(), "a.m3u", {.keep_unchanged = true}, &error);
  ASSERT_NE(file, nullptr);
  dir_.WriteFile("theirs.tmp", "theirs\r\n");
  ASSERT_EQ(::rename((dir_ / "theirs.tmp").c_str(), (dir_ / "a.m3u").c_str()), 0);
  EXPECT_EQ(file->WriteLine("old"), 0);
  EXPECT_EQ(file->Close(), 0);
  EXPECT_FALSE(file->Unchanged()) << "the old bytes are no longer in the place";
  EXPECT_EQ(dir_.ReadFile("a.m3u"), "old\r\n");
}

// A new name is made at once and gets its lines at the close; an existing file is replaced
// only once the new one is complete. Given up, a file leaves its place as it was.
TEST_F(PosixTextFileTest, ACreatedFileTakesItsPlaceOnlyWhenItIsComplete) {
  dir_.WriteFile("old.m3u", "old\r\n");
  Mode("old.m3u", 0640);
  std::unique_ptr<Folder> folder = Open();
  int error = 0;
  for (const char* name : {"new.m3u", "old.m3u"}) {
    std::unique_ptr<TextFile> file = fs_.CreateText(folder.get(), name, {}, &error);
    ASSERT_NE(file, nullptr) << error;
    EXPECT_EQ(file->WriteLine("line"), 0);
    EXPECT_EQ(dir_.ReadFile("old.m3u"), "old\r\n");
    if (std::string(name) == "new.m3u") {
      EXPECT_EQ(dir_.ReadFile("new.m3u"), "") << "nothing written before the close";
    }
    EXPECT_EQ(file->Close(), 0);
  }
  EXPECT_EQ(dir_.ReadFile("new.m3u"), "line\r\n");
  EXPECT_EQ(dir_.ReadFile("old.m3u"), "line\r\n");
  EXPECT_EQ(ModeOf(dir_ / "old.m3u"), 0640u) << "the mode of the file it replaced";

  for (const char* name : {"old.m3u", "dropped.m3u"}) {
    std::unique_ptr<TextFile> dropped = fs_.CreateText(folder.get(), name, {}, &error);
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->WriteLine("never"), 0);
    dropped->Discard();
  }
  EXPECT_EQ(dir_.ReadFile("old.m3u"), "line\r\n");
  {
    std::unique_ptr<TextFile> abandoned = fs_.CreateText(nullptr, dir_ / "by-path.m3u", {}, &error);
    ASSERT_NE(abandoned, nullptr);
    EXPECT_EQ(abandoned->WriteLine("never"), 0);
  }
  EXPECT_EQ(Names(), (NameList{"new.m3u", "old.m3u"})) << "no temporary or given-up file is left";
}

// A file given up takes away only what it made: not a file that another run has put in its
// place meanwhile.
TEST_F(PosixTextFileTest, AFileGivenUpLeavesWhatAnotherRunPutInItsPlace) {
  std::unique_ptr<Folder> folder = Open();
  int error = 0;
  std::unique_ptr<TextFile> mine = fs_.CreateText(folder.get(), "a.m3u", {}, &error);
  ASSERT_NE(mine, nullptr);
  std::unique_ptr<TextFile> theirs = fs_.CreateText(folder.get(), "a.m3u", {}, &error);
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ(theirs->WriteLine("theirs"), 0);
  EXPECT_EQ(theirs->Close(), 0);
  mine->Discard();
  EXPECT_EQ(dir_.ReadFile("a.m3u"), "theirs\r\n");
}

TEST_F(PosixTextFileTest, ACreatedFileNeverReplacesALinkAFolderOrAReadOnlyFile) {
  dir_.WriteFile("target.txt", "target\r\n");
  Link(dir_ / "target.txt", "link.m3u");
  dir_.WriteFile("locked.m3u", "locked\r\n");
  Mode("locked.m3u", 0444);
  dir_.MakeFolders("folder.m3u");
  std::unique_ptr<Folder> folder = Open();
  const struct {
    const char* name;
    int error;
  } kCases[] = {{"link.m3u", kErrorLink}, {"locked.m3u", EACCES}, {"folder.m3u", EISDIR}};
  for (const auto& c : kCases) {
    int error = 0;
    std::unique_ptr<TextFile> file = fs_.CreateText(folder.get(), c.name, {}, &error);
    ASSERT_NE(file, nullptr) << c.name;
    EXPECT_EQ(file->WriteLine("injected"), 0);
    EXPECT_EQ(file->Close(), c.error) << c.name;
  }
  EXPECT_EQ(dir_.ReadFile("target.txt"), "target\r\n");
  EXPECT_EQ(dir_.ReadFile("locked.m3u"), "locked\r\n");
  uint32_t attributes = 0;
  ASSERT_EQ(fs_.GetAttributes(dir_ / "link.m3u", &attributes), 0);
  EXPECT_EQ(attributes, kAttrReparsePoint);
  EXPECT_EQ(Names(), (NameList{"folder.m3u", "link.m3u", "locked.m3u", "target.txt"}));
}

// A file made below a sub-folder of an open folder never lands where a link leads, wherever
// on the way the link was put.
TEST_F(PosixTextFileTest, ACreatedFileBelowASubFolderNeverGoesThroughALink) {
  dir_.MakeFolders("top/Album");
  dir_.MakeFolders("elsewhere");
  Link(dir_ / "elsewhere", "top/Linked");
  std::unique_ptr<Folder> top = Open("top");
  int error = 0;
  std::unique_ptr<TextFile> file = fs_.CreateText(top.get(), "Album/Album.m3u", {}, &error);
  ASSERT_NE(file, nullptr) << error;
  EXPECT_EQ(file->WriteLine("line"), 0);
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(dir_.ReadFile("top/Album/Album.m3u"), "line\r\n");
  EXPECT_EQ(fs_.CreateText(top.get(), "Linked/Linked.m3u", {}, &error), nullptr);
  EXPECT_EQ(error, kErrorLink);
  EXPECT_EQ(Names("elsewhere"), NameList{});
  EXPECT_EQ(fs_.CheckSubFolder(*top, "Album"), 0);
  EXPECT_EQ(fs_.CheckSubFolder(*top, "Linked"), kErrorLink);
  EXPECT_EQ(fs_.CheckSubFolder(*top, "Album/Album.m3u"), ENOTDIR);
}

TEST_F(PosixTextFileTest, ACreatedFileKeepsTheOwnerOfTheFileItReplaces) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives a file to another user";
  dir_.WriteFile("theirs.m3u", "old\r\n");
  Mode("theirs.m3u", 0600);
  ASSERT_EQ(
      ::chown((dir_ / "theirs.m3u").c_str(), testing::kUnprivilegedId, testing::kUnprivilegedId),
      0);
  std::unique_ptr<Folder> folder = Open();
  int error = 0;
  std::unique_ptr<TextFile> file = fs_.CreateText(folder.get(), "theirs.m3u", {}, &error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->WriteLine("new"), 0);
  EXPECT_EQ(file->Close(), 0);
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "theirs.m3u").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, testing::kUnprivilegedId);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(dir_.ReadFile("theirs.m3u"), "new\r\n");
}

// The id of a process that has ended: a child that exited and was waited for.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// A writer killed (SIGKILL) while a file of many writes is under way leaves no cut file under
// the file's name, only its temporary file, which the next file made in that folder clears.
TEST_F(PosixTextFileTest, AWriterKilledMidFileLeavesNoCutFileAndItsTemporaryFileGoesNext) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    std::unique_ptr<Folder> folder;
    int error = 0;
    if (fs_.OpenFolder(dir_.path(), &folder) != 0) ::_exit(1);
    std::unique_ptr<TextFile> file = fs_.CreateText(folder.get(), "Album 0.m3u", {}, &error);
    if (file == nullptr) ::_exit(2);
    const std::string line(100, 'x');  // 3,000 lines: 306,000 bytes, several writes on the disk
    for (int i = 0; i < 3000; ++i) {
      if (file->WriteLine(line) != 0) ::_exit(3);
    }
    if (::write(ready[1], "r", 1) != 1) ::_exit(4);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  EXPECT_FALSE(dir_.Exists("Album 0.m3u")) << "a cut playlist under its name";
  const NameList left = Names();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with(".velmora-" + std::to_string(child) + "-")) << left[0];
  EXPECT_GT(dir_.ReadFile(left[0]).size(), 65536u);

  std::unique_ptr<Folder> folder = Open();
  int error = 0;
  std::unique_ptr<TextFile> next = fs_.CreateText(folder.get(), "Album 0.m3u", {}, &error);
  ASSERT_NE(next, nullptr) << error;
  EXPECT_EQ(next->WriteLine("whole"), 0);
  EXPECT_EQ(next->Close(), 0);
  EXPECT_EQ(Names(), (NameList{"Album 0.m3u"}));
  EXPECT_EQ(dir_.ReadFile("Album 0.m3u"), "whole\r\n");
}

// Only our own temporary files of runs that have ended go, and only regular files: a file of
// a running process (this one, the first process) stays, a name that only looks like ours
// stays, and a link, a folder or a FIFO under such a name stays (the link's target untouched).
// A temporary file of this machine goes once its process has ended; one whose run cannot be
// asked about (another machine or process namespace, or an older version's name without a
// machine) only once it is clearly old.
TEST_F(PosixTextFileTest, OnlyTemporaryFilesOfEndedRunsAreClearedAndOnlyRegularOnes) {
  const uint64_t dead = EndedProcess();
  const uint32_t here = MachineToken();
  const uint32_t elsewhere = here ^ 0x5A5A5A5Au;
  const auto name = [](uint64_t pid, std::optional<uint32_t> machine, uint64_t n) {
    return TemporaryNameOf({.process = pid, .machine = machine}, n);
  };
  const std::string d = std::to_string(dead);
  enum Kind { kFile, kOldFile, kLink, kFolder, kFifo };
  struct Case {
    std::string name;
    Kind kind;
    bool cleared;
  };
  const std::vector<Case> kCases = {
      {name(dead, here, 7), kFile, true},
      {name(dead, here, 0), kFile, true},
      {name(1, here, 7), kFile, false},
      {name(static_cast<uint64_t>(::getpid()), here, 99999), kFile, false},
      {name(dead, std::nullopt, 7), kFile, false},  // an older version's, fresh
      {name(dead, std::nullopt, 8), kOldFile, true},
      {name(dead, elsewhere, 7), kFile, false},  // another machine's, fresh
      {name(1, elsewhere, 8), kOldFile, true},
      {name(dead, here, 7) + ".bak", kFile, false},
      {"velmora-" + d + "-7.tmp", kFile, false},
      {".velmora-" + d + "-.tmp", kFile, false},
      {".velmora-" + d + "-7x.tmp", kFile, false},
      {".velmora-" + d + "-7-1234567.tmp", kFile, false},
      {".velmora--7.tmp", kFile, false},
      {".velmora-+" + d + "-7.tmp", kFile, false},
      {name(dead, here, 8), kLink, false},
      {name(dead, here, 9), kFolder, false},
      {name(dead, here, 10), kFifo, false},
  };
  dir_.MakeFolders("out/sub");
  dir_.WriteFile("victim.txt", "precious");
  NameList kept;
  for (const std::string folder : {"out", "out/sub"}) {
    for (const Case& c : kCases) {
      const std::string path = dir_ / (folder + "/" + c.name);
      switch (c.kind) {
        case kFile:
          dir_.WriteFile(folder + "/" + c.name, "left");
          break;
        case kOldFile:
          dir_.WriteFile(folder + "/" + c.name, "left");
          std::filesystem::last_write_time(
              path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(49));
          break;
        case kLink:
          ASSERT_EQ(::symlink((dir_ / "victim.txt").c_str(), path.c_str()), 0);
          break;
        case kFolder:
          dir_.MakeFolders(folder + "/" + c.name);
          break;
        case kFifo:
          ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
          break;
      }
      if (folder == "out" && !c.cleared) kept.push_back(c.name);
    }
  }
  // A file made in the folder, or in a folder below it by its relative name, clears it.
  std::unique_ptr<Folder> out = Open("out");
  for (const char* name : {"new.m3u", "sub/new.m3u"}) {
    int error = 0;
    std::unique_ptr<TextFile> file = fs_.CreateText(out.get(), name, {}, &error);
    ASSERT_NE(file, nullptr) << name << " " << error;
    EXPECT_EQ(file->Close(), 0);
  }
  NameList expected = kept;
  expected.push_back("new.m3u");
  NameList in_sub = expected;
  expected.push_back("sub");
  std::sort(expected.begin(), expected.end());
  std::sort(in_sub.begin(), in_sub.end());
  EXPECT_EQ(Names("out"), expected);
  EXPECT_EQ(Names("out/sub"), in_sub);
  EXPECT_EQ(dir_.ReadFile("victim.txt"), "precious");
  for (const Case& c : kCases) {
    EXPECT_NE(fs_.RemoveStaleTemporary(*out, c.name), 0) << c.name << ": gone, or to be kept";
  }
}

TEST_F(PosixTextFileTest, RenameFileNeverReplaces) {
  dir_.WriteFile("log", "log");
  dir_.WriteFile("taken", "taken");
  EXPECT_EQ(fs_.RenameFile(dir_ / "log", dir_ / "taken"), EEXIST);
  EXPECT_EQ(dir_.ReadFile("taken"), "taken");
  EXPECT_EQ(fs_.RenameFile(dir_ / "log", dir_ / "archive"), 0);
  EXPECT_EQ(dir_.ReadFile("archive"), "log");
  EXPECT_FALSE(dir_.Exists("log"));
  EXPECT_EQ(fs_.RenameFile(dir_ / "log", dir_ / "again"), ENOENT);
}

TEST_F(PosixTextFileTest, FileLength) {
  dir_.WriteFile("from.txt", "12345");
  int64_t length = 0;
  EXPECT_EQ(fs_.GetFileLength(dir_ / "from.txt", &length), 0);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(fs_.GetFileLength(dir_ / "missing", &length), ENOENT);
}

}  // namespace
}  // namespace velmora
