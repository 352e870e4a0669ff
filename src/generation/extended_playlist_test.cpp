// Extended playlists: the #EXTM3U header and an #EXTINF line with the length and the title
// from the file's tags before every entry, under the options that shape the entries.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "generation/generate_mirror.h"
#include "generation/test_support.h"
#include "testing/audio_files.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::Id3Frame;

// An MP3 of 100 frames (2.606 s, so 3) with these ID3v2.4 tags.
std::string Mp3(const std::string& artist, const std::string& title) {
  std::vector<Id3Frame> frames;
  if (!artist.empty()) frames.push_back({"TPE1", artist});
  if (!title.empty()) frames.push_back({"TIT2", title});
  return testing::Id3v2Tag(4, frames) + testing::MpegFrames(100);
}

class ExtendedPlaylistTest : public testing::RunFixture {
 protected:
  ExtendedPlaylistTest() {
    SetCheck(Id::chkExtendedM3U, true);
    SetText(Id::txtFilter, "MP3;OGG;FLAC;OPUS");
  }
  fs::file_time_type WriteTime(const std::string& relative) const {
    return fs::last_write_time(fs::u8path(At(relative)));
  }
};

TEST_F(ExtendedPlaylistTest, TheHeaderThenAnInfoLineBeforeEachEntry) {
  const std::string album = "Music/Album/";
  dir.WriteFile(album + "01 J\xC3\xB3ga.mp3", Mp3("Bj\xC3\xB6rk", "J\xC3\xB3ga"));
  dir.WriteFile(album + "02.ogg", testing::OggVorbisFile(44100, 88200, {"TITLE=Hunter"}));
  dir.WriteFile(album + "03 Untitled.mp3", testing::MpegFrames(100));
  dir.WriteFile(album + "04 broken.mp3", "not audio at all");
  dir.WriteFile(album + "05.flac",
                testing::FlacFile(44100, 441000, {"ARTIST=Two\r\nLines", "TITLE=Bad\nTag"}));
  dir.WriteFile(album + "cover.jpg", "not wanted");
  Select(Id::optLogLevel_Debug);
  Select(Id::optOutputM3U8);  // the texts as they are, on every system

  const RunReport report = Run();

  EXPECT_EQ(report.error_count, 0);
  EXPECT_EQ(report.files_listed, 5) << "only entries count";
  const testing::Strings expected = {
      "#EXTM3U",
      "#EXTINF:3,Bj\xC3\xB6rk - J\xC3\xB3ga",
      S("Album/01 J\xC3\xB3ga.mp3"),
      "#EXTINF:2,Hunter",
      S("Album/02.ogg"),
      "#EXTINF:3,03 Untitled",
      S("Album/03 Untitled.mp3"),
      "#EXTINF:-1,04 broken",
      S("Album/04 broken.mp3"),
      "#EXTINF:10,Two  Lines - Bad Tag",
      S("Album/05.flac"),
  };
  EXPECT_EQ(PlaylistLines("Mirror/Album/Album.m3u8"), expected);
  testing::Strings unread;
  for (const std::string& line : LogLines()) {
    if (line.starts_with("DBG: No title or length")) unread.push_back(line);
  }
  EXPECT_EQ(unread,
            testing::Strings{"DBG: No title or length read from " + S("Album/04 broken.mp3")});
}

TEST_F(ExtendedPlaylistTest, SortedShiftedAndOneFolderHigherAsTheEntries) {
  // "B" comes before "a" byte by byte, after it without regard to case.
  dir.WriteFile("Music/Album/B.mp3", Mp3("", "Bee"));
  dir.WriteFile("Music/Album/a.mp3", Mp3("Ant", "Ay"));
  dir.WriteFile("Music/Album/c.mp3", Mp3("", ""));
  SetCheck(Id::chkSortFilesInM3U, true);
  SetCheck(Id::chkShiftLocation, true);
  SetText(Id::txtLocationShift, "NAS");
  SetCheck(Id::chkCreateM3UFileOneLevelHigher, true);

  ASSERT_EQ(Run().error_count, 0);

  const std::string album = Native("NAS/Album/");
  EXPECT_EQ(PlaylistLines("Mirror/Album.m3u"),
            (testing::Strings{"#EXTM3U", "#EXTINF:3,Ant - Ay", album + "a.mp3", "#EXTINF:3,Bee",
                              album + "B.mp3", "#EXTINF:3,c", album + "c.mp3"}));
}

