// Writes the first inputs of tag_reader_fuzz into the folder given: the test files of every
// format, each behind the byte that picks its name in the fuzz target.

#include <fstream>
#include <string>
#include <vector>

#include "testing/audio_files.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  using namespace velmora::testing;
  const std::string tagged = Id3v2Tag(4, {{"TPE1", "Artist"}, {"TIT2", "Title"}});
  const std::vector<std::pair<char, std::string>> seeds = {
      {0, tagged + MpegFrames(3)},
      {0, Id3v2Tag(3, {{"TIT2", "Title", Id3Text::kUtf16}}) + MpegFrames(2) + Id3v1Tag("T", "A")},
      {1, OggVorbisFile(44100, 88200, {"ARTIST=A", "TITLE=T"})},
      {2, OpusFile(48000, {"TITLE=T"})},
      {3, FlacFile(44100, 44100, {"TITLE=T"})},
  };
  int n = 0;
  for (const auto& [name, bytes] : seeds) {
    std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(n++), std::ios::binary)
        << name << bytes;
  }
  return 0;
}
