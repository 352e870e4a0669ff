#include "testing/faulty_file_system.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace velmora::testing {
namespace {

class FaultyFileSystemTest : public ::testing::Test {
 protected:
  // Tries to open `name` below the temporary folder; returns the error code or 0.
  int Open(const std::string& name) {
    int error = 0;
    std::unique_ptr<TextFile> file = fs_.OpenText(dir_ / name, false, &error);
    return file != nullptr ? 0 : error;
  }

  TempDir dir_;
  FaultyFileSystem fs_;
};

TEST_F(FaultyFileSystemTest, PassesCallsOnWithoutFaults) {
  EXPECT_EQ(Open("a.txt"), 0);
  EXPECT_TRUE(dir_.Exists("a.txt"));
  EXPECT_EQ(fs_.Calls(FsOp::kOpenText), 1);
  EXPECT_EQ(fs_.Failures(FsOp::kOpenText), 0);
}

TEST_F(FaultyFileSystemTest, SkipTimesAndPathPartChooseTheFailingCalls) {
  fs_.Inject({.op = FsOp::kOpenText, .error = EACCES, .path_part = "log", .times = 2, .skip = 1});
  EXPECT_EQ(Open("other.txt"), 0);  // does not match
  EXPECT_EQ(Open("a.log"), 0);      // skipped
  EXPECT_EQ(Open("b.log"), EACCES);
  EXPECT_EQ(Open("c.log"), EACCES);
  EXPECT_EQ(Open("d.log"), 0);  // the fault is used up
  EXPECT_FALSE(dir_.Exists("b.log"));
  EXPECT_EQ(fs_.Calls(FsOp::kOpenText), 5);
  EXPECT_EQ(fs_.Failures(FsOp::kOpenText), 2);
  fs_.Inject({.op = FsOp::kOpenText, .error = ENOENT});
  EXPECT_EQ(Open("e.txt"), ENOENT);
  fs_.ClearFaults();
  EXPECT_EQ(Open("f.txt"), 0);
}

TEST_F(FaultyFileSystemTest, FailsTheCallsOfAnOpenFile) {
  fs_.Inject({.op = FsOp::kWriteLine, .error = ENOSPC, .times = 1, .skip = 1});
  fs_.Inject({.op = FsOp::kTextClose, .error = EIO});
  int error = 0;
  std::unique_ptr<TextFile> file = fs_.OpenText(dir_ / "a.txt", false, &error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->WriteLine("one"), 0);
  EXPECT_EQ(file->WriteLine("two"), ENOSPC);
  EXPECT_EQ(file->WriteLine("three"), 0);
  EXPECT_EQ(file->Close(), EIO);
  EXPECT_EQ(dir_.ReadFile("a.txt"), "one\r\nthree\r\n");  // closed and flushed all the same
}

TEST_F(FaultyFileSystemTest, CopyMatchesEitherPath) {
  dir_.WriteFile("from.txt", "x");
  fs_.Inject({.op = FsOp::kCopyFile, .error = ENOSPC, .path_part = "to"});
  EXPECT_EQ(fs_.CopyFile(dir_ / "from.txt", dir_ / "to.txt"), ENOSPC);
  EXPECT_EQ(fs_.CopyFile(dir_ / "from.txt", dir_ / "copy.txt"), 0);
  fs_.Inject({.op = FsOp::kCopyFile, .error = EIO, .path_part = "from"});
  EXPECT_EQ(fs_.CopyFile(dir_ / "from.txt", dir_ / "copy.txt"), EIO);
  EXPECT_FALSE(dir_.Exists("to.txt"));
}

TEST_F(FaultyFileSystemTest, ListingAndFolderCallsFail) {
  dir_.MakeFolders("sub");
  fs_.Inject({.op = FsOp::kListNext, .times = 1});
  DirEntry entry;
  int error = 0;
  std::unique_ptr<DirListing> listing = fs_.ListFirst(dir_.path() + "/", &entry, &error);
  ASSERT_NE(listing, nullptr);
  EXPECT_FALSE(listing->Next(&entry));
  EXPECT_TRUE(listing->Next(&entry));

  fs_.Inject({.op = FsOp::kFolderExists, .path_part = "sub"});
  EXPECT_FALSE(fs_.FolderExists(dir_ / "sub"));
  EXPECT_TRUE(fs_.FolderExists(dir_.path()));

  fs_.Inject({.op = FsOp::kReadFolder, .error = EACCES});
  FolderContents contents{{"stale"}, 3};
  EXPECT_EQ(fs_.ReadFolder(dir_.path(), &contents), EACCES);
  EXPECT_TRUE(contents.subfolder_paths.empty());
  EXPECT_EQ(contents.file_count, 0);
}

}  // namespace
}  // namespace velmora::testing
