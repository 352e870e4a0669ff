/*
 * Checks which calls a FaultyFileSystem fails and what is left on the disk afterwards. Each test
 * has its own temporary folder and its own fs_, so call counts and injected faults do not carry
 * over to another test. A test injects faults, makes calls through fs_ and compares the returned
 * errors with what dir_ finds on the disk, since dir_ does not go through fs_ and is not touched
 * by its faults.
 */
#include "testing/faulty_file_system.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace velmora::testing {
namespace {

class FaultyFileSystemTest : public ::testing::Test {
 protected:
  // Tries to open `name` below the temporary folder for appending; returns the error or 0.
  int Open(const std::string& name) {
    int error = 0;
    // The file is dropped on return without an explicit Close(), so tests that use Open look at
    // the opening alone.
    std::unique_ptr<TextFile> file = fs_.AppendText(dir_ / name, &error);
    return file != nullptr ? 0 : error;
  }
  std::unique_ptr<Folder> OpenDir() {
    std::unique_ptr<Folder> folder;
    // ASSERT_EQ would not compile here: it returns nothing, and this method returns a folder.
    EXPECT_EQ(fs_.OpenFolder(dir_.path(), &folder), 0);
    return folder;
  }

  TempDir dir_;
  FaultyFileSystem fs_;
};

TEST_F(FaultyFileSystemTest, PassesCallsOnWithoutFaults) {
  EXPECT_EQ(Open("a.txt"), 0);
  EXPECT_TRUE(dir_.Exists("a.txt"));
  EXPECT_EQ(fs_.Calls(FsOp::kAppendText), 1);
  EXPECT_EQ(fs_.Failures(FsOp::kAppendText), 0);
}

TEST_F(FaultyFileSystemTest, SkipTimesAndPathPartChooseTheFailingCalls) {
  // Of the matching calls a, b, c and d, the first is let through, the next two fail and the
  // fourth passes again. The call for other.txt uses up neither the skip nor the times.
  fs_.Inject({.op = FsOp::kAppendText, .error = EACCES, .path_part = "log", .times = 2, .skip = 1});
  EXPECT_EQ(Open("other.txt"), 0);  // does not match
  EXPECT_EQ(Open("a.log"), 0);      // skipped
  EXPECT_EQ(Open("b.log"), EACCES);
  EXPECT_EQ(Open("c.log"), EACCES);
  EXPECT_EQ(Open("d.log"), 0);  // the fault is used up
  EXPECT_FALSE(dir_.Exists("b.log"));
  // Every call counts, failed or not, matching or not; only b.log and c.log count as failures.
  EXPECT_EQ(fs_.Calls(FsOp::kAppendText), 5);
  EXPECT_EQ(fs_.Failures(FsOp::kAppendText), 2);
  // With no path_part the fault applies to e.txt too, whatever its name.
  fs_.Inject({.op = FsOp::kAppendText, .error = ENOENT});
  EXPECT_EQ(Open("e.txt"), ENOENT);
  fs_.ClearFaults();
  EXPECT_EQ(Open("f.txt"), 0);
}

TEST_F(FaultyFileSystemTest, FailsTheCallsOfAnOpenFile) {
  // Two faults for different operations wait side by side. This one lets line one pass, fails line
  // two and is then spent, so line three is written.
  fs_.Inject({.op = FsOp::kWriteLine, .error = ENOSPC, .times = 1, .skip = 1});
  fs_.Inject({.op = FsOp::kTextClose, .error = EIO, .path_part = "a.txt"});
  int error = 0;
  std::unique_ptr<TextFile> file = fs_.AppendText(dir_ / "a.txt", &error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->WriteLine("one"), 0);
  EXPECT_EQ(file->WriteLine("two"), ENOSPC);
  EXPECT_EQ(file->WriteLine("three"), 0);
  EXPECT_EQ(file->Close(), EIO);
  EXPECT_EQ(dir_.ReadFile("a.txt"), "one\r\nthree\r\n");  // closed and flushed all the same

  // A created file whose close fails is given up: nothing takes its place.
  std::unique_ptr<Folder> folder = OpenDir();
  // The path part keeps this fault apart from the EIO one for a.txt.
  fs_.Inject({.op = FsOp::kTextClose, .error = ENOSPC, .path_part = "b.txt"});
  file = fs_.CreateText(folder.get(), "b.txt", {}, &error);
  ASSERT_NE(file, nullptr) << error;
  EXPECT_EQ(file->WriteLine("line"), 0);
  EXPECT_EQ(file->Close(), ENOSPC);
  EXPECT_FALSE(dir_.Exists("b.txt"));
}

TEST_F(FaultyFileSystemTest, RenameMatchesEitherPath) {
  dir_.WriteFile("from.txt", "x");
  // Of the two file names only the new one holds "to", and below only the old one holds "from", so
  // each fault proves that one side of the rename is matched. The name moved.txt avoids "to", so
  // that the first fault does not answer for the second.
  fs_.Inject({.op = FsOp::kRenameFile, .error = ENOSPC, .path_part = "to"});
  EXPECT_EQ(fs_.RenameFile(dir_ / "from.txt", dir_ / "to.txt"), ENOSPC);
  fs_.Inject({.op = FsOp::kRenameFile, .error = EIO, .path_part = "from"});
  EXPECT_EQ(fs_.RenameFile(dir_ / "from.txt", dir_ / "moved.txt"), EIO);
  EXPECT_TRUE(dir_.Exists("from.txt"));
  EXPECT_FALSE(dir_.Exists("to.txt"));
}

TEST_F(FaultyFileSystemTest, ListingAndFolderCallsFail) {
  dir_.MakeFolders("sub");
  // Next() answers only true or false, so a failed step looks like the end of the listing. With
  // times = 1 the following Next() goes through.
  fs_.Inject({.op = FsOp::kListNext, .times = 1});
  DirEntry entry;
  int error = 0;
  std::unique_ptr<DirListing> listing =
      fs_.ListFirst(dir_.path() + std::string(1, kPathSeparator), &entry, &error);
  ASSERT_NE(listing, nullptr);
  EXPECT_FALSE(listing->Next(&entry));
  EXPECT_TRUE(listing->Next(&entry));

  fs_.Inject({.op = FsOp::kFolderExists, .path_part = "sub"});
  EXPECT_FALSE(fs_.FolderExists(dir_ / "sub"));
  EXPECT_TRUE(fs_.FolderExists(dir_.path()));

  std::unique_ptr<Folder> folder = OpenDir();
  fs_.Inject({.op = FsOp::kListFolder, .error = EACCES});
  // The old entry is there to prove that a failing ListFolder empties the vector, so that
  // leftovers cannot be taken for a result.
  std::vector<DirEntry> entries{{kAttrDirectory, "stale"}};
  EXPECT_EQ(fs_.ListFolder(*folder, &entries), EACCES);
  EXPECT_TRUE(entries.empty());
  fs_.Inject({.op = FsOp::kOpenSubFolder, .error = EIO, .path_part = "sub"});
  std::unique_ptr<Folder> sub;
  EXPECT_EQ(fs_.OpenSubFolder(*folder, "sub", SubFolderUse::kEnter, &sub), EIO);
}

// What wine cannot make (a junction) is pretended: the real folder looks like a link.
TEST_F(FaultyFileSystemTest, APretendedLinkIsRemovedAloneAndNeverEntered) {
  // Writing the file creates its folder as well, so the pretended link covers a real folder with
  // something in it.
  dir_.WriteFile("junction/kept.mp3", "x");
  fs_.PretendLink(dir_ / "junction");
  std::unique_ptr<Folder> folder = OpenDir();
  std::vector<DirEntry> entries;
  ASSERT_EQ(fs_.ListFolder(*folder, &entries), 0);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].attributes & (kAttrDirectory | kAttrReparsePoint),
            kAttrDirectory | kAttrReparsePoint);
  std::unique_ptr<Folder> sub;
  EXPECT_EQ(fs_.OpenSubFolder(*folder, "junction", SubFolderUse::kEnter, &sub), kErrorLink);
  // Even with force set, a link is refused as a folder; it can only be removed as an entry.
  EXPECT_EQ(fs_.RemoveSubFolder(*folder, "junction", true), kErrorLink);
  // From here on the link is gone from the listing, while the real folder and its file stay on the
  // disk.
  EXPECT_EQ(fs_.RemoveEntry(*folder, "junction"), 0);
  ASSERT_EQ(fs_.ListFolder(*folder, &entries), 0);
  EXPECT_TRUE(entries.empty());
  EXPECT_TRUE(dir_.Exists("junction/kept.mp3"));
}

}  // namespace
}  // namespace velmora::testing
