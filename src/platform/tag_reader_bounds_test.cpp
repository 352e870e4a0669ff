// The bounds of one file's tag read, through the real reader over files built byte by byte:
// files that would take the tag library minutes or GB are given up quickly and in little
// memory; ID3v2 and APE tags are read through their sieve as the tag library reads them.

#include "platform/tag_reader_bounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#ifdef __linux__
#include <malloc.h>

#include <fstream>
#endif

#include "platform/tag_reader.h"
#include "testing/audio_files.h"
#include "testing/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::Id3Text;
using testing::Id3TextBody;
using testing::Id3v2Frame;
using testing::Id3v2TagAround;
using testing::TempDir;
using Bounds = TagReadBounds;

constexpr auto kQuickly = std::chrono::seconds(5);

std::string Repeated(const std::string& part, std::size_t times) {
  std::string out;
  out.reserve(part.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += part;
  return out;
}

// An ID3v2.4 tag of `frames` (as written) and 16 bytes of padding, before 100 MPEG frames.
std::string Mp3Of(const std::string& frames, int version = 4, uint8_t flags = 0) {
  return Id3v2TagAround(version, flags, frames + std::string(16, '\0')) + testing::MpegFrames(100);
}

std::string TextFrame(const std::string& id, const std::string& text, int version = 4) {
  return Id3v2Frame(version, id, Id3TextBody(text));
}

// `data` unsynchronised as ID3v2 writes it: a 0x00 after every 0xFF.
std::string Unsynchronised(const std::string& data) {
  std::string out;
  for (const char c : data) {
    out.push_back(c);
    if (c == '\xFF') out.push_back('\0');
  }
  return out;
}

struct Timed {
  TrackTags tags;
  std::chrono::steady_clock::duration took;
};

Timed ReadTimed(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  TrackTags tags = RealTagReader().Read(path);
  return {std::move(tags), std::chrono::steady_clock::now() - start};
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
#define VELMORA_MEASURES_MEMORY 1
long StatusKib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// The most memory in KiB that `work` took above what the process held before it: the system's
// high-water mark, reset first. None where the system does not reset it.
std::optional<long> PeakKibOf(const std::function<void()>& work) {
  ::malloc_trim(0);  // memory freed before is given back, so that the work takes new memory
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = StatusKib("VmRSS");
  if (StatusKib("VmHWM") > before + 1024) return std::nullopt;
  work();
  return StatusKib("VmHWM") - before;
}
#endif

// A file of zeros holds no frame: the tag library would search all of it, twice, block by
// block (a 512 MB file took 35 s). The search past the tags ends at its bound. Under a name
// that tells no format, no format's quick look at its head finds one.
TEST(TagReadBoundsTest, AFileOfZerosIsGivenUpQuickly) {
  struct Case {
    const char* name;
    std::uintmax_t size;
    TagReadEnd end;
  };
  std::vector<Case> cases = {{"zeros.mp3", 512ull << 20, TagReadEnd::kGaveUp},
                             {"zeros.xyz", 512ull << 20, TagReadEnd::kNothing}};
#ifndef _WIN32
  // More than a 32-bit long holds: Windows reads no such file.
  cases.push_back({"huge.mp3", 100ull << 30, TagReadEnd::kGaveUp});
#endif
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.WriteFile(c.name);
    fs::resize_file(fs::u8path(dir / c.name), c.size);  // sparse where the system can
    const Timed read = ReadTimed(dir / c.name);
    EXPECT_EQ(read.tags.end, c.end);
    EXPECT_EQ(read.tags.seconds, -1);
    EXPECT_LT(read.took, kQuickly);
  }
}

// An ID3v2 tag of 1.6 million tiny frames (22 MB) took the tag library 1.1 GB; one of a
// hundred thousand is read through the sieve, which hands the tag library its title alone.
TEST(TagReadBoundsTest, ATagOfMillionsOfTinyFramesIsGivenUpInLittleMemory) {
  TempDir dir;
  const std::string tiny = TextFrame("TXXX", "");
  dir.WriteFile("millions.mp3", Mp3Of(TextFrame("TIT2", "Song") + Repeated(tiny, 1600000)));
  dir.WriteFile("many.mp3", Mp3Of(Repeated(tiny, 100000) + TextFrame("TIT2", "Song")));
  const Timed millions = ReadTimed(dir / "millions.mp3");
  EXPECT_EQ(millions.tags.end, TagReadEnd::kGaveUp);
  EXPECT_EQ(millions.tags.title, "");
  EXPECT_LT(millions.took, kQuickly);
  const Timed many = ReadTimed(dir / "many.mp3");
  EXPECT_EQ(many.tags.title, "Song");
  EXPECT_EQ(many.tags.seconds, 3);
#ifdef VELMORA_MEASURES_MEMORY
  for (const char* name : {"millions.mp3", "many.mp3"}) {
    SCOPED_TRACE(name);
    EXPECT_LT(PeakKibOf([&] { (void)RealTagReader().Read(dir / name); }).value_or(0), 32 * 1024);
  }
#endif
}

// Pictures of several MB read, in every format; the sieve passes over an ID3v2 picture without
// reading it, whatever its size, while a picture block that the tag library reads whole counts
// against the tags' bytes.
TEST(TagReadBoundsTest, CoverArtOfSeveralMegabytesStillReads) {
  const auto apic = [](std::size_t bytes) {
    return Id3v2Frame(4, "APIC", std::string("\0image/jpeg\0\x03\0", 14) + std::string(bytes, 'Z'));
  };
  const auto covr = [](const std::string& picture) {
    return testing::Mp4File(1000, 3000,
                            {testing::Mp4Box("covr", testing::Mp4Data(13, picture)),
                             testing::Mp4TextItem("\xA9nam", "Song")});
  };
  const std::string cover(5 << 20, 'Z');
  struct Case {
    const char* name;
    std::string bytes;
    bool read;
  };
  const std::vector<Case> cases = {
      {"apic.mp3", Mp3Of(apic(5 << 20) + TextFrame("TIT2", "Song")), true},
      {"apic-20m.mp3", Mp3Of(apic(20 << 20) + TextFrame("TIT2", "Song")), true},
      {"picture.flac", testing::FlacFile(44100, 441000, {"TITLE=Song"}, 5 << 20), true},
      {"covr.m4a", covr(cover), true},
      {"covr-17m.m4a", covr(std::string(17 << 20, 'Z')), false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.WriteFile(c.name, c.bytes);
    const Timed read = ReadTimed(dir / c.name);
    EXPECT_EQ(read.tags.end, c.read ? TagReadEnd::kRead : TagReadEnd::kGaveUp);
    EXPECT_EQ(read.tags.title, c.read ? "Song" : "");
    EXPECT_LT(read.took, kQuickly);
  }
}

// A list of more entries than the bound is given up before the tag library parses it; one of
// as many as the bound is read.
TEST(TagReadBoundsTest, ListsLongerThanTheBoundAreGivenUp) {
  const auto comments = [](std::size_t count) {
    std::vector<std::string> all(count, "A=");
    all.push_back("TITLE=Song");
    return all;
  };
  const std::size_t most = Bounds::kListEntries;
  const auto values = [](std::size_t count) {
    return testing::Mp4Box(
        "\xA9"
        "cmt",
        Repeated(testing::Mp4Data(1, "x"), count));
  };
  struct Case {
    const char* name;
    std::string bytes;
    bool read;
  };
  const std::vector<Case> cases = {
      {"most.flac", testing::FlacFile(44100, 441000, comments(most - 1)), true},
      {"more.flac", testing::FlacFile(44100, 441000, comments(most)), false},
      {"most.opus", testing::OpusFile(48000, comments(most - 1)), true},
      {"more.opus", testing::OpusFile(48000, comments(most)), false},
      {"most.m4a",
       testing::Mp4File(1000, 3000, {values(most), testing::Mp4TextItem("\xA9nam", "Song")}), true},
      {"more.m4a",
       testing::Mp4File(1000, 3000, {values(most + 1), testing::Mp4TextItem("\xA9nam", "Song")}),
       false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.WriteFile(c.name, c.bytes);
    const TrackTags tags = RealTagReader().Read(dir / c.name);
    EXPECT_EQ(tags.end, c.read ? TagReadEnd::kRead : TagReadEnd::kGaveUp);
    EXPECT_EQ(tags.title, c.read ? "Song" : "");
  }
}

// An M4A file whose `depth` atoms after its "ftyp" lie each inside the one before (the last an
// empty "ilst"): each reaches to the end of the file, or, with `claimed`, claims that many
// bytes, reaching past the one that holds it.
std::string NestedM4a(std::size_t depth, uint32_t claimed = 0) {
  std::string file = testing::Mp4Box("ftyp", "M4A ");
  file.reserve(file.size() + 8 * depth);
  for (std::size_t i = 0; i < depth; ++i) {
    const uint32_t size = claimed != 0 ? claimed : static_cast<uint32_t>(8 * (depth - i));
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<char>(size >> shift));
    file += i + 1 == depth ? "ilst" : i % 2 == 0 ? "moov" : "udta";
  }
  return file;
}

// The tag library descends into each nested atom by a call of its own: 60,000 of them (480 KB)
// overflowed the stack of the thread that read them. Atoms nested deeper than the bound are
// given up before it descends; a real file, and one nested as deep as the bound, is read.
TEST(TagReadBoundsTest, AtomsNestedDeeperThanTheBoundAreGivenUp) {
  struct Case {
    const char* name;
    std::string bytes;
    TagReadEnd end;
  };
  const std::vector<Case> cases = {
      {"real.m4a", testing::Mp4File(1000, 3000, {testing::Mp4TextItem("\xA9nam", "Song")}),
       TagReadEnd::kRead},
      {"at-bound.m4a", NestedM4a(Bounds::kAtomDepth), TagReadEnd::kNothing},
      {"past-bound.m4a", NestedM4a(Bounds::kAtomDepth + 1), TagReadEnd::kGaveUp},
      {"deep.m4a", NestedM4a(60000), TagReadEnd::kGaveUp},
      {"reaching-past.m4a", NestedM4a(60000, 24), TagReadEnd::kGaveUp},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.WriteFile(c.name, c.bytes);
    const Timed read = ReadTimed(dir / c.name);
    EXPECT_EQ(read.tags.end, c.end);
    EXPECT_EQ(read.tags.title, c.end == TagReadEnd::kRead ? "Song" : "");
    EXPECT_LT(read.took, kQuickly);
  }
}

// A text that the tag library splits at every NUL into a list of its own: an APE comment of a
// million parts is passed over by the sieve, as every item but the title, artist and numbers.
TEST(TagReadBoundsTest, AnApeTagReachesTheTagLibrarySieved) {
  TempDir dir;
  const std::string parts = Repeated(std::string("a\0", 2), 1 << 20);
  const std::vector<std::pair<std::string, std::string>> items = {
      {"Comment", parts}, {"Title", "Song"}, {"title", "Second"},
      {"ARTIST", "Band"}, {"Track", "04"},   {"TRACK", "5"}};
  dir.WriteFile("split.mp3", testing::MpegFrames(100) + testing::ApeTag(items));
  const TrackTags tags = RealTagReader().Read(dir / "split.mp3");
  EXPECT_EQ(tags.title, "Song") << "the first of each";
  EXPECT_EQ(tags.artist, "Band");
  EXPECT_EQ(tags.track, 4);
  EXPECT_EQ(tags.seconds, 3);
#ifdef VELMORA_MEASURES_MEMORY
  EXPECT_LT(PeakKibOf([&] { (void)RealTagReader().Read(dir / "split.mp3"); }).value_or(0),
            32 * 1024);
#endif
}

struct SieveCase {
  const char* label;
  std::string bytes;
  const char* title;
  const char* artist;
};

// ID3v2 tags of every version and form reach the tag library sieved as it reads them whole: the
// frames found where it would find them, the tag's own forms (unsynchronisation, extended
// header, footer) kept.
TEST(TagReadBoundsTest, TheId3v2SieveFindsTheFramesAsTheTagLibraryDoes) {
  // "ÿ" is 0xFF 0x00 in UTF-16: unsynchronisation puts a 0x00 after its 0xFF.
  const std::string y_title =
      "\xC3\xBF"
      "es";
  const std::string utf16_title = Id3v2Frame(3, "TIT2", Id3TextBody(y_title, Id3Text::kUtf16));
  // A 2.4 frame of 383 bytes with its size written plain, as iTunes does: read in seven-bit
  // bytes it would be 255, which does not end at a frame.
  const std::string itunes_size = Id3v2Frame(4, "TXXX", std::string(383, 'x'), 0, true);
  // The body of a 2.4 frame that is unsynchronised by itself, after its data length.
  const std::string own_text = Id3TextBody(y_title, Id3Text::kUtf16);
  std::string own_body("\0\0\0", 3);
  own_body.push_back(static_cast<char>(own_text.size()));
  own_body += Unsynchronised(own_text);
  const std::string footer = std::string("3DI\x04\0\x10", 6) + std::string(4, '\0');
  const std::vector<SieveCase> cases = {
      {"2.2 frames", Mp3Of(TextFrame("TT2", "Song", 2) + TextFrame("TP1", "Band", 2), 2), "Song",
       "Band"},
      {"2.3, unsynchronised as a whole",
       Id3v2TagAround(3, 0x80, Unsynchronised(utf16_title + std::string(16, '\0'))) +
           testing::MpegFrames(100),
       "\xC3\xBF"
       "es",
       ""},
      {"2.4, one frame unsynchronised, with its data length",
       Mp3Of(Id3v2Frame(4, "TIT2", own_body, 0x03) + TextFrame("TPE1", "Band")),
       "\xC3\xBF"
       "es",
       "Band"},
      {"2.4 with an extended header",
       Mp3Of(std::string("\0\0\0\x06\x01\0", 6) + TextFrame("TIT2", "Song"), 4, 0x40), "Song", ""},
      {"2.4 with a footer",
       Id3v2TagAround(4, 0x10, TextFrame("TIT2", "Song") + std::string(16, '\0')) + footer +
           testing::MpegFrames(100),
       "Song", ""},
      {"2.4 with a plain size, as iTunes writes", Mp3Of(itunes_size + TextFrame("TIT2", "Song")),
       "Song", ""},
      {"2.3 with 2.2 ids, as iTunes writes",
       Mp3Of(Id3v2Frame(3, std::string("TT2\0", 4), Id3TextBody("Song")), 3), "Song", ""},
      {"the first of two titles", Mp3Of(TextFrame("TIT2", "First") + TextFrame("TIT2", "Second")),
       "First", ""},
      {"a compressed title is not read",
       Mp3Of(Id3v2Frame(4, "TIT2", std::string("\0\0\0\x09", 4) + "xxxxx", 0x09) +
             TextFrame("TPE1", "Band")),
       "", "Band"},
      {"a title longer than a field is not read",
       Mp3Of(TextFrame("TIT2", std::string(Bounds::kFieldBytes, 'x')) + TextFrame("TPE1", "Band")),
       "", "Band"},
      {"frames past a window of the sieve",
       Mp3Of(Id3v2Frame(4, "PRIV", std::string(300000, 'p')) + TextFrame("TIT2", "Song")), "Song",
       ""},
      {"a frame that does not fit ends the frames",
       Mp3Of(Id3v2Frame(4, "TIT2", Id3TextBody("Song")).substr(0, 4) +
             std::string("\0\0\x7F\x7F", 4) + "\0\0" + TextFrame("TPE1", "Band")),
       "", ""},
      {"a tag cut short by the end of the file",
       testing::Id3v2Tag(4, {{"TIT2", "Song"}}, 0).substr(0, 6) + std::string("\0\0\x7F\x7F", 4) +
           TextFrame("TIT2", "Song"),
       "Song", ""},
  };
  TempDir dir;
  for (const SieveCase& c : cases) {
    SCOPED_TRACE(c.label);
    dir.WriteFile("a.mp3", c.bytes);
    const TrackTags tags = RealTagReader().Read(dir / "a.mp3");
    EXPECT_EQ(tags.title, c.title);
    EXPECT_EQ(tags.artist, c.artist);
  }
}

}  // namespace
}  // namespace velmora
