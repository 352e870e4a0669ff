#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>

#include "gtest/gtest.h"
#include "platform/file_system.h"
#include "testing/temp_dir.h"
#include "testing/unprivileged.h"

namespace velmora {
namespace {

using testing::TempDir;

class PosixFileSystemTest : public ::testing::Test {
 protected:
  void Link(const std::string& target, const std::string& relative) {
    ASSERT_EQ(symlink(target.c_str(), (dir_ / relative).c_str()), 0);
  }
  void Mode(const std::string& relative, mode_t mode) {
    ASSERT_EQ(chmod((dir_ / relative).c_str(), mode), 0);
  }
  // Every entry of `folder`'s listing, name to attribute word.
  std::map<std::string, uint32_t> List(const std::string& folder) {
    std::map<std::string, uint32_t> entries;
    DirEntry entry;
    int error = 0;
    std::unique_ptr<DirListing> listing = fs_.ListFirst(folder, &entry, &error);
    EXPECT_NE(listing, nullptr) << error;
    if (listing == nullptr) return entries;
    do {
      EXPECT_TRUE(entries.emplace(entry.name, entry.attributes).second) << entry.name;
    } while (listing->Next(&entry));
    return entries;
  }

  TempDir dir_;
  FileSystem& fs_ = RealFileSystem();
};

TEST_F(PosixFileSystemTest, ListingGivesEveryEntryWithItsAttributeWord) {
  dir_.WriteFile("song.mp3");
  dir_.WriteFile(".hidden");
  dir_.WriteFile("locked.mp3");
  Mode("locked.mp3", 0444);
  dir_.MakeFolders("Album");
  dir_.MakeFolders(".config");
  Link(dir_ / "Album", "folder-link");
  Link(dir_ / "song.mp3", "file-link");
  Link(dir_ / "missing", "dangling");
  dir_.WriteFile("bad\xff\xfename");

  const std::map<std::string, uint32_t> expected = {
      {".", kAttrDirectory},
      {"..", kAttrDirectory},
      {"song.mp3", 0},
      {".hidden", kAttrHidden},
      {"locked.mp3", 0},  // the listing leaves the read-only bit out
      {"Album", kAttrDirectory},
      {".config", kAttrDirectory | kAttrHidden},
      {"folder-link", kAttrReparsePoint},
      {"file-link", kAttrReparsePoint},
      {"dangling", kAttrReparsePoint},
      {"bad\xff\xfename", 0},
  };
  EXPECT_EQ(List(dir_.path() + "/"), expected);
}

TEST_F(PosixFileSystemTest, ListingFailsForAMissingFolderOrAFile) {
  dir_.WriteFile("file");
  struct Case {
    const char* relative;
    int error;
  };
  static constexpr Case kCases[] = {{"missing/", ENOENT}, {"file/", ENOTDIR}};
  for (const Case& c : kCases) {
    DirEntry entry;
    int error = 0;
    EXPECT_EQ(fs_.ListFirst(dir_ / c.relative, &entry, &error), nullptr) << c.relative;
    EXPECT_EQ(error, c.error) << c.relative;
  }
}

TEST_F(PosixFileSystemTest, GetAttributesReadsThePathItself) {
  dir_.WriteFile("file");
  dir_.WriteFile("locked");
  Mode("locked", 0444);
  dir_.MakeFolders("folder");
  dir_.MakeFolders(".hidden-folder");
  dir_.MakeFolders("locked-folder");
  Mode("locked-folder", 0555);
  Link(dir_ / "folder", "link");
  struct Case {
    const char* relative;
    int error;
    uint32_t attributes;
  };
  static constexpr Case kCases[] = {
      {"file", 0, 0},
      {"locked", 0, kAttrReadOnly},
      {"folder", 0, kAttrDirectory},
      {"folder/", 0, kAttrDirectory},
      {".hidden-folder", 0, kAttrDirectory | kAttrHidden},
      {"locked-folder", 0, kAttrDirectory | kAttrReadOnly},
      {"link", 0, kAttrReparsePoint},
      {"missing", ENOENT, 0},
      {"file/below", ENOTDIR, 0},
  };
  for (const Case& c : kCases) {
    uint32_t attributes = 0xFFFF;
    EXPECT_EQ(fs_.GetAttributes(dir_ / c.relative, &attributes), c.error) << c.relative;
    if (c.error == 0) {
      EXPECT_EQ(attributes, c.attributes) << c.relative;
    }
  }
  uint32_t attributes = 0;
  EXPECT_EQ(fs_.GetAttributes("", &attributes), ENOENT);
}

TEST_F(PosixFileSystemTest, CreateFolderMakesExactlyOneLevel) {
  EXPECT_EQ(fs_.CreateFolder(dir_ / "one"), 0);
  EXPECT_TRUE(fs_.FolderExists(dir_ / "one"));
  EXPECT_EQ(fs_.CreateFolder(dir_ / "one"), EEXIST);
  EXPECT_EQ(fs_.CreateFolder(dir_ / "two/three"), ENOENT);
  EXPECT_FALSE(dir_.Exists("two"));
}

TEST_F(PosixFileSystemTest, FolderExistsOnlyForARealFolder) {
  dir_.MakeFolders("folder");
  dir_.WriteFile("file");
  Link(dir_ / "folder", "link");
  EXPECT_TRUE(fs_.FolderExists(dir_ / "folder"));
  EXPECT_TRUE(fs_.FolderExists(dir_ / "folder/"));
  EXPECT_FALSE(fs_.FolderExists(dir_ / "file"));
  EXPECT_FALSE(fs_.FolderExists(dir_ / "link"));
  EXPECT_FALSE(fs_.FolderExists(dir_ / "missing"));
  EXPECT_FALSE(fs_.FolderExists(""));
}

TEST_F(PosixFileSystemTest, ReadFolderListsSubFoldersAndCountsEverythingElse) {
  dir_.MakeFolders("top/A");
  dir_.MakeFolders("top/.B");
  dir_.WriteFile("top/file");
  dir_.WriteFile("top/.hidden");
  Link(dir_ / "top/A", "top/link");
  for (const std::string& top : {dir_ / "top", dir_ / "top/"}) {
    FolderContents contents;
    ASSERT_EQ(fs_.ReadFolder(top, &contents), 0);
    std::vector<std::string> paths = contents.subfolder_paths;
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{dir_ / "top/.B", dir_ / "top/A"}));
    EXPECT_EQ(contents.file_count, 3);  // file, .hidden and the link
  }
  FolderContents contents{{"stale"}, 7};
  EXPECT_EQ(fs_.ReadFolder(dir_ / "missing", &contents), ENOENT);
  EXPECT_TRUE(contents.subfolder_paths.empty());
  EXPECT_EQ(contents.file_count, 0);
  EXPECT_NE(fs_.ReadFolder(dir_ / "top/link", &contents), 0);  // a link is not opened
}

