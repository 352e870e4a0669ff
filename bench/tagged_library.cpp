// A library of tagged music files for timing the tag reads (--extended), built byte by byte
// with the tests' own builders (testing/audio_files.h), so that it needs no encoder:
//
//   velmora-tagged-library DIR ARTISTS ALBUMS TRACKS
//
// makes DIR/Artist NNN/Album NN/ with TRACKS files each: of every ten, six MP3s (an ID3v2.4
// tag of title, artist, album, track and disc numbers and a 32 KB front cover, 100 audio
// frames, an ID3v1 tag), two FLACs (Vorbis comments and a 32 KB picture), one Ogg Vorbis and
// one M4A (its items and a 32 KB cover).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/audio_files.h"

namespace {

namespace fs = std::filesystem;
namespace t = velmora::testing;

constexpr std::size_t kCoverBytes = 32 * 1024;

std::string Mp3(const std::string& artist, const std::string& album, const std::string& title,
                int track, int tracks) {
  const std::string numbers = std::to_string(track) + "/" + std::to_string(tracks);
  std::string frames;
  for (const auto& [id, text] : std::vector<std::pair<std::string, std::string>>{{"TIT2", title},
                                                                                 {"TPE1", artist},
                                                                                 {"TALB", album},
                                                                                 {"TRCK", numbers},
                                                                                 {"TPOS", "1/1"}}) {
    frames += t::Id3v2Frame(4, id, t::Id3TextBody(text));
  }
  frames += t::Id3v2Frame(4, "APIC",
                          std::string("\0image/jpeg\0\x03\0", 14) + std::string(kCoverBytes, 'J'));
  return t::Id3v2TagAround(4, 0, frames + std::string(1024, '\0')) + t::MpegFrames(100) +
         t::Id3v1Tag(title, artist);
}

std::vector<std::string> Comments(const std::string& artist, const std::string& album,
                                  const std::string& title, int track) {
  return {"TITLE=" + title, "ARTIST=" + artist, "ALBUM=" + album,
          "TRACKNUMBER=" + std::to_string(track), "DISCNUMBER=1"};
}

std::string Track(const std::string& artist, const std::string& album, int track, int tracks,
                  std::string* extension) {
  const std::string title = "Song " + std::to_string(track);
  switch (track % 10) {
    case 6:
    case 7:
      *extension = ".flac";
      return t::FlacFile(44100, 44100 * 200, Comments(artist, album, title, track), kCoverBytes);
    case 8:
      *extension = ".ogg";
      return t::OggVorbisFile(44100, 44100 * 200, Comments(artist, album, title, track));
    case 9:
      *extension = ".m4a";
      return t::Mp4File(
          1000, 200000,
          {t::Mp4TextItem("\xA9nam", title),
           t::Mp4TextItem("\xA9"
                          "ART",
                          artist),
           t::Mp4TextItem("\xA9"
                          "alb",
                          album),
           t::Mp4NumbersItem("trkn", static_cast<uint16_t>(track), static_cast<uint16_t>(tracks)),
           t::Mp4Box("covr", t::Mp4Data(13, std::string(kCoverBytes, 'J')))});
    default:
      *extension = ".mp3";
      return Mp3(artist, album, title, track, tracks);
  }
}

// `n` in `width` digits, zeros first.
std::string Padded(int n, int width) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%0*d", width, n);
  return digits;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: velmora-tagged-library DIR ARTISTS ALBUMS TRACKS\n");
    return 2;
  }
  const fs::path root = argv[1];
  const int artists = std::atoi(argv[2]);
  const int albums = std::atoi(argv[3]);
  const int tracks = std::atoi(argv[4]);
  for (int a = 1; a <= artists; ++a) {
    const std::string artist = "Artist " + Padded(a, 3);
    for (int b = 1; b <= albums; ++b) {
      const std::string album = "Album " + Padded(b, 2);
      const fs::path folder = root / artist / album;
      fs::create_directories(folder);
      for (int n = 1; n <= tracks; ++n) {
        std::string extension;
        const std::string bytes = Track(artist, album, n, tracks, &extension);
        std::ofstream(folder / (Padded(n, 2) + " Song" + extension), std::ios::binary) << bytes;
      }
    }
  }
  return 0;
}
