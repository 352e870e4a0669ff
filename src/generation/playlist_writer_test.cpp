#include "generation/playlist_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string_view>
#include <thread>

#include "generation/test_support.h"
#include "platform/collator.h"
#include "testing/collation_names.h"
#include "util/text.h"

namespace velmora {
namespace {

using Strings = std::vector<std::string>;

TEST(IsInArrayTest, ExactCaseSensitiveWholeTextComparison) {
  const Strings list = {"MP3", "OGG", ""};
  static constexpr struct {
    const char* text;
    bool found;
  } kCases[] = {{"MP3", true},  {"OGG", true}, {"", true},
                {"mp3", false}, {"MP", false}, {"MP3 ", false}};
  for (const auto& c : kCases) EXPECT_EQ(IsInArray(c.text, list), c.found) << c.text;
  EXPECT_FALSE(IsInArray("", {}));
}

class PlaylistWriterTest : public testing::RunFixture {
 protected:
  void Reset() {
    std::filesystem::remove_all(Output());
    std::filesystem::remove(dir / "bin/velmora.LOG");
    headless.ClearRecords();
  }
  // Whether the UTF-8 path `path` names something, asked of the file system the run used.
  bool Exists(const std::string& path) {
    uint32_t attributes = 0;
    return fs.GetAttributes(path, &attributes) == 0;
  }
  // A writer driven directly, outside a run: the folder to mirror `root`, an empty extension
  // list, and `sorted` collecting the entries.
  struct DirectWriter {
    DirectWriter(PlaylistWriterTest& t, std::string root_in, clsSortedList<std::string>* sorted)
        : root(std::move(root_in)),
          filter(t.system, ""),
          names_order(sorted),
          ops(t.fs, t.system, t.log),
          work(t.fs),
          writer(t.window_run, Platform{t.fs, t.system}, t.log, ops, work,
                 {.source_root = root,
                  .filter = filter,
                  .sorted = sorted,
                  .names_order = &names_order},
                 counters) {}
    std::string root;
    PlaylistCounters counters;
    const ExtensionFilter filter;
    NamesOrder names_order;
    FolderOps ops;
    DirectWork work;
    PlaylistWriter writer;
  };

