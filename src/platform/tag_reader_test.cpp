/*
 * Reads small audio files, put together byte by byte in a temporary folder, through the real tag
 * reader and compares texts, numbers and lengths with what was written into them. Tables of cases
 * drive the main tests: each row's bytes are written under the row's own name, then read back by
 * path. The cancel test goes below the file system instead: it feeds ReadTagsOf a stream in memory
 * that sets the cancel flag in the middle of a read. Other tests hold the reader to its answers
 * for paths that are no regular files, for heads with false sizes and for calls from several
 * threads.
 */
#include "platform/tag_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/tag_reader-taglib.h"
#include "testing/audio_files.h"
#include "testing/temp_dir.h"

namespace velmora {
namespace {

using testing::Id3Frame;
using testing::Id3Text;
using testing::TempDir;

// One file and what a read of it must give. Where `read` is false the other fields still count:
// both texts must be empty and the length -1.
struct TagCase {
  const char* label;
  const char* name;  // the file's name: TagLib picks the format by its extension
  std::string bytes;
  bool read;
  const char* artist;
  const char* title;
  // Whole seconds, rounded to the nearest: 61.5 s is expected as 62, 1.303 s as 1.
  int seconds;
};

// "Zoë Ørsted" and "Ça va" hold characters of Latin-1; "東京" does not.
const std::vector<TagCase>& Cases() {
  // Built once, on the first call, and constant from then on, so the reference stays valid and
  // several threads can walk the table at the same time.
  static const std::vector<TagCase> cases = {
      {"ID3v2.4 in UTF-8, 100 frames (2.606 s rounds up)", "a.mp3",
       testing::Id3v2Tag(4, {{"TPE1", "Zoë Ørsted"}, {"TIT2", "東京"}}) + testing::MpegFrames(100),
       true, "Zoë Ørsted", "東京", 3},
      {"ID3v2.3 in UTF-16, 50 frames (1.303 s rounds down)", "b.mp3",
       testing::Id3v2Tag(3,
                         {{"TPE1", "東京", Id3Text::kUtf16}, {"TIT2", "Ça va", Id3Text::kUtf16}}) +
           testing::MpegFrames(50),
       true, "東京", "Ça va", 1},
      {"ID3v2.3 in Latin-1", "c.mp3",
       testing::Id3v2Tag(3, {{"TIT2", "Ça va", Id3Text::kLatin1}}) + testing::MpegFrames(100), true,
       "", "Ça va", 3},
      {"ID3v1 only", "d.mp3", testing::MpegFrames(100) + testing::Id3v1Tag("Ça va", "Zoë"), true,
       "Zoë", "Ça va", 3},
      {"no tags: the length alone", "e.mp3", testing::MpegFrames(100), true, "", "", 3},
      {"a title with a line break comes back as stored", "f.mp3",
       testing::Id3v2Tag(4, {{"TIT2", "One\nTwo"}}) + testing::MpegFrames(100), true, "",
       "One\nTwo", 3},
      {"blanks around tags do not count", "g.mp3",
       testing::Id3v2Tag(4, {{"TPE1", "   "}, {"TIT2", "  Song  "}}) + testing::MpegFrames(100),
       true, "", "Song", 3},
      {"FLAC, 441000 samples at 44.1 kHz", "h.flac",
       testing::FlacFile(44100, 441000, {"ARTIST=Zoë", "TITLE=東京"}), true, "Zoë", "東京", 10},
      {"Ogg Vorbis, 88200 samples at 44.1 kHz", "i.ogg",
       testing::OggVorbisFile(44100, 88200, {"ARTIST=Band", "TITLE=Ça va"}), true, "Band", "Ça va",
       2},
      {"Opus, 48000 * 61.5 samples", "j.opus",
       testing::OpusFile(48000 * 61 + 24000, {"TITLE=Opus song"}), true, "", "Opus song", 62},
      {"an empty file", "k.mp3", "", false, "", "", -1},
      {"not audio", "l.flac", "just some text, not a FLAC stream\n", false, "", "", -1},
      {"an extension no format has: the format is found by the content", "m.xyz",
       testing::Id3v2Tag(4, {{"TIT2", "Song"}}) + testing::MpegFrames(100), true, "", "Song", 3},
  };
  return cases;
}

TEST(TagReaderTest, ReadsTitlesArtistsAndLengths) {
  TempDir dir;
  for (const TagCase& c : Cases()) {
    SCOPED_TRACE(c.label);
    // The names differ from row to row, so no case writes over the file of another.
    dir.WriteFile(c.name, c.bytes);
    const TrackTags tags = RealTagReader().Read(dir / c.name);
    EXPECT_EQ(tags.read(), c.read);
    EXPECT_EQ(tags.artist, c.artist);
    EXPECT_EQ(tags.title, c.title);
    EXPECT_EQ(tags.seconds, c.seconds);
  }
}

// The disc is a plain int because a missing one reads as 1; the track is optional because a
// missing one must stay apart from every number.
struct NumberCase {
  const char* label;
  const char* name;
  std::string bytes;
  int disc;
  std::optional<int> track;
};

// An MP3 file whose ID3v2 tag holds `frames` in the order given, their texts in Latin-1. The ids
// must suit the version: three characters for 2 ("TPA"), four for 3 and 4 ("TPOS").
std::string Mp3With(int version, const std::vector<std::pair<std::string, std::string>>& frames) {
  std::string body;
  for (const auto& [id, text] : frames) {
    body += testing::Id3v2Frame(version, id, testing::Id3TextBody(text, Id3Text::kLatin1));
  }
  // The 16 zero bytes are padding inside the tag: no frame id begins with a NUL, so the frames end
  // there.
  return testing::Id3v2TagAround(version, 0, body + std::string(16, '\0')) +
         testing::MpegFrames(100);
}

// The disc and track numbers of each format: a missing disc number counts as 1, a track
// number that is missing or no number is none.
TEST(TagReaderTest, ReadsDiscAndTrackNumbers) {
  // Shared by the rows whose tag follows the audio (ID3v1, APE) and by the row without tags.
  const std::string mpeg = testing::MpegFrames(100);
  const std::vector<NumberCase> cases = {
      {"ID3v2.4: disc \"2/2\", track \"3\"", "a.mp3", Mp3With(4, {{"TPOS", "2/2"}, {"TRCK", "3"}}),
       2, 3},
      {"ID3v2.3: track \"03/12\", no disc", "b.mp3", Mp3With(3, {{"TRCK", "03/12"}}), 1, 3},
      {"ID3v2.3: blanks around", "c.mp3", Mp3With(3, {{"TPOS", " 2 "}, {"TRCK", " 7 / 9 "}}), 2, 7},
      {"ID3v2.4: blank numbers", "d.mp3", Mp3With(4, {{"TPOS", " "}, {"TRCK", ""}}), 1,
       std::nullopt},
      {"ID3v2.4: no numbers", "e.mp3", Mp3With(4, {{"TPOS", "x"}, {"TRCK", "3a"}}), 1,
       std::nullopt},
      {"ID3v2.4: a total without a number", "f.mp3", Mp3With(4, {{"TPOS", "/2"}, {"TRCK", "/9"}}),
       1, std::nullopt},
      {"ID3v2.2: TPA and TRK", "g.mp3", Mp3With(2, {{"TPA", "2/3"}, {"TRK", "05"}}), 2, 5},
      {"ID3v1.1: the track byte", "h.mp3", mpeg + testing::Id3v1Tag("Song", "", 9), 1, 9},
      {"APE tag", "i.mp3", mpeg + testing::ApeTag({{"Disc", "2/3"}, {"Track", "4"}}), 2, 4},
      {"ID3v2 before APE and ID3v1", "j.mp3",
       Mp3With(4, {{"TRCK", "6"}}) + testing::ApeTag({{"Track", "4"}}) +
           testing::Id3v1Tag("", "", 9),
       1, 6},
      {"FLAC", "k.flac", testing::FlacFile(44100, 441000, {"DISCNUMBER=2", "TRACKNUMBER=03/12"}), 2,
       3},
      {"Ogg Vorbis", "l.ogg",
       testing::OggVorbisFile(44100, 88200, {"DISCNUMBER=1/2", "TRACKNUMBER=2"}), 1, 2},
      {"Opus", "m.opus", testing::OpusFile(48000, {"tracknumber=12"}), 1, 12},
      {"MP4", "n.m4a",
       testing::Mp4File(
           1000, 3000,
           {testing::Mp4NumbersItem("disk", 2, 2), testing::Mp4NumbersItem("trkn", 3, 12)}),
       2, 3},
      {"MP4: numbers 0 are none", "o.m4a",
       testing::Mp4File(
           1000, 3000,
           {testing::Mp4NumbersItem("disk", 0, 2), testing::Mp4NumbersItem("trkn", 0, 12)}),
       1, std::nullopt},
      {"ASF: a text disc, a number track", "p.wma",
       testing::AsfFile(3000, "", "",
                        {{.name = "WM/PartOfSet", .text = "2/2"},
                         {.name = "WM/TrackNumber", .number = 3, .is_number = true}}),
       2, 3},
      {"ASF: a text track", "q.wma",
       testing::AsfFile(3000, "", "", {{.name = "WM/TrackNumber", .text = "03"}}), 1, 3},
      {"no tags", "r.mp3", mpeg, 1, std::nullopt},
  };
  TempDir dir;
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.label);
    dir.WriteFile(c.name, c.bytes);
    const TrackTags tags = RealTagReader().Read(dir / c.name);
    EXPECT_TRUE(tags.read());
    EXPECT_EQ(tags.disc, c.disc);
    EXPECT_EQ(tags.track, c.track);
    // A full read looks for the length, so the flag must be clear here, while ReadNumbers sets it
    // for the same file below.
    EXPECT_FALSE(tags.length_skipped);
    // The numbers alone: the same numbers, the length not looked for (an ASF header has it
    // among the tags).
    const TrackTags numbers = RealTagReader().ReadNumbers(dir / c.name);
    EXPECT_EQ(numbers.disc, c.disc);
    EXPECT_EQ(numbers.track, c.track);
    // For the two .wma rows the length must equal that of the full read; for every other row it
    // stays -1.
    EXPECT_EQ(numbers.seconds, std::string_view(c.name).ends_with(".wma") ? tags.seconds : -1);
    EXPECT_TRUE(numbers.length_skipped);
    // Holds for the .wma rows too, although their `seconds` is filled: a read of the numbers alone
    // does not count as one that looked for the length.
    EXPECT_TRUE(numbers.LacksLength());
  }
}

