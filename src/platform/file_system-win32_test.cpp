// The Win32 file system on Windows paths: drive letters, backslashes, the attribute words
// of the listing, read-only and hidden entries, and the ANSI text of written files.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/utf16-win32.h"
#include "testing/real_folder_test.h"
#include "testing/temp_dir.h"

namespace velmora {
namespace {

using testing::TempDir;
using win32::Wide;

// Marks the folder `path` read-only. Windows keeps the mark that SetFileAttributesW sets;
// wine ignores it on folders and reports a folder read-only when its Unix mode has no write
// bit, so under wine the mode is changed by running the Unix chmod. Returns true once the
// folder's attribute word shows the mark.
bool MarkFolderReadOnly(const std::string& path) {
  const std::wstring wide = Wide(path);
  const auto marked = [&] {
    const DWORD word = GetFileAttributesW(wide.c_str());
    return word != INVALID_FILE_ATTRIBUTES && (word & FILE_ATTRIBUTE_READONLY) != 0;
  };
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY);
  if (marked()) return true;
  using UnixName = char*(__cdecl*)(const wchar_t*);
  const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (unix_name == nullptr) return false;
  char* name = unix_name(wide.c_str());
  if (name == nullptr) return false;
  std::wstring command = L"chmod a-w \"" + win32::ToWide(name, CP_UTF8) + L"\"";
  HeapFree(GetProcessHeap(), 0, name);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(L"Z:\\bin\\chmod", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // A Unix process gives wine no handle to wait on: wait for its effect instead.
  for (int i = 0; i < 500 && !marked(); ++i) Sleep(10);
  return marked();
}

class Win32FileSystemTest : public testing::RealFolderTest {
 protected:
  // Sets the attribute word of `relative` below the temporary folder.
  void SetAttributes(const std::string& relative, DWORD attributes) {
    ASSERT_TRUE(SetFileAttributesW(Wide(dir_ / relative).c_str(), attributes));
  }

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
    EXPECT_EQ(fs_.OpenSubFolder(*out, c.name, &sub), c.error) << c.name;
  }
  EXPECT_TRUE(fs_.IsNotFolder(ERROR_DIRECTORY));
  std::unique_ptr<Folder> sub;
  ASSERT_EQ(fs_.OpenSubFolder(*out, "Sub", &sub), 0);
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

TEST_F(Win32FileSystemTest, TextFilesAreAnsiWithCrLf) {
  std::unique_ptr<Folder> folder = Open();
  int error = 0;
  {
    std::unique_ptr<TextFile> file = fs_.CreateText(folder.get(), "Album.m3u", {}, &error);
    ASSERT_NE(file, nullptr) << error;
    EXPECT_EQ(file->WriteLine("C:\\Music\\Caf\xC3\xA9\\01.mp3"), 0);            // é is in cp1252
    EXPECT_EQ(file->WriteLine("C:\\Music\\\xE2\x99\xAB \xE6\x97\xA5.mp3"), 0);  // ♫ 日 are not
    EXPECT_EQ(file->WriteLine(""), 0);
    int64_t length = 0;
    EXPECT_EQ(file->Length(&length), 0);
    EXPECT_EQ(length, 20 + 2 + 16 + 2 + 2);
    EXPECT_EQ(dir_.ReadFile("Album.m3u"), "") << "nothing written before the close";
    EXPECT_EQ(file->Close(), 0);
    EXPECT_NE(file->WriteLine("late"), 0);
  }
  EXPECT_EQ(dir_.ReadFile("Album.m3u"),
            "C:\\Music\\Caf\xE9\\01.mp3\r\n"
            "C:\\Music\\? ?.mp3\r\n"
            "\r\n");

  std::unique_ptr<TextFile> file = fs_.AppendText(dir_ / "Album.m3u", &error);
  ASSERT_NE(file, nullptr) << error;
  EXPECT_EQ(file->WriteLine("more"), 0);
  int64_t length = 0;
  EXPECT_EQ(file->Length(&length), 0);
  EXPECT_EQ(length, 42 + 6);
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(fs_.GetFileLength(dir_ / "Album.m3u", &length), 0);
  EXPECT_EQ(length, 42 + 6);

  file = fs_.CreateText(nullptr, dir_ / "Album.m3u", {}, &error);
  ASSERT_NE(file, nullptr) << error;
  EXPECT_EQ(file->WriteLine("dropped"), 0);
  file.reset();  // given up: the older file stays whole
  EXPECT_EQ(dir_.ReadFile("Album.m3u").size(), 48u);

  EXPECT_EQ(fs_.CreateText(nullptr, dir_ / "missing\\x.m3u", {}, &error), nullptr);
  EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(Names(), NameList{"Album.m3u"}) << "no temporary file is left";
}

TEST_F(Win32FileSystemTest, AReadOnlyFileIsNeitherAppendedToNorReplaced) {
  dir_.WriteFile("locked.m3u", "old\r\n");
  SetAttributes("locked.m3u", FILE_ATTRIBUTE_READONLY);
  std::unique_ptr<Folder> folder = Open();
  int error = 0;
  EXPECT_EQ(fs_.AppendText(dir_ / "locked.m3u", &error), nullptr);
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  std::unique_ptr<TextFile> file = fs_.CreateText(folder.get(), "locked.m3u", {}, &error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->WriteLine("new"), 0);
  EXPECT_EQ(file->Close(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(dir_.ReadFile("locked.m3u"), "old\r\n");
  EXPECT_EQ(Names(), NameList{"locked.m3u"});
  SetAttributes("locked.m3u", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Win32FileSystemTest, RenameNeverReplacesAndLengthUsesWidePaths) {
  const std::string from = dir_ / "\xE6\x97\xA5\xE6\x9C\xAC.LOG";
  const std::string to = dir_ / "\xE6\x97\xA5\xE6\x9C\xAC_20050314153012.LOG";
  dir_.WriteFile("\xE6\x97\xA5\xE6\x9C\xAC.LOG", "12345");
  dir_.WriteFile("\xE6\x97\xA5\xE6\x9C\xAC_20050314153012.LOG", "old content, longer");

  EXPECT_EQ(fs_.RenameFile(from, to), ERROR_ALREADY_EXISTS);
  int64_t length = 0;
  EXPECT_EQ(fs_.GetFileLength(to, &length), 0);
  EXPECT_EQ(length, 19);
  EXPECT_EQ(fs_.RenameFile(from, dir_ / "archive.LOG"), 0);
  EXPECT_EQ(fs_.GetFileLength(dir_ / "archive.LOG", &length), 0);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(fs_.GetFileLength(from, &length), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace velmora
