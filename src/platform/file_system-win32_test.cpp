// The Win32 folder API on Windows paths: drive letters, backslashes, the attribute words of
// the listing, read-only and hidden entries.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "platform/file_system.h"
#include "platform/file_system_fixture-win32.h"
#include "platform/utf16-win32.h"
#include "testing/temp_dir.h"
#include "testing/unix_command-win32.h"

namespace velmora {
namespace {

using testing::AttributesOf;
using testing::SymbolicLinks;
using testing::TempDir;
using win32::Wide;

using testing::RunUnixCommand;

// Marks the folder `path` read-only. Windows keeps the mark that SetFileAttributesW sets;
// wine ignores it on folders and reports a folder read-only when its Unix mode has no write
// bit, so under wine the mode is changed by running the Unix chmod. Returns true once the
// folder's attribute word shows the mark.
bool MarkFolderReadOnly(const std::string& path) {
  const auto marked = [&] {
    const DWORD word = AttributesOf(path);
    return word != INVALID_FILE_ATTRIBUTES && (word & FILE_ATTRIBUTE_READONLY) != 0;
  };
  SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_READONLY);
  return marked() || RunUnixCommand(L"chmod", L"a-w", {path}, marked);
}

class Win32FileSystemTest : public testing::Win32RealFolderTest {
 protected:
  // Every entry of `folder` (ending with a separator) by name, "." and ".." left out.
  std::vector<DirEntry> List(const std::string& folder) {
    std::vector<DirEntry> entries;
    DirEntry entry;
    int error = 0;
    std::unique_ptr<DirListing> listing = fs_.ListFirst(folder, &entry, &error);
    EXPECT_NE(listing, nullptr) << folder << ": error " << error;
    if (listing == nullptr) return entries;
    do {
      if (entry.name != "." && entry.name != "..") entries.push_back(entry);
    } while (listing->Next(&entry));
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
  }
};

using NameList = std::vector<std::string>;

TEST_F(Win32FileSystemTest, TemporaryFolderHasAWindowsPath) {
  const std::string& path = dir_.path();
  ASSERT_GE(path.size(), 3u);
  EXPECT_TRUE(path[1] == ':' && path[2] == '\\') << path;
  EXPECT_EQ(path.find('/'), std::string::npos) << path;
  EXPECT_EQ(dir_ / "a/b", path + "\\a\\b");
}

TEST_F(Win32FileSystemTest, ListingGivesTheAttributeWordsAndNames) {
  dir_.MakeFolders("Album");
  dir_.WriteFile("01.mp3", "x");
  dir_.WriteFile(".hidden.mp3", "x");
  dir_.WriteFile("locked.mp3", "x");
  SetAttributes("locked.mp3", FILE_ATTRIBUTE_READONLY);
  dir_.WriteFile("\xE2\x99\xAB Track.ogg", "x");  // U+266B, outside every 8-bit code page

  const std::vector<DirEntry> entries = List(dir_.path() + "\\");
  struct Expected {
    const char* name;
    uint32_t attributes;
  };
  // Wine marks names that begin with "." hidden, as Windows Explorer users expect of them.
  static constexpr Expected kExpected[] = {
      {".hidden.mp3", kAttrArchive | kAttrHidden},
      {"01.mp3", kAttrArchive},
      {"Album", kAttrDirectory},
      {"locked.mp3", kAttrArchive | kAttrReadOnly},
      {"\xE2\x99\xAB Track.ogg", kAttrArchive},
  };
  ASSERT_EQ(entries.size(), std::size(kExpected));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, kExpected[i].name);
    // The archive bit depends on the file system; the others are what the walk relies on.
    EXPECT_EQ(entries[i].attributes & ~kAttrArchive, kExpected[i].attributes & ~kAttrArchive)
        << entries[i].name << ": 0x" << std::hex << entries[i].attributes;
  }
}

