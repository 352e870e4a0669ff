// Playlists in track order: entries by disc, then track number, from the files' tags in every
// format; ties and the files without a track number in the order the other options give.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "generation/generate_mirror.h"
#include "generation/test_support.h"
#include "testing/audio_files.h"

namespace velmora {
namespace {

using testing::kWalkAlone;
using testing::kWorkAhead;
using testing::Strings;

// An MP3 of 100 frames with these ID3v2.4 text frames.
std::string Mp3(const std::vector<testing::Id3Frame>& frames) {
  return testing::Id3v2Tag(4, frames) + testing::MpegFrames(100);
}

// Counts the files read, with their lengths and without, and passes each read to the real
// reader.
class CountingTagReader : public TagReader {
 public:
  TrackTags Read(const std::string& path) override {
    reads.fetch_add(1);
    return RealTagReader().Read(path);
  }
  TrackTags ReadNumbers(const std::string& path) override {
    numbers.fetch_add(1);
    return RealTagReader().ReadNumbers(path);
  }
  std::atomic<int> reads{0};
  std::atomic<int> numbers{0};
};

class TrackOrderTest : public testing::RunFixture {
 protected:
  TrackOrderTest() {
    SetCheck(Id::chkTrackOrder, true);
    SetText(Id::txtFilter, "MP3;OGG;FLAC;OPUS;M4A;WMA");
    Select(Id::optOutputM3U8);
    // A two-disc album whose files are named by their titles only, its numbers in each format
    // and each way of writing them.
    const std::string album = "Music/Album/";
    dir.WriteFile(album + "Hunter.mp3", Mp3({{"TPOS", "2/2"}, {"TRCK", "1"}}));
    dir.WriteFile(album + "Joga.flac",
                  testing::FlacFile(44100, 441000, {"DISCNUMBER=1", "TRACKNUMBER=03/12"}));
    dir.WriteFile(album + "Alarm Call.ogg",
                  testing::OggVorbisFile(44100, 88200, {"TRACKNUMBER=3"}));  // disc 1, a tie
    dir.WriteFile(album + "Bachelorette.m4a",
                  testing::Mp4File(1000, 3000,
                                   {testing::Mp4NumbersItem("disk", 2, 2),
                                    testing::Mp4NumbersItem("trkn", 2, 12)}));
    dir.WriteFile(album + "Pluto.opus", testing::OpusFile(48000, {"TRACKNUMBER=1"}));
    dir.WriteFile(album + "Unravel.wma",
                  testing::AsfFile(3000, "", "",
                                   {{.name = "WM/PartOfSet", .text = "1"},
                                    {.name = "WM/TrackNumber", .number = 2, .is_number = true}}));
    dir.WriteFile(album + "untagged b.mp3", testing::MpegFrames(100));
    dir.WriteFile(album + "Untagged A.mp3", testing::MpegFrames(100));
    dir.WriteFile(album + "broken.mp3", "not audio at all");
    dir.WriteFile(album + "disc 2 only.mp3", Mp3({{"TPOS", "2"}}));  // no track number
    dir.WriteFile(album + "Track 10.mp3", testing::MpegFrames(100));
    dir.WriteFile(album + "Track 2.mp3", testing::MpegFrames(100));
  }

