// The Win32 file system on Windows paths: drive letters, backslashes, the attribute words
// of the listing, read-only and hidden entries, and the ANSI text of written files.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "platform/file_system.h"
#include "platform/utf16-win32.h"
#include "testing/real_folder_test.h"
#include "testing/temp_dir.h"
#include "testing/unix_command-win32.h"

namespace velmora {
namespace {

using testing::TempDir;
using win32::Wide;

using testing::RunUnixCommand;

// The attribute word of `path`, INVALID_FILE_ATTRIBUTES when it cannot be read.
DWORD AttributesOf(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str());
}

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

// Symbolic links made for a test, removed (the links themselves) when it ends. Windows makes
// them by CreateSymbolicLinkW; wine 8 answers that call with success but makes nothing, so
// there the Unix ln makes them and the Unix rm removes them: wine's DeleteFileW on a link to a
// file deletes the file it points to, and a link left pointing at nothing hangs the removal
// of the temporary folder. Under wine only a link to a folder shows as a reparse point; a
// link to a file looks like the file itself.
class SymbolicLinks {
 public:
  SymbolicLinks() = default;
  SymbolicLinks(const SymbolicLinks&) = delete;
  SymbolicLinks& operator=(const SymbolicLinks&) = delete;
  ~SymbolicLinks() {
    for (const auto& [link, folder] : links_) {
      const auto gone = [&] { return AttributesOf(link) == INVALID_FILE_ATTRIBUTES; };
      if (!RunUnixCommand(L"rm", L"-f", {link}, gone)) {
        folder ? RemoveDirectoryW(Wide(link).c_str()) : DeleteFileW(Wide(link).c_str());
      }
    }
  }