// The formats that carry their numbers in binary boxes and attributes, with their titles and
// lengths.
TEST(TagReaderTest, ReadsMp4AndAsfFiles) {
  TempDir dir;
  // The length is given in units of the first argument: 44100 * 61 + 22050 units at 44100 a second
  // are 61.5 s, which rounds to 62. The literal "\xA9" "ART" is split because a hex escape takes
  // every hex digit after it and would swallow the A; "\xA9nam" needs no split, as n is no hex
  // digit.
  dir.WriteFile("a.m4a", testing::Mp4File(44100, 44100 * 61 + 22050,
                                          {testing::Mp4TextItem("\xA9nam", "T\xC3\xADtulo"),
                                           testing::Mp4TextItem("\xA9"
                                                                "ART",
                                                                "Zo\xC3\xAB")}));
  // The length is in milliseconds here: 61500 are the same 61.5 s, so both files share one
  // expectation.
  dir.WriteFile("b.wma", testing::AsfFile(61500, "T\xC3\xADtulo", "Zo\xC3\xAB", {}));
  for (const char* name : {"a.m4a", "b.wma"}) {
    SCOPED_TRACE(name);
    const TrackTags tags = RealTagReader().Read(dir / name);
    EXPECT_EQ(tags.title, "T\xC3\xADtulo");
    EXPECT_EQ(tags.artist, "Zo\xC3\xAB");
    EXPECT_EQ(tags.seconds, 62);
  }
}