  Strings LinesWith(const std::string& part) const {
    Strings found;
    for (const std::string& line : LogLines()) {
      if (line.find(part) != std::string::npos) found.push_back(line);
    }
    return found;
  }
};

// Windows drops a trailing dot from a file's name, so such a name exists on POSIX only; and
// it writes the log in the ANSI code page, where POSIX keeps a path's bytes as they are.
#ifdef _WIN32
constexpr bool kNamesMayEndWithADot = false;
constexpr bool kLogKeepsBytes = false;
#else
constexpr bool kNamesMayEndWithADot = true;
constexpr bool kLogKeepsBytes = true;
#endif

TEST_F(PlaylistWriterTest, FilterWantsTheUpperCasedExtensionsOfTheFilterText) {
  const auto exists = [](const std::string& name) {
    return kNamesMayEndWithADot || name.back() != '.';
  };
  for (const char* name : {"README", "Song.Mp3", "archive.tar.ogg", "cover.jpg", "trail."}) {
    if (exists(name)) dir.WriteFile(std::string("Music/") + name);
  }
  const struct {
    const char* filter;
    bool on;
    Strings wanted;
  } kCases[] = {
      {"MP3;OGG", true, {"archive.tar.ogg", "Song.Mp3"}},
      {"mp3;ogg;", true, {"archive.tar.ogg", "Song.Mp3", "trail."}},
      {"MP3; OGG", true, {"Song.Mp3"}},
      {"*.mp3;*.ogg", true, {"Song.Mp3"}},  // MP3 and *.OGG
      {"README", true, {"README"}},
      {"", true, {}},
      {"MP3;OGG", false, {"archive.tar.ogg", "cover.jpg", "README", "Song.Mp3", "trail."}},
  };
  for (const auto& c : kCases) {
    Reset();
    SetText(Id::txtFilter, c.filter);
    SetCheck(Id::chkUseFilter, c.on);
    const RunReport report = Run();
    Strings expected;
    for (const std::string& name : c.wanted) {
      if (exists(name)) expected.push_back(S(name));
    }
    EXPECT_EQ(report.files_listed, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(report.playlists_created, expected.empty() ? 0 : 1);
    if (expected.empty()) expected = {"<missing>"};
    EXPECT_EQ(PlaylistLines("Mirror/Mirror.m3u"), expected) << c.filter << " " << c.on;
    // "Now examining" comes at the first entry that is not a folder, wanted or not.
    EXPECT_EQ(Statuses().front(), "Now examining " + S());
  }
}

TEST_F(PlaylistWriterTest, TheFilterSaysOnceWhichMusicFilesItLeftOut) {
  for (const char* name : {"A/01.mp3", "A/02.FLAC", "B/x.flac", "B/y.opus", "B/song.m4a",
                           "B/cover.jpg", "B/notes.txt", "B/README"}) {
    dir.WriteFile(std::string("Music/") + name);
  }
  const struct {
    const char* filter;
    bool on;
    const char* note;  // the text after the filter's, or null when nothing is said
    std::vector<LeftOutFiles> left_out;
  } kCases[] = {
      {"MP3;OGG",
       true,
       "4 music files (FLAC 2, M4A 1, OPUS 1)",
       {{"FLAC", 2}, {"M4A", 1}, {"OPUS", 1}}},
      {"flac", true, "3 music files (M4A 1, MP3 1, OPUS 1)", {{"M4A", 1}, {"MP3", 1}, {"OPUS", 1}}},
      {"MP3;OPUS;M4A", true, "2 music files (FLAC 2)", {{"FLAC", 2}}},
      {"MP3;OGG;FLAC;M4A;OPUS", true, nullptr, {}},  // what is left out holds no music
      {"MP3;OGG", false, nullptr, {}},
  };
  for (const auto& c : kCases) {
    Reset();
    SetText(Id::txtFilter, c.filter);
    SetCheck(Id::chkUseFilter, c.on);
    Select(Id::optLogLevel_Msg);
    const RunReport report = Run();
    ASSERT_EQ(report.left_out.size(), c.left_out.size()) << c.filter;
    for (std::size_t i = 0; i < c.left_out.size(); ++i) {
      EXPECT_EQ(report.left_out[i].extension, c.left_out[i].extension) << c.filter;
      EXPECT_EQ(report.left_out[i].files, c.left_out[i].files) << c.filter;
    }
    Strings notes;
    for (const std::string& line : LogLines()) {
      if (line.find("Left out by the filter") != std::string::npos) notes.push_back(line);
    }
    Strings expected;
    if (c.note != nullptr) {
      expected.push_back("MSG: Left out by the filter \"" + std::string(c.filter) +
                         "\": " + c.note);
      // Said once, just before the summary.
      const Strings lines = LogLines();
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(lines[lines.size() - 2], expected.front());
    }
    EXPECT_EQ(notes, expected) << c.filter << " " << c.on;
  }
}

TEST_F(PlaylistWriterTest, OptionsAreReadAtTheirUse) {
  dir.WriteFile("Music/A/a.jpg");
  dir.WriteFile("Music/B/b.jpg");
  dir.WriteFile("Music/B/b.mp3");
  SetCheck(Id::chkShiftLocation, true);
  SetText(Id::txtLocationShift, "X");
  // After the first folder (the root) and the second (B), the window changes options.
  headless.on_process_messages = [this] {
    if (headless.process_count() == 2) {
      SetCheck(Id::chkUseFilter, false);
      SetText(Id::txtLocationShift, "Y");
    }
  };
  Run();
  EXPECT_EQ(PlaylistLines("Mirror/B/B.m3u"),
            (Strings{std::string("X") + Sep() + "B" + Sep() + "b.mp3"}));
  EXPECT_EQ(PlaylistLines("Mirror/A/A.m3u"),
            (Strings{std::string("Y") + Sep() + "A" + Sep() + "a.jpg"}));
}

TEST_F(PlaylistWriterTest, FolderWithoutWantedFilesLeavesAnOldPlaylistAlone) {
  dir.WriteFile("Music/Artist/cover.jpg");
  dir.WriteFile("Mirror/Artist/Artist.m3u", "old\r\n");
  Run();
  EXPECT_EQ(dir.ReadFile("Mirror/Artist/Artist.m3u"), "old\r\n");
}

TEST_F(PlaylistWriterTest, ExistingPlaylistIsEmptiedAndWrittenAnew) {
  dir.WriteFile("Music/Artist/a.mp3");
  dir.WriteFile("Mirror/Artist/Artist.m3u", "old line one\r\nold line two\r\n");
  Run();
  EXPECT_EQ(dir.ReadFile("Mirror/Artist/Artist.m3u"), S("Artist/a.mp3") + "\r\n");
}

TEST_F(PlaylistWriterTest, OneFolderHigherPutsEachPlaylistInTheParent) {
  dir.WriteFile("Music/r.mp3");
  dir.WriteFile("Music/Artist/Album/01.mp3");
  SetCheck(Id::chkCreateM3UFileOneLevelHigher, true);
  Run();
  EXPECT_EQ(PlaylistLines("Mirror/Artist/Album.m3u"), (Strings{S("Artist/Album/01.mp3")}));
  EXPECT_EQ(PlaylistLines("Mirror.m3u"), (Strings{S("r.mp3")}));  // beside the output folder
  EXPECT_FALSE(dir.Exists("Mirror/Artist/Album/Album.m3u"));
  EXPECT_FALSE(dir.Exists("Mirror/Mirror.m3u"));
}

// A playlist folder of 200 units and a name of 60: the name is cut to 50 so that the path is
// 254 long, unless it is a network path, which keeps its length and is logged.
TEST_F(PlaylistWriterTest, LongPlaylistPathsAreCutTo254UnlessOnTheNetwork) {
  const std::string name(60, 'n');
  dir.WriteFile("Music/" + name + "/a.mp3");
  Select(Id::optLogLevel_Msg);
  // A POSIX path may begin with the network prefix and still name a local folder; on Windows
  // that takes a share, so there the network half is left out.
  const bool local_network_paths = kPathSeparator == '/';
  for (const bool network : {false, true}) {
    if (network && !local_network_paths) continue;
    Reset();
    // The output root, so that the mirror folder of the named folder is 200 units long.
    const std::string prefix = network ? std::string(kNetworkPrefix.substr(1)) : "";
    const std::size_t root_length = 200 - 1 - name.size() - 1;
    const std::string base = prefix + dir.path() + Sep();
    const std::string output = base + std::string(root_length - base.size(), 'o');
    SetText(Id::txtOutPutFolder, output);
    const std::string folder = output + Sep() + name + Sep();
    ASSERT_EQ(Utf16Length(folder), 200u);

    const RunReport report = Run();

    EXPECT_EQ(report.error_count, 0);
    const std::string expected = folder + (network ? name : name.substr(0, 50)) + ".m3u";
    EXPECT_EQ(Utf16Length(expected), network ? 264u : 254u);
    EXPECT_TRUE(Exists(expected)) << expected;
    EXPECT_EQ(LinesWith("Length>254"),
              network ? Strings{"MSG: Length>254 :" + expected} : Strings{});
    std::filesystem::remove_all(dir.path() + Sep() + std::string(root_length - base.size(), 'o'));
  }
}

TEST_F(PlaylistWriterTest, LongNamesAreCutOnWholeCharacters) {
  // 60 characters of two UTF-8 bytes each: the cut counts UTF-16 units, not bytes.
  std::string name;
  for (int i = 0; i < 60; ++i) name += "\xC3\xA9";  // é
  dir.WriteFile("Music/" + name + "/a.mp3");
  const std::string base = dir.path() + Sep();
  const std::string output = base + std::string(200 - 1 - 60 - 1 - base.size(), 'o');
  SetText(Id::txtOutPutFolder, output);
  Run();
  const std::string expected = output + Sep() + name + Sep() + name.substr(0, 100) + ".m3u";
  EXPECT_EQ(Utf16Length(expected), 254u);
  EXPECT_TRUE(Exists(expected));
}

// The shift text takes the place of the source root where it begins the entry; the same text
// further on is part of a name ("Musical", a folder "Music" below), typed relative or not.
TEST_F(PlaylistWriterTest, LocationShiftReplacesTheSourceRootInEntries) {
  dir.WriteFile("Music/Musical/Music/01.mp3");
  SetCheck(Id::chkShiftLocation, true);
  Select(Id::optLogLevel_Debug);
  const std::string sep = Sep();
  const std::string nas = std::string(kNetworkPrefix) + "nas" + sep + "music";
  const std::string below = "Musical" + sep + "Music" + sep;
  const struct {
    std::string source;
    std::string shift;
    std::string entry;
  } kCases[] = {{Source(), nas, nas + sep + below + "01.mp3"},
                {Source(), "", sep + below + "01.mp3"},
                {"Music", nas, nas + sep + below + "01.mp3"},
                {"Music", "", sep + below + "01.mp3"}};
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::u8path(dir.path()));
  for (const auto& c : kCases) {
    Reset();
    SetText(Id::txtFolderToMirror, c.source);
    SetText(Id::txtLocationShift, c.shift);
    Run();
    EXPECT_EQ(PlaylistLines("Mirror/Musical/Music/Music.m3u"), (Strings{c.entry})) << c.source;
    EXPECT_EQ(LinesWith("Shifting location"),
              (Strings{"DBG: Shifting location for " + c.source + sep + below + " to " + c.entry}));
    EXPECT_EQ(LinesWith("Writing entry"), (Strings{"DBG: Writing entry " + c.entry}));
  }
  std::filesystem::current_path(before);
}

// Without sorting, the entries come in the order NTFS keeps the names, by UTF-16 code unit
// blind to case ("_" after every letter), whatever order the listing gave.
TEST_F(PlaylistWriterTest, SortedEntriesFollowTheTextOrderOtherwiseNtfsOrder) {
  for (const char* name : {"b.mp3", "A.mp3", "_intro.mp3", "c.mp3", "Zoo.mp3"}) {
    dir.WriteFile(std::string("Music/") + name);
  }
  fs.reverse = true;  // the listing gives c, b, _intro, Zoo, A
  const struct {
    bool sorting;
    Strings names;
  } kCases[] = {{false, {"A.mp3", "b.mp3", "c.mp3", "Zoo.mp3", "_intro.mp3"}},
                {true, {"_intro.mp3", "A.mp3", "b.mp3", "c.mp3", "Zoo.mp3"}}};
  for (const auto& c : kCases) {
    Reset();
    SetCheck(Id::chkSortFilesInM3U, c.sorting);
    Run();
    Strings expected;
    for (const std::string& name : c.names) expected.push_back(S(name));
    EXPECT_EQ(PlaylistLines("Mirror/Mirror.m3u"), expected) << c.sorting;
  }
}

// An album's names in the order NTFS keeps them. The POSIX-only ones are names that Windows
// cannot make side by side: two that differ only in case.
constexpr struct {
  std::string_view name;
  bool posix_only = false;
} kAlbumInNtfsOrder[] = {
    {"#4 Given the Dog a Bone.mp3"},
    {"01 Hells Bells.mp3"},
    {"02 Shoot to Thrill.mp3"},
    {"10 Back in Black.mp3"},
    {"2 Intro.mp3"},
    {.name = "ABC.mp3", .posix_only = true},
    {.name = "abc.mp3", .posix_only = true},
    {"apple.mp3"},
    {"Banana.mp3"},
    {"Track 01.mp3"},  // alike in their first 8 bytes
    {"track 011.mp3"},
    {"zebra.mp3"},
    {"_hidden track.mp3"},
    {"\u00C9clair.mp3"},
    {"\u03A9mega.mp3"},
    {"\u0451\u0436.mp3"},
    {"\u042F\u0431\u043B\u043E\u043A\u043E.mp3"},
    {"\u5742\u672C\u9F8D\u4E00.mp3"},
    {"\uD55C\uAD6D.mp3"},
    {"\U0001F3B5 Intro.mp3"},
    {"\uFF34\uFF52\uFF41\uFF43\uFF4B.mp3"},
};

// Without sorting, the files of a real folder, made in a scrambled order, are listed in the
// order NTFS keeps their names, whatever order the file system lists them in (on Linux a hash
// order, or the order they were made in): written by the walk or worked out ahead, and in an
// extended playlist each #EXTINF line with its entry.
TEST_F(PlaylistWriterTest, UnsortedPlaylistsListARealFolderInNtfsOrder) {
  Strings names;
  for (const auto& n : kAlbumInNtfsOrder) {
    if (!n.posix_only || kPathSeparator == '/') names.emplace_back(n.name);
  }
  Strings scrambled = names;
  std::shuffle(scrambled.begin(), scrambled.end(), std::mt19937(28));
  for (const std::string& name : scrambled) dir.WriteFile("Music/Album/" + name);
  Select(Id::optOutputM3U8);
  const struct {
    bool ahead;
    bool extended;
  } kCases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const auto& c : kCases) {
    Reset();
    SetCheck(Id::chkExtendedM3U, c.extended);
    const RunTuning tuning_now = c.ahead ? tuning : testing::kWalkAlone;
    // The listing as the file system gives it, not put in order as the fixture's is.
    ASSERT_EQ(GenerateMirror(window, Platform{faulty, system, *tags}, log, tuning_now).outcome,
              RunOutcome::kCompleted);
    Strings expected;
    if (c.extended) expected.push_back("#EXTM3U");
    for (const std::string& name : names) {
      if (c.extended) expected.push_back("#EXTINF:-1," + name.substr(0, name.rfind('.')));
      expected.push_back(S("Album/" + name));
    }
    EXPECT_EQ(PlaylistLines("Mirror/Album/Album.m3u8"), expected)
        << "ahead " << c.ahead << ", extended " << c.extended;
  }
}

TEST_F(PlaylistWriterTest, SortedFoldersDoNotMixTheirEntries) {
  dir.WriteFile("Music/A/z.mp3");
  dir.WriteFile("Music/A/y.mp3");
  dir.WriteFile("Music/B/x.mp3");
  SetCheck(Id::chkSortFilesInM3U, true);
  Run();
  EXPECT_EQ(PlaylistLines("Mirror/A/A.m3u"), (Strings{S("A/y.mp3"), S("A/z.mp3")}));
  EXPECT_EQ(PlaylistLines("Mirror/B/B.m3u"), (Strings{S("B/x.mp3")}));
}

// A collator that passes everything to the real one and records the texts it is asked to key.
class KeyRecorder : public Collator {
 public:
  explicit KeyRecorder(Strings* keyed) : inner_(MakeCaseBlindCollator()), keyed_(keyed) {}
  int Compare(std::string_view a, std::string_view b) override { return inner_->Compare(a, b); }
  std::string SortKey(std::string_view text) override {
    keyed_->emplace_back(text);
    return inner_->SortKey(text);
  }
  void AppendSortKey(std::string_view text, std::string* out) override {
    keyed_->emplace_back(text);
    inner_->AppendSortKey(text, out);
  }
  bool OrdersAfterSeparatorAlone(char separator) override {
    return inner_->OrdersAfterSeparatorAlone(separator);
  }