TEST_F(PosixFileSystemTest, RemoveEmptyFolderRefusesReadOnlyAndNonEmptyFolders) {
  dir_.MakeFolders("empty");
  dir_.MakeFolders("locked");
  Mode("locked", 0555);
  dir_.WriteFile("full/file");
  dir_.WriteFile("file");
  EXPECT_EQ(fs_.RemoveEmptyFolder(dir_ / "empty"), 0);
  EXPECT_FALSE(dir_.Exists("empty"));
  EXPECT_EQ(fs_.RemoveEmptyFolder(dir_ / "locked"), EACCES);  // even for root
  EXPECT_TRUE(dir_.Exists("locked"));
  EXPECT_EQ(fs_.RemoveEmptyFolder(dir_ / "full"), ENOTEMPTY);
  EXPECT_EQ(fs_.RemoveEmptyFolder(dir_ / "file"), ENOTDIR);
  EXPECT_EQ(fs_.RemoveEmptyFolder(dir_ / "missing"), ENOENT);
}

// A tree with read-only files and folders, hidden entries and links that lead out of it.
void MakeAwkwardTree(const TempDir& dir) {
  dir.WriteFile("outside/keep.mp3", "keep");
  dir.WriteFile("tree/a.mp3");
  dir.WriteFile("tree/.hidden");
  dir.WriteFile("tree/locked.mp3");
  chmod((dir / "tree/locked.mp3").c_str(), 0444);
  dir.WriteFile("tree/sub/deeper/b.mp3");
  dir.WriteFile("tree/ro/inside.mp3");
  dir.MakeFolders("tree/ro/inner");
  chmod((dir / "tree/ro").c_str(), 0555);
  dir.MakeFolders("tree/noaccess/x");
  chmod((dir / "tree/noaccess").c_str(), 0);
  symlink((dir / "outside").c_str(), (dir / "tree/folder-link").c_str());
  symlink((dir / "outside/keep.mp3").c_str(), (dir / "tree/sub/file-link").c_str());
}

TEST_F(PosixFileSystemTest, DeleteTreeRemovesReadOnlyEntriesAndNeverFollowsLinks) {
  MakeAwkwardTree(dir_);
  EXPECT_EQ(fs_.DeleteTree(dir_ / "tree"), 0);
  EXPECT_FALSE(dir_.Exists("tree"));
  EXPECT_EQ(dir_.ReadFile("outside/keep.mp3"), "keep");
}

TEST_F(PosixFileSystemTest, DeleteTreeWorksWithoutRootsPrivileges) {
  MakeAwkwardTree(dir_);
  testing::GiveToUnprivileged(dir_.path());
  const std::string tree = dir_ / "tree";
  EXPECT_EQ(testing::RunUnprivileged([&] { return fs_.DeleteTree(tree); }), 0);
  EXPECT_FALSE(dir_.Exists("tree"));
  EXPECT_EQ(dir_.ReadFile("outside/keep.mp3"), "keep");
}