// With relative entries a playlist beside its files names them alone; a name that begins
// with "#" would then read as a comment line, and is written as a path from "." instead.
TEST_F(ExtendedPlaylistTest, ARelativeEntryNeverBeginsLikeAnInfoLine) {
  dir.WriteFile("Music/Album/#1 Hit.mp3", Mp3("", "Hit"));
  dir.WriteFile("Music/Album/2.mp3", Mp3("", "Two"));
  SetText(Id::txtOutPutFolder, Source());
  SetCheck(Id::chkRelativeEntries, true);
  const testing::Strings expected = {"#EXTM3U", "#EXTINF:3,Hit", Native("./#1 Hit.mp3"),
                                     "#EXTINF:3,Two", "2.mp3"};

  // Sorted or not: only the entry that needs it is written from ".".
  for (const bool sorted : {false, true}) {
    SetCheck(Id::chkSortFilesInM3U, sorted);
    ASSERT_EQ(Run().error_count, 0);
    EXPECT_EQ(PlaylistLines("Music/Album/Album.m3u"), expected) << sorted;
  }
}

// Titles are written in the playlist's encoding, as the entries are: UTF-8 in .m3u8; in .m3u
// the system's code page (Windows: cp1252, where "東京" has no characters; POSIX: the bytes
// as they are).
TEST_F(ExtendedPlaylistTest, TitlesInThePlaylistsEncoding) {
  dir.WriteFile("Music/Album/01.mp3", Mp3("Zo\xC3\xAB", "\xE6\x9D\xB1\xE4\xBA\xAC"));
  ASSERT_EQ(Run().error_count, 0);
#ifdef _WIN32
  const std::string in_code_page = "#EXTINF:3,Zo\xEB - ??";
#else
  const std::string in_code_page = "#EXTINF:3,Zo\xC3\xAB - \xE6\x9D\xB1\xE4\xBA\xAC";
#endif
  EXPECT_EQ(PlaylistLines("Mirror/Album/Album.m3u")[1], in_code_page);

  Select(Id::optOutputM3U8);
  ASSERT_EQ(Run().error_count, 0);
  EXPECT_EQ(PlaylistLines("Mirror/Album/Album.m3u8")[1],
            "#EXTINF:3,Zo\xC3\xAB - \xE6\x9D\xB1\xE4\xBA\xAC");
}

TEST_F(ExtendedPlaylistTest, KeepUnchangedLeavesAPlaylistWhoseTagsDidNotChange) {
  dir.WriteFile("Music/Same/01.mp3", Mp3("A", "One"));
  dir.WriteFile("Music/Retagged/01.mp3", Mp3("A", "One"));
  SetCheck(Id::chkKeepUnchanged, true);
  ASSERT_EQ(Run().error_count, 0);
  for (const char* playlist : {"Mirror/Same/Same.m3u", "Mirror/Retagged/Retagged.m3u"}) {
    fs::last_write_time(fs::u8path(At(playlist)), WriteTime(playlist) - std::chrono::hours(24));
  }
  const auto aged = WriteTime("Mirror/Same/Same.m3u");
  dir.WriteFile("Music/Retagged/01.mp3", Mp3("A", "Uno"));

  ASSERT_EQ(Run().error_count, 0);

  EXPECT_EQ(WriteTime("Mirror/Same/Same.m3u"), aged);
  EXPECT_GT(WriteTime("Mirror/Retagged/Retagged.m3u"), aged);
  EXPECT_EQ(PlaylistLines("Mirror/Retagged/Retagged.m3u")[1], "#EXTINF:3,A - Uno");
}

// Reads through the real reader and counts, per file, the reads and the threads they came
// from.
class CountingTagReader : public TagReader {
 public:
  TrackTags Read(const std::string& path) override {
    {
      std::lock_guard lock(mutex);
      ++reads[path];
      if (std::this_thread::get_id() != walk) ++off_walk;
    }
    return RealTagReader().Read(path);
  }
  std::mutex mutex;
  std::map<std::string, int> reads;
  int off_walk = 0;
  const std::thread::id walk = std::this_thread::get_id();
};

