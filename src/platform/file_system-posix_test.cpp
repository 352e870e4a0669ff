/*
 * Checks the POSIX file system against real files, folders, links and mounts under a temporary
 * folder. A test builds a small tree through dir_, then calls fs_ and compares errno values, the
 * project's own link and mount errors, and attribute words. Some calls take a whole path; the
 * others take an open Folder and a name in it, so a Folder must be opened first. The two tests
 * that need mounts or lowered privileges run a lambda through a helper and judge the number it
 * returns.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/file_system.h"
#include "platform/file_system_fixture-posix.h"
#include "testing/mount_namespace.h"
#include "testing/temp_dir.h"
#include "testing/unprivileged.h"

namespace velmora {
namespace {

using testing::TempDir;

class PosixFileSystemTest : public testing::PosixRealFolderTest {
 protected:
  // Every entry of `folder`'s listing, name to attribute word.
  std::map<std::string, uint32_t> List(const std::string& folder) {
    std::map<std::string, uint32_t> entries;
    DirEntry entry;
    int error = 0;
    std::unique_ptr<DirListing> listing = fs_.ListFirst(folder, &entry, &error);
    EXPECT_NE(listing, nullptr) << error;
    // EXPECT_NE records the failure but goes on, so this return keeps a null listing from being
    // used below.
    if (listing == nullptr) return entries;
    // ListFirst has already filled the first entry, so it is recorded before Next is asked for
    // another.
    do {
      // emplace refuses a name that is already there, so an entry listed twice fails here instead
      // of merging unseen.
      EXPECT_TRUE(entries.emplace(entry.name, entry.attributes).second) << entry.name;
    } while (listing->Next(&entry));
    return entries;
  }
};

using NameList = std::vector<std::string>;

TEST_F(PosixFileSystemTest, ListingGivesEveryEntryWithItsAttributeWord) {
  dir_.WriteFile("song.mp3");
  dir_.WriteFile(".hidden");
  dir_.WriteFile("locked.mp3");
  Mode("locked.mp3", 0444);
  dir_.MakeFolders("Album");
  dir_.MakeFolders(".config");
  Link(dir_ / "Album", "folder-link");
  Link(dir_ / "song.mp3", "file-link");
  // The target is not created: the link must be listed all the same, from the entry itself and not
  // from what it points to.
  Link(dir_ / "missing", "dangling");
  // These two bytes are not valid UTF-8, and the name must come back byte for byte. The escape
  // \xfe ends at the n because n is no hex digit; a letter from a to f there would be taken into
  // it.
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
  // A name that is absent and a name that is no folder must stay distinguishable by their error.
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
  // Unlike the listing, this call reports the read-only bit, for files (0444) and folders (0555)
  // alike. A link gives the reparse bit alone, although its target is a folder.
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
    // Starts from a non-zero word, so a call that returns 0 without storing anything fails on
    // "file", whose expected word is 0.
    uint32_t attributes = 0xFFFF;
    EXPECT_EQ(fs_.GetAttributes(dir_ / c.relative, &attributes), c.error) << c.relative;
    // After an error the word is not compared; callers get no promise about it from this test.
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
  // The failed call must not leave the upper level behind.
  EXPECT_FALSE(dir_.Exists("two"));
}

// A local folder is no share, nor is a folder still to be made in it (the nearest folder that
// exists answers), and the walk up from a name below a file or from a relative name ends.
TEST_F(PosixFileSystemTest, AFolderOnALocalDiskIsNoShare) {
  dir_.WriteFile("file");
  // Holds where the temporary folder itself is on a local disk. The cases with missing names make
  // the walk climb one or more levels before a folder answers.
  for (const std::string& path : {dir_.path(), dir_ / "new/deeper/", dir_ / "file/below",
                                  std::string("relative/new"), std::string()}) {
    EXPECT_FALSE(fs_.IsOnShare(path)) << path;
  }
}

TEST_F(PosixFileSystemTest, FolderExistsFollowsTheNameItIsGiven) {
  dir_.MakeFolders("folder");
  dir_.WriteFile("file");
  Link(dir_ / "folder", "link");
  Link(dir_ / "file", "file-link");
  EXPECT_TRUE(fs_.FolderExists(dir_ / "folder"));
  EXPECT_TRUE(fs_.FolderExists(dir_ / "folder/"));
  EXPECT_TRUE(fs_.FolderExists(dir_ / "link"));
  EXPECT_FALSE(fs_.FolderExists(dir_ / "file"));
  // The link is followed to a file, so the answer is false, as for the file itself.
  EXPECT_FALSE(fs_.FolderExists(dir_ / "file-link"));
  EXPECT_FALSE(fs_.FolderExists(dir_ / "missing"));
  EXPECT_FALSE(fs_.FolderExists(""));
}

TEST_F(PosixFileSystemTest, OpenFolderFollowsTheNameAndKnowsTheRealPath) {
  dir_.MakeFolders("real/sub");
  dir_.WriteFile("file");
  Link(dir_ / "real", "link");
  std::unique_ptr<Folder> real = Open("real");
  std::unique_ptr<Folder> linked = Open("link/");
  ASSERT_NE(real, nullptr);
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(linked->path(), real->path());
  EXPECT_EQ(linked->identity(), real->identity());
  // "/real" has 5 characters, so the last slash must stand 5 before the end: in "/tmp/x/real", 11
  // long, it is at index 6. This also rules out a trailing slash in path().
  EXPECT_EQ(real->path().rfind('/'), real->path().size() - 5) << real->path();
  EXPECT_FALSE(real->is_mount_root());

  std::unique_ptr<Folder> none;
  EXPECT_EQ(fs_.OpenFolder(dir_ / "file", &none), ENOTDIR);
  EXPECT_TRUE(fs_.IsNotFolder(ENOTDIR));
  EXPECT_EQ(fs_.OpenFolder(dir_ / "missing", &none), ENOENT);
  EXPECT_EQ(fs_.OpenFolder("", &none), ENOENT);
  // ASSERT, since the folder is dereferenced next; the refused opens above gave none to use.
  ASSERT_EQ(fs_.OpenFolder("/", &none), 0);
  EXPECT_TRUE(none->is_mount_root());
  EXPECT_EQ(none->path(), "/");
}

TEST_F(PosixFileSystemTest, OpenSubFolderNeverGoesThroughALink) {
  dir_.MakeFolders("top/sub");
  dir_.WriteFile("top/file");
  dir_.MakeFolders("elsewhere");
  Link(dir_ / "elsewhere", "top/folder-link");
  Link(dir_ / "missing", "top/dangling");
  std::unique_ptr<Folder> top = Open("top");
  // Both links give kErrorLink, whether or not the target exists, so the link is recognised before
  // it is resolved; ENOENT is left for a name that is not there.
  const struct {
    const char* name;
    int error;
  } kCases[] = {{"sub", 0},
                {"folder-link", kErrorLink},
                {"dangling", kErrorLink},
                {"file", ENOTDIR},
                {"missing", ENOENT}};
  for (const auto& c : kCases) {
    std::unique_ptr<Folder> sub;
    EXPECT_EQ(fs_.OpenSubFolder(*top, c.name, SubFolderUse::kEnter, &sub), c.error) << c.name;
  }
  std::unique_ptr<Folder> sub;
  ASSERT_EQ(fs_.OpenSubFolder(*top, "sub", SubFolderUse::kEnter, &sub), 0);
  EXPECT_EQ(sub->path(), top->path() + "/sub");
  std::unique_ptr<Folder> parent;
  ASSERT_EQ(fs_.OpenParentFolder(*sub, &parent), 0);
  EXPECT_EQ(parent->identity(), top->identity());
  EXPECT_EQ(parent->path(), top->path());
}

TEST_F(PosixFileSystemTest, MountPointsAreRootsAndNeverEnteredFromAbove) {
  dir_.MakeFolders("top/mnt");
  dir_.MakeFolders("top/bound");
  dir_.WriteFile("library/a.mp3");
  const std::string top = dir_ / "top";
  const std::string library = dir_ / "library";
  // The lambda reports by number: 0 when every step held, 10 to 14 for the step that did not, and
  // kNoMountNamespace when the mounts could not be set up.
  const int status = testing::RunWithMounts([&] {
    if (!testing::MountScratch(top + "/mnt") || !testing::BindMount(library, top + "/bound")) {
      return testing::kNoMountNamespace;
    }
    std::unique_ptr<Folder> folder;
    if (fs_.OpenFolder(top, &folder) != 0) return 10;
    std::unique_ptr<Folder> sub;
    if (fs_.OpenSubFolder(*folder, "mnt", SubFolderUse::kEnter, &sub) != kErrorOtherFileSystem)
      return 11;
    // A bind mount lies on the same device: it is refused as the root of a mount.
    if (fs_.OpenSubFolder(*folder, "bound", SubFolderUse::kEnter, &sub) != kErrorOtherFileSystem)
      return 12;
    // The same folder refused from above opens by its own path, as the root of a mount: the
    // refusal is about crossing into it, not about the folder.
    if (fs_.OpenFolder(top + "/bound", &sub) != 0 || !sub->is_mount_root()) return 13;
    if (fs_.OpenFolder(top + "/mnt", &sub) != 0 || !sub->is_mount_root()) return 14;
    return 0;
  });
  // Failing to set up the mounts says nothing about the file system code, so the test is skipped,
  // not failed.
  if (status == testing::kNoMountNamespace) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(status, 0);
}

TEST_F(PosixFileSystemTest, ListFolderGivesEveryEntryButDotAndDotDot) {
  dir_.WriteFile("song.mp3");
  dir_.WriteFile(".hidden");
  dir_.MakeFolders("Album");
  Link(dir_ / "Album", "folder-link");
  std::unique_ptr<Folder> folder = Open();
  std::vector<DirEntry> entries;
  ASSERT_EQ(fs_.ListFolder(*folder, &entries), 0);
  std::map<std::string, uint32_t> listed;
  // Indexing would merge a repeated name; the count after the second listing is what shows one.
  for (const DirEntry& e : entries) listed[e.name] = e.attributes;
  EXPECT_EQ(listed, (std::map<std::string, uint32_t>{{"song.mp3", 0},
                                                     {".hidden", kAttrHidden},
                                                     {"Album", kAttrDirectory},
                                                     {"folder-link", kAttrReparsePoint}}));
  // The same vector is passed again. Kept entries would make 8, and a reading position left at the
  // end would make 0; the right count is 4.
  ASSERT_EQ(fs_.ListFolder(*folder, &entries), 0) << "a second listing reads it again";
  EXPECT_EQ(entries.size(), 4u);
}

TEST_F(PosixFileSystemTest, RemovalsTakeOneEntryAndNeverFollowALink) {
  dir_.WriteFile("outside/keep.mp3", "keep");
  dir_.WriteFile("top/locked.mp3");
  Mode("top/locked.mp3", 0444);
  dir_.MakeFolders("top/empty");
  dir_.MakeFolders("top/locked-folder");
  Mode("top/locked-folder", 0555);
  dir_.WriteFile("top/full/a");
  Link(dir_ / "outside", "top/link");
  std::unique_ptr<Folder> top = Open("top");
  EXPECT_EQ(fs_.CreateSubFolder(*top, "new"), 0);
  EXPECT_TRUE(fs_.IsAlreadyExists(fs_.CreateSubFolder(*top, "new")));
  EXPECT_EQ(fs_.RemoveSubFolder(*top, "new", false), 0);
  EXPECT_EQ(fs_.RemoveSubFolder(*top, "empty", false), 0);
  // POSIX itself asks for write permission on the parent, not on the folder removed, so this
  // refusal has to come from a check of the folder's own mode. With force the same call succeeds.
  EXPECT_EQ(fs_.RemoveSubFolder(*top, "locked-folder", false), EACCES) << "even for root";
  EXPECT_EQ(fs_.RemoveSubFolder(*top, "locked-folder", true), 0);
  // Force overrides the read-only mode but does not empty a folder.
  EXPECT_EQ(fs_.RemoveSubFolder(*top, "full", true), ENOTEMPTY);
  // The refusals for the link and the file come before RemoveEntry takes them away; afterwards
  // both names would be missing.
  EXPECT_EQ(fs_.RemoveSubFolder(*top, "link", true), kErrorLink);
  EXPECT_EQ(fs_.RemoveSubFolder(*top, "locked.mp3", true), ENOTDIR);
  EXPECT_EQ(fs_.RemoveEntry(*top, "full"), EISDIR);
  EXPECT_EQ(fs_.RemoveEntry(*top, "locked.mp3"), 0);
  EXPECT_EQ(fs_.RemoveEntry(*top, "link"), 0);
  // Only the folder that both removal calls refused is left, so a refusal removed nothing and each
  // success took its entry.
  EXPECT_EQ(Names("top"), (NameList{"full"}));
  EXPECT_EQ(dir_.ReadFile("outside/keep.mp3"), "keep");
}

TEST_F(PosixFileSystemTest, MakeRemovableGivesTheOwnerAccessWithoutRoot) {
  dir_.MakeFolders("top/closed/x");
  // Mode 0 shuts out the owner too, though not root, which is why the checks run unprivileged.
  Mode("top/closed", 0);
  // The tree is handed over once it is complete: changing a mode takes the owner or root, and
  // MakeRemovable runs as neither unless it owns the folder.
  testing::GiveToUnprivileged(dir_.path());
  const std::string top = dir_ / "top";
  EXPECT_EQ(testing::RunUnprivileged([&] {
              std::unique_ptr<Folder> folder, sub;
              if (fs_.OpenFolder(top, &folder) != 0) return 10;
              // Proves first that the folder is really closed; with root's rights it would open
              // and the result would be 11.
              if (fs_.OpenSubFolder(*folder, "closed", SubFolderUse::kEnter, &sub) != EACCES)
                return 11;
              if (fs_.MakeRemovable(*folder, "closed") != 0) return 12;
              // Returns the error of the open itself, so a failure here shows as an errno value
              // instead of a step number.
              return fs_.OpenSubFolder(*folder, "closed", SubFolderUse::kEnter, &sub);
            }),
            0);
}

}  // namespace
}  // namespace velmora