TEST_F(PosixFileSystemTest, DeleteTreeStopsAtAnEntryItMayNotRemove) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a folder that belongs to another user";
  dir_.WriteFile("tree/a.mp3");
  dir_.WriteFile("tree/foreign/b.mp3");
  testing::GiveToUnprivileged(dir_.path());
  ASSERT_EQ(chown((dir_ / "tree/foreign").c_str(), 0, 0), 0);  // root's, mode 0755
  const std::string tree = dir_ / "tree";
  EXPECT_EQ(testing::RunUnprivileged([&] { return fs_.DeleteTree(tree); }), EACCES);
  EXPECT_TRUE(dir_.Exists("tree/foreign/b.mp3"));
}

TEST_F(PosixFileSystemTest, DeleteTreeRefusesWhatIsNotAFolder) {
  dir_.WriteFile("outside/keep.mp3");
  dir_.WriteFile("file");
  Link(dir_ / "outside", "link");
  EXPECT_EQ(fs_.DeleteTree(dir_ / "link"), ENOTDIR);
  EXPECT_EQ(fs_.DeleteTree(dir_ / "file"), ENOTDIR);
  EXPECT_EQ(fs_.DeleteTree(dir_ / "missing"), ENOENT);
  EXPECT_TRUE(dir_.Exists("outside/keep.mp3"));
  EXPECT_TRUE(dir_.Exists("link"));
}

TEST_F(PosixFileSystemTest, TextFileWritesLinesWithCrLfAndCountsBufferedOnes) {
  int error = 0;
  std::unique_ptr<TextFile> file = fs_.OpenText(dir_ / "a.txt", false, &error);
  ASSERT_NE(file, nullptr) << error;
  const std::string second = "two\nlines, \xff\xfe bytes as they are";
  EXPECT_EQ(file->WriteLine("first"), 0);
  EXPECT_EQ(file->WriteLine(second), 0);
  int64_t length = 0;
  EXPECT_EQ(file->Length(&length), 0);
  EXPECT_EQ(length, static_cast<int64_t>(7 + second.size() + 2));
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(dir_.ReadFile("a.txt"), "first\r\n" + second + "\r\n");
  EXPECT_EQ(file->WriteLine("late"), EBADF);
  EXPECT_EQ(file->Close(), EBADF);
}

TEST_F(PosixFileSystemTest, OpenTextEmptiesOrAppends) {
  dir_.WriteFile("a.txt", "old content\r\n");
  int error = 0;
  fs_.OpenText(dir_ / "a.txt", true, &error)->WriteLine("appended");
  EXPECT_EQ(dir_.ReadFile("a.txt"), "old content\r\nappended\r\n");
  fs_.OpenText(dir_ / "a.txt", false, &error)->WriteLine("new");
  EXPECT_EQ(dir_.ReadFile("a.txt"), "new\r\n");
  fs_.OpenText(dir_ / "created.txt", true, &error);
  EXPECT_TRUE(dir_.Exists("created.txt"));
  EXPECT_EQ(fs_.OpenText(dir_ / "missing/a.txt", true, &error), nullptr);
  EXPECT_EQ(error, ENOENT);
}

TEST_F(PosixFileSystemTest, TextFileKeepsEveryLineOfALongFile) {
  int error = 0;
  std::unique_ptr<TextFile> file = fs_.OpenText(dir_ / "long.txt", false, &error);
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

TEST_F(PosixFileSystemTest, TextFileReportsAFullDisk) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  int error = 0;
  std::unique_ptr<TextFile> file = fs_.OpenText("/dev/full", true, &error);
  ASSERT_NE(file, nullptr) << error;
  EXPECT_EQ(file->WriteLine("line"), 0);  // still buffered
  int64_t length = 0;
  EXPECT_EQ(file->Length(&length), ENOSPC);
  EXPECT_EQ(file->WriteLine("line"), 0);
  EXPECT_EQ(file->Close(), ENOSPC);
}

TEST_F(PosixFileSystemTest, FileLengthCopyAndDelete) {
  dir_.WriteFile("from.txt", "12345");
  dir_.WriteFile("to.txt", "a much longer old content");
  int64_t length = 0;
  EXPECT_EQ(fs_.GetFileLength(dir_ / "from.txt", &length), 0);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(fs_.GetFileLength(dir_ / "missing", &length), ENOENT);

  EXPECT_EQ(fs_.CopyFile(dir_ / "from.txt", dir_ / "to.txt"), 0);
  EXPECT_EQ(dir_.ReadFile("to.txt"), "12345");
  EXPECT_EQ(fs_.CopyFile(dir_ / "missing", dir_ / "to.txt"), ENOENT);
  EXPECT_EQ(fs_.CopyFile(dir_ / "missing", dir_ / "new.txt"), ENOENT);
  EXPECT_EQ(dir_.ReadFile("to.txt"), "12345");
  EXPECT_FALSE(dir_.Exists("new.txt"));
  EXPECT_EQ(fs_.CopyFile(dir_ / "from.txt", dir_ / "from.txt"), EINVAL);
  EXPECT_EQ(dir_.ReadFile("from.txt"), "12345");

  EXPECT_EQ(fs_.DeleteFile(dir_ / "from.txt"), 0);
  EXPECT_FALSE(dir_.Exists("from.txt"));
  EXPECT_EQ(fs_.DeleteFile(dir_ / "from.txt"), ENOENT);
}

}  // namespace
}  // namespace velmora