 private:
  std::unique_ptr<Collator> inner_;
  Strings* keyed_;
};

// A sorted folder is written in exactly the order, and with exactly the lines, that keying
// the list by the whole entries gives, whether the writer keyed it by the file names (where
// the list's order vouches for that and the folder part ends with a separator) or by the
// entries. The reference list draws the same pivots, so equal keys must land alike too.
TEST_F(PlaylistWriterTest, SortedFoldersKeyedByNameKeepTheOrderOfWholeEntries) {
  const struct {
    bool shift;
    const char* shift_text;  // '/' stands for the separator
    bool root_with_separator;
    const char* folder;  // below the folder to mirror
  } kCases[] = {
      {false, "", false, "Album/"},
      {true, "//nas/music", false, "Artist/Album/"},
      {true, "X", true, ""},  // the folder part "X" ends with no separator
      {true, "", true, ""},   // nor does an empty one
  };
  const bool vouches = MakeCaseBlindCollator()->OrdersAfterSeparatorAlone(kPathSeparator);
  log.SetLogLevel(kLogDebug);
  SetCheck(Id::chkUseFilter, false);
  unsigned seed = 1;
  for (const auto& c : kCases) {
    SetCheck(Id::chkShiftLocation, c.shift);
    SetText(Id::txtLocationShift, Native(c.shift_text));
    const std::string root = c.root_with_separator ? S() : Source();
    const std::string folder = S(c.folder);
    const std::string prefix = c.shift ? ReplaceAll(folder, root, Native(c.shift_text)) : folder;
    const bool by_name = vouches && prefix.ends_with(kPathSeparator);
    for (const int count : {1, 15, 16, 300, 1000}) {
      Reset();
      dir.MakeFolders("Mirror");
      const Strings names =
          testing::RandomCollationNames(seed++, count, /*max_pieces=*/5, /*repeat_percent=*/5);
      Strings keyed;
      clsSortedList<std::string> sorted(std::make_unique<KeyRecorder>(&keyed));
      sorted.SortMode(1);
      DirectWriter direct(*this, root, &sorted);
      PlaylistWriter& writer = direct.writer;
      clsSortedList<std::string> reference;
      reference.SortMode(1);
      for (const std::string& name : names) {
        Failure failure;
        ASSERT_TRUE(writer.ListFile(folder, O(), name, &failure)) << failure.description;
        reference.Add(prefix + name, prefix + name);
      }
      Failure failure;
      ASSERT_TRUE(writer.FinishPlaylist(&failure)) << failure.description;

      const Strings entries = reference.Keys();
      int error = 0;
      std::unique_ptr<TextFile> expected = fs.CreateText(nullptr, At("expected.m3u"), {}, &error);
      ASSERT_NE(expected, nullptr);
      for (const std::string& entry : entries) ASSERT_EQ(expected->WriteLine(entry), 0);
      ASSERT_EQ(expected->Close(), 0);
      const std::string label = prefix + " " + std::to_string(count);
      EXPECT_EQ(dir.ReadFile("Mirror/Mirror.m3u"), dir.ReadFile("expected.m3u")) << label;
      Strings written;
      for (const std::string& line : LinesWith("DBG: Writing entry ")) {
        written.push_back(line.substr(std::string_view("DBG: Writing entry ").size()));
      }
      EXPECT_EQ(written.size(), entries.size()) << label;
      if (kLogKeepsBytes) {
        EXPECT_EQ(written, entries) << label;
      }
      EXPECT_EQ(keyed, by_name ? names : [&] {
        Strings whole;
        for (const std::string& name : names) whole.push_back(prefix + name);
        return whole;
      }()) << label;
    }
  }
}

// A folder wide enough that its keys' forms are made on worker threads is written with
// exactly the lines and in exactly the order that adding the whole entries one by one gives,
// keyed by name or not, and the list is left empty for the next folder.
TEST_F(PlaylistWriterTest, AWideSortedFolderIsWrittenAsAddingItsEntriesOneByOneWould) {
  const struct {
    bool shift;
    const char* shift_text;  // '/' stands for the separator
  } kCases[] = {
      {false, ""},
      {true, "X"},  // the folder part ends with no separator: keyed by the whole entries
  };
  const int count = static_cast<int>(2 * kParallelFormsThreshold + 5);
  const Strings names =
      testing::RandomCollationNames(99, count, /*max_pieces=*/4, /*repeat_percent=*/5);
  SetCheck(Id::chkUseFilter, false);
  for (const auto& c : kCases) {
    SetCheck(Id::chkShiftLocation, c.shift);
    SetText(Id::txtLocationShift, Native(c.shift_text));
    Reset();
    dir.MakeFolders("Mirror");
    const std::string root = S();
    const std::string prefix = c.shift ? Native(c.shift_text) : root;
    clsSortedList<std::string> sorted;
    sorted.SortMode(1);
    DirectWriter direct(*this, root, &sorted);
    PlaylistWriter& writer = direct.writer;
    const PlaylistCounters& counters = direct.counters;
    clsSortedList<std::string> reference;
    reference.SortMode(1);
    for (const std::string& name : names) {
      Failure failure;
      ASSERT_TRUE(writer.ListFile(root, O(), name, &failure)) << failure.description;
      reference.Add(prefix + name, "");
    }
    EXPECT_EQ(sorted.Count(), 0);  // the keys wait for the folder's end
    Failure failure;
    ASSERT_TRUE(writer.FinishPlaylist(&failure)) << failure.description;
    EXPECT_EQ(sorted.Count(), 0);
    EXPECT_EQ(counters.files_listed, count);

    int error = 0;
    std::unique_ptr<TextFile> expected = fs.CreateText(nullptr, At("expected.m3u"), {}, &error);
    ASSERT_NE(expected, nullptr);
    for (const std::string& entry : reference.Keys()) ASSERT_EQ(expected->WriteLine(entry), 0);
    ASSERT_EQ(expected->Close(), 0);
    EXPECT_TRUE(dir.ReadFile("Mirror/Mirror.m3u") == dir.ReadFile("expected.m3u")) << c.shift;
  }
}

// A folder given up drops the keys it collected: the next folder holds only its own.
TEST_F(PlaylistWriterTest, AnAbandonedSortedFolderLeavesNoKeysBehind) {
  dir.MakeFolders("Mirror/A");
  dir.MakeFolders("Mirror/B");
  clsSortedList<std::string> sorted;
  sorted.SortMode(1);
  SetCheck(Id::chkUseFilter, false);
  DirectWriter direct(*this, S(), &sorted);
  PlaylistWriter& writer = direct.writer;
  Failure failure;
  ASSERT_TRUE(writer.ListFile(S("A/"), O("A/"), "z.mp3", &failure));
  writer.AbandonPlaylist();
  ASSERT_TRUE(writer.ListFile(S("B/"), O("B/"), "y.mp3", &failure));
  ASSERT_TRUE(writer.FinishPlaylist(&failure)) << failure.description;
  EXPECT_EQ(PlaylistLines("Mirror/B/B.m3u"), (Strings{S("B/y.mp3")}));
}

// The real collator, cloned or not: its clones count how many of them live, which tells
// whether worker threads (each with a clone) exist. It may also deny, after a while, that
// names order as whole entries do, which makes the writer key whole entries.
class CloneCounter : public Collator {
 public:
  struct Answer {
    bool denies = false;  // OrdersAfterSeparatorAlone says no
    std::chrono::milliseconds delay{0};
    std::string whole_prefix;  // keys that begin with it are counted in *whole_keys
    std::atomic<int>* whole_keys = nullptr;
  };
  CloneCounter(std::atomic<int>* live, bool clonable)
      : CloneCounter(live, clonable, Answer{false, std::chrono::milliseconds(0), "", nullptr}) {}
  CloneCounter(std::atomic<int>* live, bool clonable, Answer answer)
      : CloneCounter(MakeCaseBlindCollator(), live, clonable, answer) {}
  ~CloneCounter() override { --*live_; }
  int Compare(std::string_view a, std::string_view b) override { return inner_->Compare(a, b); }
  std::string SortKey(std::string_view text) override { return inner_->SortKey(text); }
  void AppendSortKey(std::string_view text, std::string* out) override {
    if (answer_.whole_keys != nullptr && text.starts_with(answer_.whole_prefix)) {
      ++*answer_.whole_keys;
    }
    inner_->AppendSortKey(text, out);
  }
  bool OrdersAfterSeparatorAlone(char separator) override {
    std::this_thread::sleep_for(answer_.delay);
    return !answer_.denies && inner_->OrdersAfterSeparatorAlone(separator);
  }
  std::unique_ptr<Collator> Clone() override {
    if (!clonable_) return nullptr;
    return std::unique_ptr<Collator>(new CloneCounter(inner_->Clone(), live_, true, answer_));
  }

