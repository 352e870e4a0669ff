#include "util/text.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

struct LengthCase {
  const char* text;
  std::size_t units;
};

static constexpr LengthCase kLengthCases[] = {
    {"", 0},
    {"abc", 3},
    {"r\xC3\xA9sum\xC3\xA9", 6},  // é is 2 bytes, 1 unit
    {"\xE2\x82\xAC", 1},          // € is 3 bytes, 1 unit
    {"\xF0\x9F\x8E\xB5", 2},      // 🎵 is 4 bytes, a surrogate pair
    {"a\xFF"
     "b",
     3},                  // an invalid byte counts 1
    {"\xC3", 1},          // a cut sequence: one invalid byte
    {"\xE2\x82", 2},      // two bytes of a cut 3-byte sequence
    {"\xED\xA0\x80", 3},  // an encoded surrogate is three invalid bytes
    {"\xC0\xAF", 2},      // overlong "/"
};

TEST(TextTest, Utf16LengthCountsCodeUnits) {
  for (const auto& c : kLengthCases) {
    EXPECT_EQ(Utf16Length(c.text), c.units) << c.text;
  }
}

TEST(TextTest, IsValidUtf8RefusesEveryMalformedSequence) {
  static constexpr struct {
    const char* text;
    bool valid;
  } kCases[] = {
      {"", true},
      {"abc", true},
      {"r\xC3\xA9sum\xC3\xA9", true},
      {"\xE2\x82\xAC \xF0\x9F\x8E\xB5", true},  // €, 🎵
      {"\xEF\xBB\xBFx", true},                  // U+FEFF is a character like any other
      {"\xF4\x8F\xBF\xBF", true},               // U+10FFFF, the last one
      {"a\xFF", false},
      {"caf\xE9", false},           // Latin-1 é alone
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong "/", three bytes
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xC3", false},              // cut at the end
      {"\xE2\x82x", false},         // cut in the middle
      {"\x80", false},              // a continuation byte alone
  };
  for (const auto& c : kCases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
}

struct PrefixCase {
  const char* text;
  std::size_t units;
  const char* prefix;
};

static constexpr PrefixCase kPrefixCases[] = {
    {"abcdef", 3, "abc"},
    {"abc", 10, "abc"},
    {"ab\xF0\x9F\x8E\xB5z", 3, "ab"},  // never half a surrogate pair
    {"ab\xF0\x9F\x8E\xB5z", 4, "ab\xF0\x9F\x8E\xB5"},
    {"\xC3\xA9\xC3\xA9", 1, "\xC3\xA9"},
    {"a\xFF"
     "b",
     2, "a\xFF"},
    {"abc", 0, ""},
};

TEST(TextTest, Utf16PrefixKeepsWholeCharacters) {
  for (const auto& c : kPrefixCases) {
    EXPECT_EQ(Utf16Prefix(c.text, c.units), c.prefix) << c.text << " " << c.units;
  }
}

struct ReplaceCase {
  const char* text;
  const char* from;
  const char* to;
  const char* result;
};

static constexpr ReplaceCase kReplaceCases[] = {
    {"A/Alpha/", "A", "B", "B/Blpha/"},  // every occurrence, case-sensitive
    {"aaa", "aa", "b", "ba"},            // left to right, no overlap
    {"/music/x/", "/music", "", "/x/"},  // an empty replacement
    {"abc", "", "x", "abc"},             // nothing to find
    {"abc", "B", "x", "abc"},            // case counts
    {"abab", "ab", "abab", "abababab"},  // no re-scan of replaced text
};

TEST(TextTest, ReplaceAllLeftToRightWithoutOverlap) {
  for (const auto& c : kReplaceCases) {
    EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.result) << c.text;
  }
}

static constexpr ReplaceCase kLeadingCases[] = {
    {"A/Alpha/", "A", "B", "B/Alpha/"},                      // only where it begins the text
    {"music/.music/Evil/", "music", ".", "./.music/Evil/"},  // never a ".." of two names
    {"./R.E.M./", ".", "../Out", "../Out/R.E.M./"},
    {"/music/x/", "/music", "", "/x/"},      // an empty replacement
    {"x/music/", "music", "y", "x/music/"},  // not at the start: unchanged
    {"Music/", "music", "y", "Music/"},      // case counts
    {"abc", "", "x/", "x/abc"},              // an empty text begins every text
};

TEST(TextTest, ReplaceLeadingReplacesOnlyTheStart) {
  for (const auto& c : kLeadingCases) {
    EXPECT_EQ(ReplaceLeading(c.text, c.from, c.to), c.result) << c.text;
  }
}

struct BytePrefixCase {
  const char* text;
  std::size_t max_bytes;
  const char* prefix;
};

static constexpr BytePrefixCase kBytePrefixCases[] = {
    {"abc", 2, "ab"},
    {"ab\xC3\xA9", 3, "ab"},  // never half of é
    {"ab\xC3\xA9", 4, "ab\xC3\xA9"},
    {"a\xFF\xFF", 2, "a\xFF"},  // invalid bytes count one each
    {"abc", 10, "abc"},
};

TEST(TextTest, Utf8PrefixBytesKeepsWholeCharacters) {
  for (const auto& c : kBytePrefixCases) {
    EXPECT_EQ(Utf8PrefixBytes(c.text, c.max_bytes), c.prefix) << c.text << " " << c.max_bytes;
  }
}

TEST(TextTest, MapValidUtf8RunsPassesInvalidBytesThrough) {
  const auto bracket = [](std::string_view run) { return std::string("[").append(run) + "]"; };
  EXPECT_EQ(MapValidUtf8Runs("ab", bracket), "[ab]");
  EXPECT_EQ(MapValidUtf8Runs("a\xFF\xC3\xA9", bracket), "[a]\xFF[\xC3\xA9]");
  EXPECT_EQ(MapValidUtf8Runs("", bracket), "[]");
}

TEST(TextTest, HoldsControlCharacterFindsEveryC0ControlAndDel) {
  for (int c = 0; c < 0x20; ++c) {
    std::string text = "ab";  // built in place: GCC 12 at -O3 takes a chain of + for overlaps
    text.insert(1, 1, static_cast<char>(c));
    EXPECT_TRUE(HoldsControlCharacter(text)) << c;
  }
  EXPECT_TRUE(HoldsControlCharacter("\x7f"));
  EXPECT_TRUE(HoldsControlCharacter("X\r\n/etc/passwd\r\n#"));
  // Printable text in any script, a C1 control's UTF-8 form and bytes that are no UTF-8 are not
  // C0 controls.
  for (const char* text :
       {"", "//nas/music", "\\\\nas\\M\xC3\xBCsik", "~ !#%", "\xC2\x85", "\xFF"}) {
    EXPECT_FALSE(HoldsControlCharacter(text)) << VisibleText(text);
  }
}

TEST(TextTest, StripAtNullAndDropOneTrailing) {
  using namespace std::string_view_literals;
  EXPECT_EQ(StripAtNull("ab\0cd"sv), "ab");
  EXPECT_EQ(StripAtNull("abc"sv), "abc");
  EXPECT_EQ(StripAtNull("\0"sv), "");
  EXPECT_EQ(DropOneTrailing("a//", '/'), "a/");
  EXPECT_EQ(DropOneTrailing("/", '/'), "");
  EXPECT_EQ(DropOneTrailing("", '/'), "");
  EXPECT_EQ(DropOneTrailing("a", '/'), "a");
}

}  // namespace
}  // namespace velmora