// Both the folder and the file name hold characters outside ASCII, so each part of the path must
// survive on its way to the system's open call.
TEST(TagReaderTest, ReadsAFileWhosePathIsNotAscii) {
  TempDir dir;
  const std::string name = "Zoë/東京 01.mp3";
  dir.WriteFile(name, testing::Id3v2Tag(4, {{"TIT2", "Song"}}) + testing::MpegFrames(100));
  const TrackTags tags = RealTagReader().Read(dir / name);
  EXPECT_TRUE(tags.read());
  EXPECT_EQ(tags.title, "Song");
}

// The extension is given without its dot, and its case does not matter.
TEST(TagReaderTest, KnowsTheExtensionsOfTheFormatsItReads) {
  for (const char* known : {"MP3", "ogg", "Flac", "opus", "m4a", "WMA", "wav", "ape", "wv"}) {
    EXPECT_TRUE(IsTagReaderExtension(known)) << known;
  }
  // Only a whole match counts: a trailing blank, a mere beginning ("fl") and a longer word
  // ("FLACX") are all refused.
  for (const char* other : {"", "jpg", "txt", "m3u", "mp3 ", "fl", "FLACX"}) {
    EXPECT_FALSE(IsTagReaderExtension(other)) << other;
  }
}

TEST(TagReaderTest, AMissingFileOrAFolderIsNotRead) {
  TempDir dir;
  // The folder carries a music file's extension, so the name alone must not make it count as
  // readable.
  dir.MakeFolders("folder.mp3");
  for (const std::string& path : {dir / "missing.mp3", dir / "folder.mp3"}) {
    SCOPED_TRACE(path);
    const TrackTags tags = RealTagReader().Read(path);
    EXPECT_FALSE(tags.read());
    EXPECT_EQ(tags.seconds, -1);
  }
}