 private:
  CloneCounter(std::unique_ptr<Collator> inner, std::atomic<int>* live, bool clonable,
               Answer answer)
      : inner_(std::move(inner)), live_(live), clonable_(clonable), answer_(answer) {
    ++*live_;
  }
  std::unique_ptr<Collator> inner_;
  std::atomic<int>* live_;
  bool clonable_;
  Answer answer_;
};

// A wide sorted folder whose keys' forms are made on worker threads while it is listed is
// written byte for byte as one whose forms are all made at its end (a collator that cannot be
// cloned), equal keys included, with the same log, whether the list's answer to keying by
// name comes at once or late, yes or no; and no thread is left once the folder ends. A
// narrow folder follows, keyed at its end.
TEST_F(PlaylistWriterTest, AWideFolderKeyedWhileListedIsWrittenAsOneKeyedAtItsEnd) {
  const int count = static_cast<int>(2 * kParallelFormsThreshold + 333);
  Strings names = testing::RandomCollationNames(5, count, /*max_pieces=*/4, /*repeat_percent=*/10);
  for (int i = 0; i < count; i += 97) names[i] = "Same Name.mp3";  // equal keys far apart
  for (int i = 50; i < count; i += 89) names[i] = "SAME name.MP3";
  const Strings narrow = {"b.mp3", "A.mp3", "a.mp3", "c.mp3"};
  const bool vouches = MakeCaseBlindCollator()->OrdersAfterSeparatorAlone(kPathSeparator);
  log.SetLogLevel(kLogDebug);
  SetCheck(Id::chkUseFilter, false);
  using Answer = CloneCounter::Answer;
  const struct {
    bool clonable;
    bool denies;
    int delay_ms;
  } kCases[] = {
      {false, false, 0},  // the reference: every form made at the folder's end
      {true, false, 0},  {true, false, 30}, {true, true, 0}, {true, true, 30},
  };
  std::string reference[2];
  Strings reference_log;
  for (const auto& c : kCases) {
    const std::string label = std::to_string(c.clonable) + " " + std::to_string(c.denies) + " " +
                              std::to_string(c.delay_ms);
    Reset();
    dir.MakeFolders("Mirror/N");
    std::atomic<int> live{0};
    std::atomic<int> whole_keys{0};
    const Answer answer{c.denies, std::chrono::milliseconds(c.delay_ms), S(), &whole_keys};
    clsSortedList<std::string> sorted(std::make_unique<CloneCounter>(&live, c.clonable, answer));
    sorted.SortMode(1);
    DirectWriter direct(*this, S(), &sorted);
    PlaylistWriter& writer = direct.writer;
    const PlaylistCounters& counters = direct.counters;
    for (const std::string& name : names) {
      Failure failure;
      ASSERT_TRUE(writer.ListFile(S(), O(), name, &failure)) << failure.description;
    }
    Failure failure;
    ASSERT_TRUE(writer.FinishPlaylist(&failure)) << failure.description;
    EXPECT_EQ(live.load(), 1) << label;  // the list's own collator only
    for (const std::string& name : narrow) {
      ASSERT_TRUE(writer.ListFile(S("N/"), O("N/"), name, &failure)) << failure.description;
    }
    ASSERT_TRUE(writer.FinishPlaylist(&failure)) << failure.description;
    EXPECT_EQ(counters.files_listed, count + 4) << label;
    // Keyed by the names, unless the list denies that they order as the whole entries.
    EXPECT_EQ(whole_keys.load(), c.denies || !vouches ? count + 4 : 0) << label;
    const std::string written[2] = {dir.ReadFile("Mirror/Mirror.m3u"),
                                    dir.ReadFile("Mirror/N/N.m3u")};
    if (!c.clonable) {
      EXPECT_EQ(std::count(written[0].begin(), written[0].end(), '\n'), count);
      reference[0] = written[0];
      reference[1] = written[1];
      reference_log = LogLines();
      continue;
    }
    EXPECT_TRUE(written[0] == reference[0]) << label;
    EXPECT_EQ(written[1], reference[1]) << label;
    EXPECT_EQ(LogLines(), reference_log) << label;
  }
}

// A wide sorted folder given up midway (the error policy, Cancel) ends its threads at once,
// leaves no playlist and no keys behind, and takes its files out of the counters; the next
// folder, wide too, is written with its own entries only.
TEST_F(PlaylistWriterTest, AWideSortedFolderAbandonedMidwayLeavesNothingBehind) {
  dir.MakeFolders("Mirror/A");
  dir.MakeFolders("Mirror/B");
  std::atomic<int> live{0};
  clsSortedList<std::string> sorted(std::make_unique<CloneCounter>(&live, true));
  sorted.SortMode(1);
  SetCheck(Id::chkUseFilter, false);
  DirectWriter direct(*this, S(), &sorted);
  // The run's one question about the order of names, answered on a thread of its own with a
  // copy of the collator: no folder's.
  direct.names_order.Await();
  PlaylistWriter& writer = direct.writer;
  const PlaylistCounters& counters = direct.counters;
  const int count = static_cast<int>(3 * kParallelFormsThreshold + 5);
  Failure failure;
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(writer.ListFile(S("A/"), O("A/"), "a" + std::to_string(i) + ".mp3", &failure));
  }
  EXPECT_GT(live.load(), 1);
  writer.AbandonPlaylist();
  EXPECT_EQ(live.load(), 1);
  EXPECT_FALSE(Exists(O("A/A.m3u")));
  EXPECT_EQ(counters.files_listed, 0);
  EXPECT_EQ(counters.playlists_created, 0);
  EXPECT_EQ(sorted.Count(), 0);

  Strings expected;
  for (int i = 0; i < count; ++i) {
    const std::string name = "b" + std::to_string(i) + ".mp3";
    ASSERT_TRUE(writer.ListFile(S("B/"), O("B/"), name, &failure));
    expected.push_back(S("B/") + name);
  }
  ASSERT_TRUE(writer.FinishPlaylist(&failure)) << failure.description;
  EXPECT_EQ(live.load(), 1);
  std::unique_ptr<Collator> order = MakeCaseBlindCollator();
  std::sort(expected.begin(), expected.end(),
            [&](const std::string& a, const std::string& b) { return order->Compare(a, b) < 0; });
  EXPECT_EQ(PlaylistLines("Mirror/B/B.m3u"), expected);
  EXPECT_EQ(counters.files_listed, count);
}

}  // namespace
}  // namespace velmora