TEST_F(Win32FileSystemTest, ListingOfAMissingFolderFailsWithTheSystemCode) {
  DirEntry entry;
  int error = 0;
  EXPECT_EQ(fs_.ListFirst(dir_ / "missing\\", &entry, &error), nullptr);
  EXPECT_TRUE(error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) << error;
}

TEST_F(Win32FileSystemTest, AttributesAndFoldersOnWindowsPaths) {
  dir_.MakeFolders("Mirror");
  dir_.WriteFile("file.m3u");
  uint32_t word = 0;
  EXPECT_EQ(fs_.GetAttributes(dir_ / "Mirror", &word), 0);
  EXPECT_NE(word & kAttrDirectory, 0u);
  EXPECT_EQ(fs_.GetAttributes(dir_ / "Mirror\\", &word), 0);  // a trailing backslash is fine
  EXPECT_EQ(fs_.GetAttributes(dir_ / "missing", &word), ERROR_FILE_NOT_FOUND);
  EXPECT_NE(fs_.GetAttributes("", &word), 0);

  EXPECT_TRUE(fs_.FolderExists(dir_ / "Mirror"));
  EXPECT_TRUE(fs_.FolderExists(dir_.path().substr(0, 3)));  // the drive root, "C:\"
  EXPECT_FALSE(fs_.FolderExists(dir_ / "file.m3u"));
  EXPECT_FALSE(fs_.FolderExists(dir_ / "missing"));
  EXPECT_FALSE(fs_.FolderExists(""));

  EXPECT_EQ(fs_.CreateFolder(dir_ / "Mirror\\Artist"), 0);
  EXPECT_TRUE(fs_.FolderExists(dir_ / "Mirror\\Artist"));
  EXPECT_EQ(fs_.CreateFolder(dir_ / "Mirror\\Artist"), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(fs_.CreateFolder(dir_ / "none\\Artist"), ERROR_PATH_NOT_FOUND);  // one level only
}

TEST_F(Win32FileSystemTest, OpenFoldersAreKnownByTheirRealPathAndIdentity) {
  dir_.MakeFolders("Out\\Sub");
  dir_.WriteFile("Out\\file.m3u");
  std::unique_ptr<Folder> out = Open("Out\\");
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->path().ends_with("\\Out")) << out->path();
  EXPECT_EQ(out->path().find("\\\\?\\"), std::string::npos) << "shown as a user writes it";
  EXPECT_FALSE(out->is_mount_root());
  const struct {
    const char* name;
    int error;
  } kCases[] = {{"Sub", 0}, {"file.m3u", ERROR_DIRECTORY}, {"missing", ERROR_FILE_NOT_FOUND}};
  for (const auto& c : kCases) {
    std::unique_ptr<Folder> sub;
    EXPECT_EQ(fs_.OpenSubFolder(*out, c.name, SubFolderUse::kEnter, &sub), c.error) << c.name;
  }
  EXPECT_TRUE(fs_.IsNotFolder(ERROR_DIRECTORY));
  std::unique_ptr<Folder> sub;
  ASSERT_EQ(fs_.OpenSubFolder(*out, "Sub", SubFolderUse::kEnter, &sub), 0);
  EXPECT_EQ(sub->path(), out->path() + "\\Sub");
  std::unique_ptr<Folder> named = Open("Out\\Sub");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(sub->identity(), named->identity()) << "the same folder, however it was reached";
  EXPECT_NE(sub->identity(), out->identity());
  std::unique_ptr<Folder> parent;
  ASSERT_EQ(fs_.OpenParentFolder(*sub, &parent), 0);
  EXPECT_EQ(parent->identity(), out->identity());

  for (const char* root : {"C:\\", "C:", "Z:\\"}) {
    std::unique_ptr<Folder> drive;
    ASSERT_EQ(fs_.OpenFolder(root, &drive), 0) << root;
    EXPECT_TRUE(drive->is_mount_root()) << root;
    ASSERT_EQ(fs_.OpenParentFolder(*drive, &parent), 0);
    EXPECT_EQ(parent->identity(), drive->identity()) << "a root is its own parent";
  }
}