// Heads that claim far more than the file holds, or that lead the parser in circles: each is
// answered quickly, with whatever could be read and never a crash.
TEST(TagReaderTest, CraftedHeadsEndQuickly) {
  // An MP4 atom: a big-endian size, the type, the body. A `size` other than 0 is written as the
  // claimed size, whatever the body holds; 0 stands for the true size, so this helper never writes
  // a size of 0.
  const auto atom = [](const std::string& type, const std::string& body, uint32_t size = 0) {
    const uint32_t n = size != 0 ? size : static_cast<uint32_t>(8 + body.size());
    std::string out;
    // Highest byte first: a size of 0x0102 comes out as 00 00 01 02.
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<char>((n >> shift) & 0xFF));
    return out + type + body;
  };
  // Built from the inside out: each round wraps all atoms so far in one more, with a true size.
  // The last round (i = 19999, odd) adds a "moov", so that is the outermost of 20,001 atoms.
  std::string nested = atom("ilst", "");
  for (int i = 0; i < 20000; ++i) nested = atom(i % 2 == 0 ? "udta" : "moov", nested);
  // The literals with a NUL inside are given their length, as the string would otherwise end at
  // the first NUL. In "tag256m.mp3" the size has seven bits a byte: four times 0x7F is 2^28 - 1
  // bytes, in a file of a few frames. In "block.flac" a comment block claims 0xFFFFFF bytes and
  // five follow.
  const std::vector<std::pair<std::string, std::string>> heads = {
      {"frame2g.mp3", testing::Id3v2Tag(3, {{"TIT2", "x"}}, 0x7FFFFFFF) + testing::MpegFrames(4)},
      {"tag256m.mp3", std::string("ID3\x04\x00\x00\x7F\x7F\x7F\x7F", 10) + testing::MpegFrames(4)},
      {"loop.m4a", atom("ftyp", "M4A ") + atom("moov", atom("moov", "", 0)) + atom("moov", "", 8)},
      {"deep.m4a", atom("ftyp", "M4A ") + nested},
      {"huge.m4a", atom("ftyp", "M4A ") + atom("moov", "", 0xFFFFFFFF)},
      {"block.flac", std::string("fLaC\x84\xFF\xFF\xFF", 8) + "short"},
      {"pages.ogg", std::string("OggS\x00\x02", 6) + std::string(40, '\xFF')},
      {"header.wma",
       std::string("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16) +
           std::string(8, '\xFF') + std::string(6, '\x7F')},
  };
  TempDir dir;
  for (const auto& [name, bytes] : heads) {
    SCOPED_TRACE(name);
    dir.WriteFile(name, bytes);
    const auto start = std::chrono::steady_clock::now();
    const TrackTags tags = RealTagReader().Read(dir / name);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // How much is read from such a head is left open: the only title among them is the "x" of
    // "frame2g.mp3", which may come back or not.
    EXPECT_LE(tags.title.size(), 1u);
  }
}

TEST(TagReaderTest, TakesCallsFromSeveralThreads) {
  TempDir dir;
  // All files are written before the first thread starts; the threads only read them.
  for (const TagCase& c : Cases()) dir.WriteFile(c.name, c.bytes);
  std::vector<std::thread> threads;
  // One counter for each thread: a thread writes only its own element, so no lock is needed, and
  // the counts are judged after the joins.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        for (const TagCase& c : Cases()) {
          const TrackTags tags = RealTagReader().Read(dir / c.name);
          if (tags.title != c.title || tags.seconds != c.seconds) ++wrong[t];
        }
      }
    });
  }
  // The joins must come before `wrong` is read, and before the vector is destroyed: destroying a
  // thread that is still joinable ends the program.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

#ifndef _WIN32
// A FIFO or a device under a music file's name is not read: opening a FIFO for reading would
// wait for a writer that never comes.
TEST(TagReaderTest, AFifoOrADeviceIsNotRead) {
  TempDir dir;
  const std::string fifo = dir / "pipe.mp3";
  // An assertion that ends the test, because without the FIFO the loop would only try a missing
  // file.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // /dev/zero opens at once but has no end, so a reader that took it for a file would find bytes
  // for as long as it asked.
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    const TrackTags tags = RealTagReader().Read(path);
    EXPECT_FALSE(tags.read());
    EXPECT_EQ(tags.seconds, -1);
  }
}
#endif