// The tags are read with the listings ahead of the walk, each file's once, and the playlists
// are those of a run that reads each one when the walk gets there.
TEST_F(ExtendedPlaylistTest, TagsAreReadAheadOnceEachWithTheSameResult) {
  std::set<std::string> files;
  for (int album = 0; album < 24; ++album) {
    for (int track = 1; track <= 3; ++track) {
      std::string name = "Music/A";
      name.append(std::to_string(album)).append("/0").append(std::to_string(track));
      dir.WriteFile(name + ".mp3", Mp3("Artist", "Track " + std::to_string(track)));
      dir.WriteFile(name + ".txt", "not wanted");
      files.insert(At(name + ".mp3"));
    }
  }
  const auto playlists = [&] {
    std::map<std::string, std::string> all;
    for (int album = 0; album < 24; ++album) {
      std::string a = "A";
      a += std::to_string(album);
      all[a] = dir.ReadFile(std::string("Mirror/").append(a).append("/").append(a).append(".m3u"));
    }
    return all;
  };
  struct Round {
    int threads = 0;
    std::map<std::string, std::string> playlists;
    CountingTagReader reader;
  };
  Round ahead;
  ahead.threads = 4;
  Round when_reached;
  when_reached.threads = 0;
  for (Round* round : {&ahead, &when_reached}) {
    tuning.read_ahead_threads = round->threads;
    tags = &round->reader;
    ASSERT_EQ(Run().error_count, 0);
    round->playlists = playlists();
    std::set<std::string> read;
    for (const auto& [path, count] : round->reader.reads) {
      EXPECT_EQ(count, 1) << path << " with " << round->threads << " threads";
      read.insert(path);
    }
    EXPECT_EQ(read, files) << "only the wanted files";
  }
  EXPECT_EQ(ahead.playlists, when_reached.playlists);
  EXPECT_GT(ahead.reader.off_walk, 0) << "read on the read-ahead workers";
  EXPECT_EQ(when_reached.reader.off_walk, 0);
  EXPECT_EQ(ahead.playlists["A3"].substr(0, 9), "#EXTM3U\r\n");
}

// A file whose tags would take too long or too much memory to read, here a file of zeros that
// the tag library would search to its end for an audio frame, gets the line of a file without
// tags, and the log says so once.
TEST_F(ExtendedPlaylistTest, AFileWhoseTagsAreGivenUpGetsTheLineOfAnUntaggedFile) {
  dir.WriteFile("Music/Album/01.mp3", Mp3("A", "One"));
  dir.WriteFile("Music/Album/02 zeros.mp3");
  fs::resize_file(fs::u8path(At("Music/Album/02 zeros.mp3")), 512 << 20);
  Select(Id::optLogLevel_Msg);

  ASSERT_EQ(Run().error_count, 0);

  EXPECT_EQ(PlaylistLines("Mirror/Album/Album.m3u"),
            (testing::Strings{"#EXTM3U", "#EXTINF:3,A - One", S("Album/01.mp3"),
                              "#EXTINF:-1,02 zeros", S("Album/02 zeros.mp3")}));
  testing::Strings given_up;
  for (const std::string& line : LogLines()) {
    if (line.find("Tags not read") != std::string::npos) given_up.push_back(line);
  }
  EXPECT_EQ(given_up, testing::Strings{"MSG: Tags not read, reading them would take too long or "
                                       "too much memory: " +
                                       S("Album/02 zeros.mp3")});
}

// Each file given up is said once, at its entry, in the walk's order, and the playlists are
// the same, whatever is read and written ahead of the walk.
TEST_F(ExtendedPlaylistTest, AFileGivenUpIsSaidOnceInWalkOrderWhateverIsDoneAhead) {
  std::vector<std::string> comments(TagReadBounds::kListEntries, "A=");
  comments.push_back("TITLE=Too many");
  for (const char* album : {"A1", "A2", "A3", "A2/Disc 2"}) {
    dir.WriteFile(std::string("Music/") + album + "/01.mp3", Mp3("A", "One"));
  }
  for (const char* zeros :
       {"A1/02 zeros.mp3", "A3/02 zeros.mp3", "A3/03 zeros.mp3", "A2/Disc 2/zeros.mp3"}) {
    dir.WriteFile(std::string("Music/") + zeros);
    fs::resize_file(fs::u8path(At(std::string("Music/") + zeros)), 1 << 20);
  }
  dir.WriteFile("Music/A2/02 comments.flac", testing::FlacFile(44100, 441000, comments));
  // The walk takes sub-folders in the reverse of their listing's order.
  testing::Strings expected;
  for (const char* file : {"A3/02 zeros.mp3", "A3/03 zeros.mp3", "A2/02 comments.flac",
                           "A2/Disc 2/zeros.mp3", "A1/02 zeros.mp3"}) {
    expected.push_back("MSG: Tags not read, reading them would take too long or too much memory: " +
                       S(file));
  }
  const auto playlists = [&] {
    testing::Strings all;
    for (const char* playlist : {"A1/A1.m3u", "A2/A2.m3u", "A3/A3.m3u", "A2/Disc 2/Disc 2.m3u"}) {
      all.push_back(dir.ReadFile(std::string("Mirror/") + playlist));
    }
    return all;
  };
  Select(Id::optLogLevel_Msg);
  const RunTuning kTunings[] = {{.read_ahead_threads = 0, .writer_threads = 0},
                                {.read_ahead_threads = 0, .writer_threads = 1},
                                {.read_ahead_threads = 8, .writer_threads = 4},
                                {.read_ahead_threads = 0, .writer_threads = 16},
                                {.read_ahead_threads = 8, .writer_threads = 64}};
  for (const bool sorted : {false, true}) {
    SetCheck(Id::chkSortFilesInM3U, sorted);
    std::optional<testing::Strings> first;
    for (const RunTuning& t : kTunings) {
      SCOPED_TRACE(::testing::Message()
                   << "sorted " << sorted << ", read-ahead " << t.read_ahead_threads << ", writers "
                   << t.writer_threads);
      tuning = t;
      const std::size_t before = LogLines().size();
      ASSERT_EQ(Run().error_count, 0);
      const std::vector<std::string> lines = LogLines();
      testing::Strings given_up;
      for (std::size_t i = before; i < lines.size(); ++i) {
        if (lines[i].find("Tags not read") != std::string::npos) given_up.push_back(lines[i]);
      }
      EXPECT_EQ(given_up, expected);
      EXPECT_EQ(
          PlaylistLines("Mirror/A3/A3.m3u"),
          (testing::Strings{"#EXTM3U", "#EXTINF:3,A - One", S("A3/01.mp3"), "#EXTINF:-1,02 zeros",
                            S("A3/02 zeros.mp3"), "#EXTINF:-1,03 zeros", S("A3/03 zeros.mp3")}));
      if (!first) first = playlists();
      EXPECT_EQ(playlists(), *first);
    }
  }
}

