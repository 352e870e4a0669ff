/*
 * Runs ExtinfLine over a table of tags and file names and compares each whole line it returns, so
 * the length, the choice between tags and name, and the blanking are checked together without
 * reading a file.
 */
#include "generation/extinf.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(ExtinfLineTest, TitleAndSecondsFromTheTagsOrTheName) {
  struct Case {
    const char* label;
    // Filled by position as artist, title, seconds; an empty {} leaves the length negative, which
    // is written as -1.
    TrackTags tags;
    const char* name;
    const char* line;
  };
  // Some literals are split because a hex escape takes in every hex digit after it: "\x85b" would
  // be one escape, not NEL and a "b". In that case the title's last blank, from \xC2\x9F, is
  // trimmed, so the line ends at "e".
  const Case cases[] = {
      {"artist and title", {"Björk", "Jóga", 305}, "01.mp3", "#EXTINF:305,Björk - Jóga"},
      {"title alone", {"", "Intro", 62}, "01.mp3", "#EXTINF:62,Intro"},
      {"artist alone: the name", {"Björk", "", 62}, "01 Jóga.mp3", "#EXTINF:62,01 Jóga"},
      {"nothing read", {}, "Track 7.flac", "#EXTINF:-1,Track 7"},
      {"only the last extension goes", {}, "a.b.mp3", "#EXTINF:-1,a.b"},
      {"a name without a dot stays whole", {}, "README", "#EXTINF:-1,README"},
      {"a dot-file keeps its name", {}, ".hidden", "#EXTINF:-1,.hidden"},
      {"commas in the tags stay", {"A, B", "C, D", 1}, "x.mp3", "#EXTINF:1,A, B - C, D"},
      {"line breaks become blanks",
       {"Art\r\nist", "Ti\ttle\n", 3},
       "x.mp3",
       "#EXTINF:3,Art  ist - Ti tle"},
      {"C1 controls, NEL and the line separators become blanks",
       {"",
        "a\xC2\x85"
        "b\xE2\x80\xA8"
        "c\xE2\x80\xA9"
        "d\x7F"
        "e\xC2\x9F",
        3},
       "x.mp3",
       "#EXTINF:3,a b c d e"},
      {"characters next to them stay",
       {"", "\xC2\xA0\xC3\xA9\xE2\x80\xA6", 3},
       "x.mp3",
       "#EXTINF:3,\xC2\xA0\xC3\xA9\xE2\x80\xA6"},
      {"a tag of control characters alone counts as none",
       {"\n", "\r\n", 4},
       "Song.ogg",
       "#EXTINF:4,Song"},
      {"a name with a line break", {}, "Two\nLines.mp3", "#EXTINF:-1,Two Lines"},
      {"a zero length stays zero", {"", "Click", 0}, "x.mp3", "#EXTINF:0,Click"},
  };
  for (const Case& c : cases) {
    // EXPECT_EQ lets the remaining cases run after a mismatch, and the label tells which one
    // failed.
    EXPECT_EQ(ExtinfLine(c.tags, c.name), c.line) << c.label;
  }
}

}  // namespace
}  // namespace velmora