  bool Exists(const std::string& relative) const {
    return std::filesystem::exists(std::filesystem::u8path(At(relative)));
  }
  Strings Entries(std::initializer_list<const char*> names) const {
    Strings entries;
    for (const char* name : names) entries.push_back(S(std::string("Album/") + name));
    return entries;
  }
};

// The numbered files by (disc, track), ties in the order the other options give; after them
// the files without a track number, in that order too: the order NTFS keeps the names in
// (whatever the listing's), the sorted one (blind to case) or the natural one, with the work
// ahead or without.
TEST_F(TrackOrderTest, DiscThenTrackThenTheOrderTheOtherOptionsGive) {
  // NTFS order and the sorted one agree on these names; the natural order puts 2 before 10.
  const Strings by_name =
      Entries({"Pluto.opus", "Unravel.wma", "Alarm Call.ogg", "Joga.flac", "Hunter.mp3",
               "Bachelorette.m4a", "broken.mp3", "disc 2 only.mp3", "Track 10.mp3", "Track 2.mp3",
               "Untagged A.mp3", "untagged b.mp3"});
  const struct {
    const char* what;
    bool sort;
    bool natural;
    bool reverse;
    Strings expected;
  } kCases[] = {
      {"NTFS order", false, false, false, by_name},
      {"NTFS order, listed in reverse", false, false, true, by_name},
      {"sorted", true, false, true, by_name},
      {"natural order", true, true, true,
       Entries({"Pluto.opus", "Unravel.wma", "Alarm Call.ogg", "Joga.flac", "Hunter.mp3",
                "Bachelorette.m4a", "broken.mp3", "disc 2 only.mp3", "Track 2.mp3", "Track 10.mp3",
                "Untagged A.mp3", "untagged b.mp3"})},
  };
  for (const auto& c : kCases) {
    for (const bool ahead : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (ahead ? ", worked out ahead" : ", by the walk alone"));
      fs.reverse = c.reverse;
      SetCheck(Id::chkSortFilesInM3U, c.sort);
      SetCheck(Id::chkNaturalOrder, c.natural);
      tuning = ahead ? kWorkAhead : kWalkAlone;
      const RunReport report = Run();
      EXPECT_EQ(report.error_count, 0);
      EXPECT_EQ(report.files_listed, 12);
      EXPECT_EQ(PlaylistLines("Mirror/Album/Album.m3u8"), c.expected);
    }
  }
}

// With #EXTINF the information line goes with its entry; each file's tags are read once for
// both, whether read ahead or by the walk.
TEST_F(TrackOrderTest, InformationLinesGoWithTheirEntriesAndEachFileIsReadOnce) {
  CountingTagReader counting;
  tags = &counting;
  SetCheck(Id::chkExtendedM3U, true);
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "read ahead" : "by the walk alone");
    counting.reads = 0;
    counting.numbers = 0;
    tuning = ahead ? kWorkAhead : kWalkAlone;
    ASSERT_EQ(Run().error_count, 0);
    const Strings lines = PlaylistLines("Mirror/Album/Album.m3u8");
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], "#EXTM3U");
    EXPECT_EQ(lines[1], "#EXTINF:1,Pluto");
    EXPECT_EQ(lines[2], S("Album/Pluto.opus"));
    EXPECT_EQ(lines[23], "#EXTINF:3,untagged b");
    EXPECT_EQ(lines[24], S("Album/untagged b.mp3"));
    EXPECT_EQ(counting.reads, 12);
    EXPECT_EQ(counting.numbers, 0);
  }
}

// Without #EXTINF only the numbers are read, which leaves out the search for the length; a
// playlist that #EXTINF, switched on during the run, needs lengths for reads its files again
// with them, whether their numbers were read ahead or not.
TEST_F(TrackOrderTest, TheNumbersAloneUnlessALengthIsNeeded) {
  CountingTagReader counting;
  tags = &counting;
  dir.WriteFile("Music/First/01.mp3", Mp3({{"TRCK", "1"}}));
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "read ahead" : "by the walk alone");
    counting.reads = 0;
    counting.numbers = 0;
    tuning = ahead ? kWorkAhead : kWalkAlone;
    SetCheck(Id::chkExtendedM3U, false);
    headless.on_process_messages = nullptr;
    ASSERT_EQ(Run().error_count, 0);
    EXPECT_EQ(counting.reads, 0);
    EXPECT_EQ(counting.numbers, 13);

    // The walk takes First before Album: #EXTINF from Album on.
    std::filesystem::remove_all(std::filesystem::u8path(Output()));
    headless.on_process_messages = [this] {
      if (Exists("Mirror/First/First.m3u8")) SetCheck(Id::chkExtendedM3U, true);
    };
    ASSERT_EQ(Run().error_count, 0);
    const Strings lines = PlaylistLines("Mirror/Album/Album.m3u8");
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[1], "#EXTINF:1,Pluto");
    EXPECT_EQ(lines[5], "#EXTINF:2,Alarm Call");
    EXPECT_EQ(PlaylistLines("Mirror/First/First.m3u8"), Strings{S("First/01.mp3")});
  }
}

// Without the option nothing is read, and the names' NTFS order stands.
TEST_F(TrackOrderTest, WithoutTheOptionNoTagIsReadAndTheOtherOrderStands) {
  CountingTagReader counting;
  tags = &counting;
  SetCheck(Id::chkTrackOrder, false);
  ASSERT_EQ(Run().error_count, 0);
  EXPECT_EQ(counting.reads, 0);
  EXPECT_EQ(PlaylistLines("Mirror/Album/Album.m3u8"),
            Entries({"Alarm Call.ogg", "Bachelorette.m4a", "broken.mp3", "disc 2 only.mp3",
                     "Hunter.mp3", "Joga.flac", "Pluto.opus", "Track 10.mp3", "Track 2.mp3",
                     "Unravel.wma", "Untagged A.mp3", "untagged b.mp3"}));
}

}  // namespace
}  // namespace velmora