  /// Makes `link`, a symbolic link to `target` (a folder when `folder`). Returns true once
  /// `link` exists.
  bool Make(const std::string& link, const std::string& target, bool folder) {
    const auto made = [&] { return AttributesOf(link) != INVALID_FILE_ATTRIBUTES; };
    const DWORD flags =
        (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    CreateSymbolicLinkW(Wide(link).c_str(), Wide(target).c_str(), flags);
    if (!made() && !RunUnixCommand(L"ln", L"-s", {target, link}, made)) return false;
    links_.emplace_back(link, folder);
    return true;
  }

 private:
  std::vector<std::pair<std::string, bool>> links_;
};

// The last write time of `path`; zero when it cannot be read.
uint64_t LastWriteOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
         data.ftLastWriteTime.dwLowDateTime;
}

// Sets the last write time of `path` one day back, so that a rewrite, however quick, shows.
// Returns the time set, zero on failure.
uint64_t PutLastWriteADayBack(const std::string& path) {
  const HANDLE file = CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  const uint64_t day = 24ull * 3600 * 10'000'000;  // in 100 ns
  const uint64_t time = LastWriteOf(path) - day;
  const FILETIME written{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
  const bool set = SetFileTime(file, nullptr, nullptr, &written);
  CloseHandle(file);
  return set ? LastWriteOf(path) : 0;
}

class Win32FileSystemTest : public testing::RealFolderTest {
 protected:
  // Sets the attribute word of `relative` below the temporary folder.
  void SetAttributes(const std::string& relative, DWORD attributes) {
    ASSERT_TRUE(SetFileAttributesW(Wide(dir_ / relative).c_str(), attributes));
  }

  // What a CreateText of `name` in the temporary folder with `options`, the lines `lines` and a
  // Close() gave: Close()'s result (or CreateText's error) and Unchanged().
  struct Written {
    int error = 0;
    bool unchanged = false;
  };
  Written WriteText(const std::string& name, const std::vector<std::string>& lines,
                    const TextFileOptions& options) {
    std::unique_ptr<Folder> folder = Open();
    Written written;
    std::unique_ptr<TextFile> file = fs_.CreateText(folder.get(), name, options, &written.error);
    if (file == nullptr) return written;
    int64_t expected = 0;
    for (const std::string& line : lines) {
      EXPECT_EQ(file->WriteLine(line), 0);
      expected += static_cast<int64_t>(
          (options.encoding == TextEncoding::kUtf8 ? line : win32::Ansi(line)).size() + 2);
    }
    int64_t length = -1;
    EXPECT_EQ(file->Length(&length), 0);
    EXPECT_EQ(length, expected) << "every line counted, held or written";
    written.error = file->Close();
    written.unchanged = file->Unchanged();
    return written;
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

TEST_F(Win32FileSystemTest, Utf8TextFilesHoldTheBytesOfEveryNameWithCrLf) {
  static constexpr const char* kLines[] = {
      "C:\\Music\\\xE5\x9D\x82\xE6\x9C\xAC\xE9\xBE\x8D\xE4\xB8\x80\\01.mp3",   // 坂本龍一
      "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.flac",                 // Привет
      "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC.ogg",  // Ελληνικά
      "Caf\xC3\xA9 \xE2\x99\xAB \xF0\x9F\x8E\xB5.mp3",  // é of cp1252, then ♫ and an emoji
      "",
  };
  const std::vector<std::string> lines(std::begin(kLines), std::end(kLines));
  std::string expected;
  for (const std::string& line : lines) expected += line + "\r\n";
  for (const bool replacing : {false, true}) {
    const Written written = WriteText("Album.m3u8", lines, {.encoding = TextEncoding::kUtf8});
    EXPECT_EQ(written.error, 0) << replacing;
    EXPECT_EQ(dir_.ReadFile("Album.m3u8"), expected) << "no byte-order mark; " << replacing;
  }
  // The code page's text of the same lines loses what cp1252 lacks.
  EXPECT_EQ(WriteText("Album.m3u", {kLines[1], kLines[3]}, {}).error, 0);
  EXPECT_EQ(dir_.ReadFile("Album.m3u"), "??????.flac\r\nCaf\xE9 ? ??.mp3\r\n");
  EXPECT_EQ(Names(), (NameList{"Album.m3u", "Album.m3u8"}));

  // HoldsLines compares in the file's encoding, as the file would be written.
  const struct {
    const char* name;
    TextEncoding encoding;
    std::vector<std::string> lines;
    bool same;
  } kCompared[] = {
      {"Album.m3u8", TextEncoding::kUtf8, lines, true},
      {"Album.m3u8", TextEncoding::kCodePage, lines, false},
      {"Album.m3u", TextEncoding::kCodePage, {kLines[1], kLines[3]}, true},
      {"Album.m3u", TextEncoding::kUtf8, {kLines[1], kLines[3]}, false},
      {"Missing.m3u", TextEncoding::kCodePage, {}, false},
  };
  std::unique_ptr<Folder> folder;
  ASSERT_EQ(fs_.OpenFolder(dir_.path(), &folder), 0);
  for (const auto& c : kCompared) {
    bool same = !c.same;
    ASSERT_EQ(fs_.HoldsLines(folder.get(), c.name, {.encoding = c.encoding}, c.lines, &same), 0);
    EXPECT_EQ(same, c.same) << c.name << " " << static_cast<int>(c.encoding);
  }
}

// A file in place that holds exactly the new bytes is left as it is: not written, not
// replaced, its last write time and attributes kept. Any other bytes replace it.
TEST_F(Win32FileSystemTest, AnUnchangedFileIsLeftUntouchedAndAChangedOneReplaced) {
  const std::string big(100 * 1024, 'x');  // held beyond one buffer's worth
  const std::string greek = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC";
  static const struct {
    const char* label;
    std::string old_bytes;
    std::vector<std::string> lines;
    TextEncoding encoding;
    bool unchanged;
  } kCases[] = {
      {"same", "a.mp3\r\nb.mp3\r\n", {"a.mp3", "b.mp3"}, TextEncoding::kCodePage, true},
      {"same, code page", "Caf\xE9.mp3\r\n", {"Caf\xC3\xA9.mp3"}, TextEncoding::kCodePage, true},
      {"same, UTF-8", greek + "\r\n", {greek}, TextEncoding::kUtf8, true},
      {"UTF-8 over the code page's bytes",
       "Caf\xE9.mp3\r\n",
       {"Caf\xC3\xA9.mp3"},
       TextEncoding::kUtf8,
       false},
      {"both empty", "", {}, TextEncoding::kCodePage, true},
      {"same, large", big + "\r\n" + big + "\r\n", {big, big}, TextEncoding::kCodePage, true},
      {"same length, one byte",
       "a.mp3\r\nb.mp3\r\n",
       {"a.mp3", "c.mp3"},
       TextEncoding::kCodePage,
       false},
      {"same length, first byte", "a.mp3\r\n", {"A.mp3"}, TextEncoding::kCodePage, false},
      {"same length, large, last byte",
       big + "\r\n" + big + "\r\n",
       {big, big + "y"},
       TextEncoding::kCodePage,
       false},
      {"longer", "a.mp3\r\n", {"a.mp3", "b.mp3"}, TextEncoding::kCodePage, false},
      {"longer, beyond the buffer", "a.mp3\r\n", {big, big}, TextEncoding::kCodePage, false},
      {"longer, large", big + "\r\n", {big, big}, TextEncoding::kCodePage, false},
      {"shorter", "a.mp3\r\nb.mp3\r\n", {"a.mp3"}, TextEncoding::kCodePage, false},
      {"emptied", "a.mp3\r\n", {}, TextEncoding::kCodePage, false},
      {"no line ending", "a.mp3", {"a.mp3"}, TextEncoding::kCodePage, false},
  };
  for (const auto& c : kCases) {
    dir_.WriteFile("Album.m3u", c.old_bytes);
    SetAttributes("Album.m3u", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    const uint64_t before = PutLastWriteADayBack(dir_ / "Album.m3u");
    ASSERT_NE(before, 0u) << c.label;
    std::string expected;
    for (const std::string& line : c.lines) {
      expected += (c.encoding == TextEncoding::kUtf8 ? line : win32::Ansi(line)) + "\r\n";
    }

    const Written written =
        WriteText("Album.m3u", c.lines, {.encoding = c.encoding, .keep_unchanged = true});
    EXPECT_EQ(written.error, 0) << c.label;
    EXPECT_EQ(written.unchanged, c.unchanged) << c.label;
    EXPECT_TRUE(dir_.ReadFile("Album.m3u") == expected) << c.label;
    const uint64_t after = LastWriteOf(dir_ / "Album.m3u");
    if (c.unchanged) {
      EXPECT_EQ(after, before) << c.label;
      EXPECT_EQ(AttributesOf(dir_ / "Album.m3u") & FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN)
          << c.label;
    } else {
      EXPECT_GT(after, before) << c.label;
    }
    EXPECT_EQ(Names(), NameList{"Album.m3u"}) << c.label << ": no temporary file is left";
    SetAttributes("Album.m3u", FILE_ATTRIBUTE_NORMAL);
  }
}

TEST_F(Win32FileSystemTest, KeepingUnchangedFilesMakesNewOnesAndGivesUpCleanly) {
  const TextFileOptions keep{.keep_unchanged = true};
  Written written = WriteText("new.m3u", {"a.mp3"}, keep);
  EXPECT_EQ(written.error, 0);
  EXPECT_FALSE(written.unchanged) << "nothing was there to compare with";
  EXPECT_EQ(dir_.ReadFile("new.m3u"), "a.mp3\r\n");

  // Given up while holding the lines, and after they outgrew the old file: nothing changes.
  std::unique_ptr<Folder> folder = Open();
  for (const std::size_t lines : {std::size_t{1}, std::size_t{20000}}) {
    int error = 0;
    std::unique_ptr<TextFile> file = fs_.CreateText(folder.get(), "new.m3u", keep, &error);
    ASSERT_NE(file, nullptr) << error;
    for (std::size_t i = 0; i < lines; ++i) EXPECT_EQ(file->WriteLine("b.mp3"), 0);
    file.reset();
    EXPECT_EQ(dir_.ReadFile("new.m3u"), "a.mp3\r\n") << lines;
    EXPECT_EQ(Names(), NameList{"new.m3u"}) << lines;
  }
  // After a close, every call fails.
  int error = 0;
  std::unique_ptr<TextFile> file = fs_.CreateText(folder.get(), "new.m3u", keep, &error);
  ASSERT_NE(file, nullptr) << error;
  EXPECT_EQ(file->WriteLine("a.mp3"), 0);
  EXPECT_EQ(file->Close(), 0);
  EXPECT_TRUE(file->Unchanged());
  EXPECT_NE(file->WriteLine("late"), 0);
  EXPECT_NE(file->Close(), 0);
}

// A file marked read-only is never replaced; holding the very bytes already, it needs no
// write, and stays as it is. A folder or a link in the place is never replaced or followed.
TEST_F(Win32FileSystemTest, ReadOnlyFilesFoldersAndLinksInThePlaceAreKeptWhateverTheOption) {
  dir_.WriteFile("locked.m3u", "old\r\n");
  SetAttributes("locked.m3u", FILE_ATTRIBUTE_READONLY);
  dir_.MakeFolders("folder.m3u");
  dir_.WriteFile("Real\\target.m3u", "old\r\n");
  SymbolicLinks links;
  ASSERT_TRUE(links.Make(dir_ / "folder-link.m3u", dir_ / "Real", /*folder=*/true));
  for (const char* link : {"file-link.m3u", "file-link-kept.m3u"}) {
    ASSERT_TRUE(links.Make(dir_ / link, dir_ / "Real\\target.m3u", /*folder=*/false));
  }
  const bool file_link_shows = (AttributesOf(dir_ / "file-link.m3u") & kAttrReparsePoint) != 0;
  static const struct {
    const char* name;
    std::vector<std::string> lines;
    bool keep;
    int error;
  } kCases[] = {
      {"locked.m3u", {"new"}, false, ERROR_ACCESS_DENIED},
      {"locked.m3u", {"new"}, true, ERROR_ACCESS_DENIED},
      {"locked.m3u", {"old"}, true, 0},
      {"folder.m3u", {"new"}, false, ERROR_ACCESS_DENIED},
      {"folder.m3u", {"new"}, true, ERROR_ACCESS_DENIED},
      {"folder-link.m3u", {"new"}, false, kErrorLink},
      {"folder-link.m3u", {"new"}, true, kErrorLink},
  };
  for (const auto& c : kCases) {
    const Written written = WriteText(c.name, c.lines, {.keep_unchanged = c.keep});
    EXPECT_EQ(written.error, c.error) << c.name << " " << c.keep;
    EXPECT_EQ(written.unchanged, c.error == 0) << c.name << " " << c.keep;
  }
  EXPECT_EQ(dir_.ReadFile("locked.m3u"), "old\r\n");
  EXPECT_NE(AttributesOf(dir_ / "locked.m3u") & kAttrReadOnly, 0u);
  EXPECT_TRUE(IsPlainFolder(AttributesOf(dir_ / "folder.m3u")));
  EXPECT_NE(AttributesOf(dir_ / "folder-link.m3u") & kAttrReparsePoint, 0u);

  // A link to a file: wine shows it as the file itself, which is then kept when it holds the
  // very bytes, or replaced by a new file; what it points to is never written.
  for (const bool keep : {true, false}) {
    const std::string link = keep ? "file-link-kept.m3u" : "file-link.m3u";
    const Written written = WriteText(link, {"old"}, {.keep_unchanged = keep});
    EXPECT_EQ(written.error, file_link_shows ? kErrorLink : 0) << link;
    EXPECT_EQ(written.unchanged, keep && !file_link_shows) << link;
    EXPECT_EQ(WriteText(link, {"new"}, {.keep_unchanged = keep}).error,
              file_link_shows ? kErrorLink : 0)
        << link;
    EXPECT_EQ(dir_.ReadFile("Real\\target.m3u"), "old\r\n") << link;
  }
  EXPECT_EQ(Names(), (NameList{"Real", "file-link-kept.m3u", "file-link.m3u", "folder-link.m3u",
                               "folder.m3u", "locked.m3u"}))
      << "no temporary file is left";
  SetAttributes("locked.m3u", FILE_ATTRIBUTE_NORMAL);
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

// A link at the name of a file to append to (the log) is refused, and the file it points to is
// never written; under wine such a link to a file shows as the file itself. Renaming refuses to
// move it. A link on the way to the file's folder is no link at its name.
TEST_F(Win32FileSystemTest, ALinkAtTheNameIsNeitherAppendedThroughNorRenamed) {
  dir_.MakeFolders("outside");
  dir_.MakeFolders("real");
  dir_.WriteFile("outside\\victim.conf", "setting=1\n");
  SymbolicLinks links;
  if (!links.Make(dir_ / "Velmora.LOG", dir_ / "outside\\victim.conf", /*folder=*/false) ||
      !links.Make(dir_ / "via", dir_ / "real", /*folder=*/true)) {
    GTEST_SKIP() << "no symbolic links here";
  }
  int error = 0;
  EXPECT_EQ(fs_.AppendText(dir_ / "Velmora.LOG", &error), nullptr);
  EXPECT_EQ(error, kErrorLink);
  EXPECT_EQ(fs_.RenameFile(dir_ / "Velmora.LOG", dir_ / "Velmora_20050314153012.LOG"), kErrorLink);
  EXPECT_EQ(dir_.ReadFile("outside\\victim.conf"), "setting=1\n");
  EXPECT_EQ(AttributesOf(dir_ / "Velmora_20050314153012.LOG"), INVALID_FILE_ATTRIBUTES);

  std::unique_ptr<TextFile> through = fs_.AppendText(dir_ / "via\\Velmora.LOG", &error);
  ASSERT_NE(through, nullptr) << error;
  EXPECT_EQ(through->WriteLine("a line"), 0);
  EXPECT_EQ(through->Lock(), 0);
  EXPECT_EQ(through->StillAt(dir_ / "via\\Velmora.LOG"), 0);
  EXPECT_EQ(through->Close(), 0);
  EXPECT_EQ(dir_.ReadFile("real\\Velmora.LOG"), "a line\r\n");
  EXPECT_EQ(fs_.RenameFile(dir_ / "via\\Velmora.LOG", dir_ / "via\\archive.LOG"), 0);
}

// The id of a process that has ended: a child that exited and whose handles are closed; 0 when
// none could be started.
DWORD EndedProcess() {
  wchar_t folder[MAX_PATH];
  if (GetSystemDirectoryW(folder, MAX_PATH) == 0) return 0;
  std::wstring command = L"cmd.exe /c exit 0";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW((std::wstring(folder) + L"\\cmd.exe").c_str(), command.data(), nullptr,
                      nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
    return 0;
  }
  WaitForSingleObject(process.hProcess, 10000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return process.dwProcessId;
}

// A new file appears under its name only when it is complete, and the first file made in a
// folder clears the temporary files that ended runs left there: only regular files named as
// ours, of a process that no longer runs.
TEST_F(Win32FileSystemTest, ANewFileAppearsOnlyWholeAndEndedRunsTemporaryFilesGo) {
  const DWORD ended = EndedProcess();
  ASSERT_NE(ended, 0u);
  const std::string dead = ".velmora-" + std::to_string(ended) + "-";
  const std::string mine = ".velmora-" + std::to_string(GetCurrentProcessId()) + "-99999.tmp";
  dir_.WriteFile(dead + "1.tmp", "cut");
  dir_.WriteFile(dead + "1.tmp.bak", "not ours");
  dir_.WriteFile(mine, "being written");
  dir_.MakeFolders(dead + "2.tmp");
  std::unique_ptr<Folder> folder = Open();
  int error = 0;
  std::unique_ptr<TextFile> file = fs_.CreateText(folder.get(), "new.m3u", {}, &error);
  ASSERT_NE(file, nullptr) << error;
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(file->WriteLine(std::string(100, 'x')), 0);
  EXPECT_EQ(AttributesOf(dir_ / "new.m3u"), INVALID_FILE_ATTRIBUTES) << "not before the close";
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(dir_.ReadFile("new.m3u").size(), 3000u * 102);
  EXPECT_EQ(AttributesOf(dir_ / (dead + "1.tmp")), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(AttributesOf(dir_ / (dead + "1.tmp.bak")), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(AttributesOf(dir_ / mine), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(IsPlainFolder(AttributesOf(dir_ / (dead + "2.tmp"))));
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
  ASSERT_EQ(fs_.OpenSubFolderToList(*out, "real", &real), 0);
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
  EXPECT_EQ(fs_.OpenSubFolderToList(*out, "file.mp3", &file), ERROR_DIRECTORY);

  SymbolicLinks links;
  if (!links.Make(dir_ / "out\\link", dir_ / "out\\real", /*folder=*/true)) {
    GTEST_SKIP() << "no symbolic links here";
  }
  std::unique_ptr<Folder> through;
  EXPECT_EQ(fs_.OpenSubFolderToList(*out, "link", &through), kErrorLink);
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