// A stream over bytes in memory that counts its reads and sets the cancel flag at one of them,
// as another thread would while the tag library reads.
class CancelledMemoryStream : public ReadOnlyStream {
 public:
  // `cancel_at` counts from 1, so 0 never cancels. The base class is initialised first and takes
  // the size before `bytes` is moved from. The flag is shared, not owned, and must outlive the
  // stream.
  CancelledMemoryStream(std::string bytes, int cancel_at, std::atomic<bool>* cancel)
      : ReadOnlyStream(static_cast<long>(bytes.size()), cancel),
        bytes_(std::move(bytes)),
        cancel_at_(cancel_at),
        cancel_(cancel) {}
  // The extension makes the tag library take the bytes for an MP3 file.
  TagLib::FileName name() const override { return "memory.mp3"; }
  // Counts every call of ReadAt, also one that finds no bytes.
  int reads = 0;

 private:
  // Returns how many bytes it copied, fewer at the end: of 10 bytes, a read of 4 at offset 8 gives
  // 2, and one at offset 12 gives 0.
  long ReadAt(long offset, char* buffer, long size) override {
    // The read that sets the flag still delivers its bytes, so the stop can only show in the reads
    // that do not follow.
    if (++reads == cancel_at_) cancel_->store(true);
    const long n = std::min<long>(size, static_cast<long>(bytes_.size()) - offset);
    // Must come before the copy: past the end `n` is negative and would turn into a huge size, and
    // string::copy throws for an offset beyond the string.
    if (n <= 0) return 0;
    bytes_.copy(buffer, static_cast<std::size_t>(n), static_cast<std::size_t>(offset));
    return n;
  }

  const std::string bytes_;
  const int cancel_at_;
  std::atomic<bool>* const cancel_;
};

// A cancel stops the read before its next block: nothing more is read, nothing is kept.
TEST(TagReaderTest, ACancelStopsTheReadBeforeItsNextBlock) {
  const std::string mp3 = testing::Id3v2Tag(4, {{"TIT2", "Song"}}) + testing::MpegFrames(100) +
                          testing::Id3v1Tag("Song", "Band");
  std::atomic<bool> cancel{false};
  // The control: with 0 the flag stays clear. It shows that the bytes do give a title and take
  // more than three reads, so that a cancel at read 1, 2 or 3 falls inside the work.
  CancelledMemoryStream uncancelled(mp3, 0, &cancel);
  ASSERT_EQ(ReadTagsOf(uncancelled).title, "Song");
  ASSERT_GT(uncancelled.reads, 3);
  for (const int at : {1, 2, 3}) {
    SCOPED_TRACE(at);
    // The stream of the round before left the flag set; without the reset this one would be
    // cancelled before its first read.
    cancel = false;
    CancelledMemoryStream stream(mp3, at, &cancel);
    const TrackTags tags = ReadTagsOf(stream);
    EXPECT_EQ(tags.end, TagReadEnd::kCancelled);
    EXPECT_EQ(tags.title, "");
    EXPECT_EQ(tags.seconds, -1);
    // Equal, not merely at most: the read must get as far as the cancel and then ask for nothing
    // more.
    EXPECT_EQ(stream.reads, at) << "no block read after the cancel";
  }
}

TEST(TagReaderTest, ACancellableReaderReadsUntilItsFlagIsSet) {
  TempDir dir;
  dir.WriteFile("a.mp3", testing::Id3v2Tag(4, {{"TIT2", "Song"}}) + testing::MpegFrames(100));
  std::atomic<bool> cancel{false};
  // The reader follows the flag itself rather than its value at this point: the same reader is
  // used before and after the flag changes. The flag is declared first, so it outlives the reader.
  const std::unique_ptr<TagReader> reader = CancellableTagReader(cancel);
  EXPECT_EQ(reader->Read(dir / "a.mp3").title, "Song");
  cancel = true;
  const TrackTags tags = reader->Read(dir / "a.mp3");
  EXPECT_EQ(tags.end, TagReadEnd::kCancelled);
  EXPECT_EQ(tags.title, "");
  EXPECT_EQ(RealTagReader().Read(dir / "a.mp3").title, "Song") << "another reader reads on";
}

}  // namespace
}  // namespace velmora