// Reads through the real reader, except that the read of a file whose name holds "stopped"
// ends as a read that a cancel stopped (a signal stops them so, on whichever thread they run).
class StoppingTagReader : public TagReader {
 public:
  TrackTags Read(const std::string& path) override {
    if (path.find("stopped") == std::string::npos) return RealTagReader().Read(path);
    stopped = true;
    return TrackTags{.end = TagReadEnd::kCancelled};
  }
  std::atomic<bool> stopped{false};
};

// A tag read that a cancel stopped ends the run in its folder, whose playlist would lack those
// tags: the run is cancelled there, the folder's playlist is not written (nor left written
// ahead) and no other folder is begun. The window sees the cancel where it processes its
// messages, as velmora-cli sees a signal.
TEST_F(ExtendedPlaylistTest, ATagReadStoppedByACancelEndsTheRunInItsFolder) {
  // The walk takes B before A.
  dir.WriteFile("Music/A/01.mp3", Mp3("", "One"));
  for (const char* name : {"01.mp3", "02 stopped.mp3", "03.mp3"}) {
    dir.WriteFile(std::string("Music/B/") + name, Mp3("", name));
  }
  StoppingTagReader reader;
  tags = &reader;
  headless.on_process_messages = [&] {
    if (reader.stopped) window.SetCancelRequested(true);
  };
  const RunTuning kTunings[] = {{.read_ahead_threads = 0, .writer_threads = 0},
                                {.read_ahead_threads = 4, .writer_threads = 4},
                                {.read_ahead_threads = 8, .writer_threads = 64}};
  for (const RunTuning& t : kTunings) {
    for (const bool sorted : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << "sorted " << sorted << ", read-ahead " << t.read_ahead_threads << ", writers "
                   << t.writer_threads);
      tuning = t;
      SetCheck(Id::chkSortFilesInM3U, sorted);
      reader.stopped = false;
      const RunReport report = Run();
      EXPECT_EQ(report.outcome, RunOutcome::kCancelled);
      EXPECT_EQ(Statuses().back(), "Generation aborted by user after 0.");
      EXPECT_EQ(BoxTexts().back(), "User interrupted by pressing Cancel!");
      EXPECT_EQ(Names("Mirror/B"), testing::Strings{}) << "no playlist, no temporary";
      EXPECT_FALSE(dir.Exists("Mirror/A/A.m3u"));
    }
  }
}

TEST_F(ExtendedPlaylistTest, WithoutTheOptionNoTagIsRead) {
  dir.WriteFile("Music/Album/01.mp3", Mp3("A", "One"));
  SetCheck(Id::chkExtendedM3U, false);
  CountingTagReader reader;
  tags = &reader;
  ASSERT_EQ(Run().error_count, 0);
  EXPECT_TRUE(reader.reads.empty());
  EXPECT_EQ(PlaylistLines("Mirror/Album/Album.m3u"), testing::Strings{S("Album/01.mp3")});
}

}  // namespace
}  // namespace velmora
