// The Win32 files on Windows paths: text in the ANSI code page or UTF-8 with CR LF, files
// left unchanged, read-only files, folders and links in a file's place, the clearing of the
// temporary files that ended runs left, and the log's rename and length.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/file_system_fixture-win32.h"
#include "platform/temporary_files.h"
#include "platform/utf16-win32.h"

namespace velmora {
namespace {

using testing::AttributesOf;
using testing::SymbolicLinks;
using win32::Wide;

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

class Win32TextFileTest : public testing::Win32RealFolderTest {
 protected:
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
};

using NameList = std::vector<std::string>;

TEST_F(Win32TextFileTest, TextFilesAreAnsiWithCrLf) {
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

TEST_F(Win32TextFileTest, Utf8TextFilesHoldTheBytesOfEveryNameWithCrLf) {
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
TEST_F(Win32TextFileTest, AnUnchangedFileIsLeftUntouchedAndAChangedOneReplaced) {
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

TEST_F(Win32TextFileTest, KeepingUnchangedFilesMakesNewOnesAndGivesUpCleanly) {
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
TEST_F(Win32TextFileTest, ReadOnlyFilesFoldersAndLinksInThePlaceAreKeptWhateverTheOption) {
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
  EXPECT_TRUE(IsFolderNotLink(AttributesOf(dir_ / "folder.m3u")));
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

// A link at the name of a file to append to (the log) is refused, and the file it points to is
// never written; under wine such a link to a file shows as the file itself. Renaming refuses to
// move it. A link on the way to the file's folder is no link at its name.
TEST_F(Win32TextFileTest, ALinkAtTheNameIsNeitherAppendedThroughNorRenamed) {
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
TEST_F(Win32TextFileTest, ANewFileAppearsOnlyWholeAndEndedRunsTemporaryFilesGo) {
  const DWORD ended = EndedProcess();
  ASSERT_NE(ended, 0u);
  const auto named = [](uint64_t pid, std::optional<uint32_t> machine, uint64_t n) {
    return TemporaryNameOf({.process = pid, .machine = machine}, n);
  };
  const std::string cut = named(ended, MachineToken(), 1);
  const std::string mine = named(GetCurrentProcessId(), MachineToken(), 99999);
  const std::string older = named(ended, std::nullopt, 3);            // another version's, fresh
  const std::string elsewhere = named(ended, MachineToken() ^ 1, 4);  // another machine's
  const std::string old = named(ended, MachineToken() ^ 1, 5);        // the same, two days old
  dir_.WriteFile(cut, "cut");
  dir_.WriteFile(cut + ".bak", "not ours");
  dir_.WriteFile(mine, "being written");
  dir_.WriteFile(older, "maybe being written");
  dir_.WriteFile(elsewhere, "maybe being written");
  dir_.WriteFile(old, "left");
  std::filesystem::last_write_time(
      std::filesystem::u8path(dir_ / old),
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(49));
  const std::string dead_folder = named(ended, MachineToken(), 2);
  dir_.MakeFolders(dead_folder);
  std::unique_ptr<Folder> folder = Open();
  int error = 0;
  std::unique_ptr<TextFile> file = fs_.CreateText(folder.get(), "new.m3u", {}, &error);
  ASSERT_NE(file, nullptr) << error;
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(file->WriteLine(std::string(100, 'x')), 0);
  EXPECT_EQ(AttributesOf(dir_ / "new.m3u"), INVALID_FILE_ATTRIBUTES) << "not before the close";
  EXPECT_EQ(file->Close(), 0);
  EXPECT_EQ(dir_.ReadFile("new.m3u").size(), 3000u * 102);
  for (const std::string& gone : {cut, old}) {
    EXPECT_EQ(AttributesOf(dir_ / gone), INVALID_FILE_ATTRIBUTES) << gone;
  }
  for (const std::string& kept : {cut + ".bak", mine, older, elsewhere}) {
    EXPECT_NE(AttributesOf(dir_ / kept), INVALID_FILE_ATTRIBUTES) << kept;
  }
  EXPECT_TRUE(IsFolderNotLink(AttributesOf(dir_ / dead_folder)));
}

TEST_F(Win32TextFileTest, AReadOnlyFileIsNeitherAppendedToNorReplaced) {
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

TEST_F(Win32TextFileTest, RenameNeverReplacesAndLengthUsesWidePaths) {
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