TEST_F(Win32FileSystemTest, ListFolderCountsHiddenAndSystemFiles) {
  dir_.MakeFolders("Out\\A");
  dir_.WriteFile("Out\\one.m3u");
  dir_.WriteFile("Out\\desktop.ini");
  SetAttributes("Out\\desktop.ini", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  std::unique_ptr<Folder> out = Open("Out");
  std::vector<DirEntry> entries;
  ASSERT_EQ(fs_.ListFolder(*out, &entries), 0);
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "A");
  EXPECT_NE(entries[0].attributes & kAttrDirectory, 0u);
  EXPECT_EQ(entries[1].name, "desktop.ini");
  EXPECT_EQ(entries[1].attributes & (kAttrHidden | kAttrSystem), kAttrHidden | kAttrSystem);
}

TEST_F(Win32FileSystemTest, RemovalsTakeReadOnlyAndHiddenEntries) {
  dir_.WriteFile("Out\\locked.m3u");
  dir_.WriteFile("Out\\hidden.m3u");
  dir_.WriteFile("Out\\\xE6\x97\xA5\xE6\x9C\xAC.m3u");
  dir_.MakeFolders("Out\\Empty");
  dir_.MakeFolders("Out\\Locked");
  dir_.WriteFile("Out\\Full\\x.m3u");
  SetAttributes("Out\\locked.m3u", FILE_ATTRIBUTE_READONLY);
  SetAttributes("Out\\hidden.m3u", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  ASSERT_TRUE(MarkFolderReadOnly(dir_ / "Out\\Locked"));
  std::unique_ptr<Folder> out = Open("Out");
  for (const char* name : {"locked.m3u", "hidden.m3u", "\xE6\x97\xA5\xE6\x9C\xAC.m3u"}) {
    EXPECT_EQ(fs_.RemoveEntry(*out, name), 0) << name;
  }
  EXPECT_EQ(fs_.RemoveSubFolder(*out, "Empty", false), 0);
  EXPECT_EQ(fs_.RemoveSubFolder(*out, "Locked", false), ERROR_ACCESS_DENIED);
  EXPECT_EQ(fs_.RemoveSubFolder(*out, "Full", true), ERROR_DIR_NOT_EMPTY);
  EXPECT_EQ(Names("Out"), (NameList{"Full", "Locked"}));
  EXPECT_EQ(fs_.RemoveSubFolder(*out, "Locked", true), 0);
  EXPECT_EQ(fs_.CreateSubFolder(*out, "New"), 0);
  EXPECT_TRUE(fs_.IsAlreadyExists(fs_.CreateSubFolder(*out, "New")));
}

// Removing an entry never removes what a link points to. Under wine a Unix link to a file looks
// like the file itself and deleting it would delete its target: it is refused as a link.
TEST_F(Win32FileSystemTest, RemovingALinkToAFileNeverRemovesItsTarget) {
  dir_.MakeFolders("out");
  dir_.WriteFile("victim.txt", "precious");
  dir_.WriteFile("out/plain.m3u", "x");
  SymbolicLinks links;
  if (!links.Make(dir_ / "out\\link.m3u", dir_ / "victim.txt", /*folder=*/false)) {
    GTEST_SKIP() << "no symbolic links here";
  }
  std::unique_ptr<Folder> out;
  ASSERT_EQ(fs_.OpenFolder(dir_ / "out", &out), 0);
  const int error = fs_.RemoveEntry(*out, "link.m3u");
  EXPECT_EQ(dir_.ReadFile("victim.txt"), "precious");
  if (error == 0) {
    EXPECT_EQ(AttributesOf(dir_ / "out\\link.m3u"), INVALID_FILE_ATTRIBUTES) << "the link went";
  } else {
    EXPECT_EQ(error, kErrorLink);
  }
  EXPECT_EQ(fs_.RemoveEntry(*out, "plain.m3u"), 0) << "a plain file still goes";
  EXPECT_EQ(AttributesOf(dir_ / "out\\plain.m3u"), INVALID_FILE_ATTRIBUTES);
}

// The names of an open folder's listing by handle, "." and ".." left out, sorted.
NameList HandleListing(FileSystem& fs, Folder& folder) {
  NameList names;
  DirEntry entry;
  int error = 0;
  std::unique_ptr<DirListing> listing = fs.ListOpenFolder(folder, &entry, &error);
  EXPECT_NE(listing, nullptr) << folder.path() << ": error " << error;
  if (listing == nullptr) return names;
  do {
    if (entry.name != "." && entry.name != "..") names.push_back(entry.name);
  } while (listing->Next(&entry));
  std::sort(names.begin(), names.end());
  return names;
}

// A sub-folder opened to be listed is never one reached through a link: a Unix link to a
// folder (which wine shows as a reparse point) is refused, a real folder is listed by its
// handle, with the names and attribute words of a listing by path.
TEST_F(Win32FileSystemTest, AFolderOpenedToBeListedIsNeverALink) {
  dir_.MakeFolders("out/real/Sub");
  dir_.WriteFile("out/real/a.mp3", "x");
  dir_.WriteFile("out/real/.hidden.mp3", "x");
  std::unique_ptr<Folder> out;
  ASSERT_EQ(fs_.OpenFolder(dir_ / "out", &out), 0);
  std::unique_ptr<Folder> real;
  ASSERT_EQ(fs_.OpenSubFolder(*out, "real", SubFolderUse::kList, &real), 0);
  EXPECT_NE(real->identity(), FileIdentity{});
  EXPECT_EQ(HandleListing(fs_, *real), (NameList{".hidden.mp3", "Sub", "a.mp3"}));
  EXPECT_EQ(HandleListing(fs_, *real), (NameList{".hidden.mp3", "Sub", "a.mp3"}))
      << "a second listing starts again from the first entry";
  // The attribute words are the listing by path's.
  DirEntry entry;
  int error = 0;
  std::unique_ptr<DirListing> listing = fs_.ListOpenFolder(*real, &entry, &error);
  ASSERT_NE(listing, nullptr);
  std::vector<DirEntry> by_handle;
  do {
    if (entry.name != "." && entry.name != "..") by_handle.push_back(entry);
  } while (listing->Next(&entry));
  std::sort(by_handle.begin(), by_handle.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  const std::vector<DirEntry> by_path = List(dir_ / "out\\real\\");
  ASSERT_EQ(by_handle.size(), by_path.size());
  for (std::size_t i = 0; i < by_path.size(); ++i) {
    EXPECT_EQ(by_handle[i].name, by_path[i].name);
    EXPECT_EQ(by_handle[i].attributes, by_path[i].attributes) << by_path[i].name;
  }
  std::unique_ptr<Folder> file;
  dir_.WriteFile("out/file.mp3", "x");
  EXPECT_EQ(fs_.OpenSubFolder(*out, "file.mp3", SubFolderUse::kList, &file), ERROR_DIRECTORY);

  SymbolicLinks links;
  if (!links.Make(dir_ / "out\\link", dir_ / "out\\real", /*folder=*/true)) {
    GTEST_SKIP() << "no symbolic links here";
  }
  std::unique_ptr<Folder> through;
  EXPECT_EQ(fs_.OpenSubFolder(*out, "link", SubFolderUse::kList, &through), kErrorLink);
  std::unique_ptr<Folder> named;
  EXPECT_EQ(fs_.OpenFolder(dir_ / "out\\link", &named), 0) << "a link the user names is followed";
}

// Names that end in "." or a blank, and paths longer than MAX_PATH, are reached as they are
// written: every path goes to the system in the "\\?\" form.
TEST_F(Win32FileSystemTest, NamesEndingInADotOrABlankAndLongPathsAreReached) {
  const std::string long_name(60, 'L');
  const struct {
    const char* what;
    std::vector<std::string> levels;  // folders made one below the other
  } kCases[] = {
      {"a trailing dot", {"R.E.M."}},
      {"trailing dots", {"dots..."}},
      {"a trailing blank", {"Blank "}},
      {"over MAX_PATH", {long_name, long_name, long_name, long_name, long_name}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string path = dir_.path();
    for (const std::string& level : c.levels) {
      const std::string above = path;
      path += "\\" + level;
      ASSERT_EQ(fs_.CreateFolder(path), 0) << path;
      EXPECT_EQ(fs_.CreateFolder(path), ERROR_ALREADY_EXISTS);
      std::unique_ptr<Folder> parent;
      ASSERT_EQ(fs_.OpenFolder(above, &parent), 0);
      const NameList names = HandleListing(fs_, *parent);
      EXPECT_NE(std::find(names.begin(), names.end(), level), names.end())
          << "made under its own name, not a trimmed one";
    }
    if (c.levels.size() > 1) {
      EXPECT_GT(path.size(), std::size_t{MAX_PATH});
    }
    uint32_t word = 0;
    EXPECT_EQ(fs_.GetAttributes(path, &word), 0);
    EXPECT_NE(word & kAttrDirectory, 0u);
    EXPECT_TRUE(fs_.FolderExists(path));
    EXPECT_TRUE(fs_.FolderExists(path + "\\"));

    int error = 0;
    std::unique_ptr<TextFile> log = fs_.AppendText(path + "\\x.LOG", &error);
    ASSERT_NE(log, nullptr) << error;
    EXPECT_EQ(log->WriteLine("line"), 0);
    EXPECT_EQ(log->Close(), 0);
    int64_t length = 0;
    EXPECT_EQ(fs_.GetFileLength(path + "\\x.LOG", &length), 0);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(fs_.RenameFile(path + "\\x.LOG", path + "\\y.LOG"), 0);
    std::unique_ptr<TextFile> playlist = fs_.CreateText(nullptr, path + "\\z.m3u", {}, &error);
    ASSERT_NE(playlist, nullptr) << error;
    EXPECT_EQ(playlist->WriteLine("entry"), 0);
    EXPECT_EQ(playlist->Close(), 0);

    std::unique_ptr<Folder> folder;
    ASSERT_EQ(fs_.OpenFolder(path, &folder), 0);
    EXPECT_EQ(folder->path(), path);
    EXPECT_EQ(HandleListing(fs_, *folder), (NameList{"y.LOG", "z.m3u"}));
    DirEntry first;
    std::unique_ptr<DirListing> by_path = fs_.ListFirst(path + "\\", &first, &error);
    EXPECT_NE(by_path, nullptr) << "listed by its path: error " << error;
    FileIdentity identity;
    EXPECT_EQ(GetFileIdentity(path, &identity), 0);
    EXPECT_EQ(identity, folder->identity());

    // Taken away again through the same paths, which the temporary folder's own removal (by
    // plain paths) could not.
    by_path.reset();
    EXPECT_EQ(fs_.RemoveEntry(*folder, "y.LOG"), 0);
    EXPECT_EQ(fs_.RemoveEntry(*folder, "z.m3u"), 0);
    folder.reset();
    for (std::size_t i = c.levels.size(); i > 0; --i) {
      path.resize(path.size() - c.levels[i - 1].size() - 1);
      std::unique_ptr<Folder> parent;
      ASSERT_EQ(fs_.OpenFolder(path, &parent), 0);
      EXPECT_EQ(fs_.RemoveSubFolder(*parent, c.levels[i - 1], /*force=*/false), 0);
    }
  }
}

}  // namespace
}  // namespace velmora
