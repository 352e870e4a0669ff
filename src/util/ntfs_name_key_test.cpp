#include "util/ntfs_name_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "testing/temp_dir.h"

namespace velmora {
namespace {

using namespace std::string_view_literals;

TEST(NtfsUpcaseTest, MapsAsTheTableThatWindowsFormatsWith) {
  static constexpr struct {
    char16_t unit;
    char16_t upcase;
    const char* why;
  } kCases[] = {
      {u'a', u'A', "ASCII"},
      {u'z', u'Z', "ASCII"},
      {u'A', u'A', "a capital stays"},
      {u'_', u'_', "punctuation stays"},
      {u'0', u'0', "digits stay"},
      {u'\0', u'\0', "NUL"},
      {u'à', u'À', "Latin-1"},
      {u'þ', u'Þ', "the last small letter of Latin-1's run"},
      {u'÷', u'÷', "the sign inside that run"},
      {u'ÿ', u'Ÿ', "to U+0178, outside Latin-1"},
      {u'ß', u'ß', "no capital of its own"},
      {u'µ', u'µ', "MICRO SIGN: its capital (Greek Mu) lowers to Greek mu, not back"},
      {u'ı', u'ı', "dotless i: I lowers to i"},
      {u'ſ', u'ſ', "long s: S lowers to s"},
      {u'ǆ', u'Ǆ', "a digraph's small form"},
      {u'ǅ', u'ǅ', "its title case form stays"},
      {u'ā', u'Ā', "alternating capital and small letters"},
      {u'Ā', u'Ā', "alternating capital and small letters"},
      {u'ɐ', u'Ɐ', "U+0250 to U+2C6F: both in Unicode 5.1"},
      {u'ɥ', u'ɥ', "U+0265: its capital U+A78D came with Unicode 6.0"},
      {u'ά', u'Ά', "Greek"},
      {u'σ', u'Σ', "Greek"},
      {u'ς', u'ς', "final sigma stays"},
      {u'ϐ', u'ϐ', "Greek symbol forms stay"},
      {u'я', u'Я', "Cyrillic"},
      {u'ё', u'Ё', "Cyrillic"},
      {u'ա', u'Ա', "Armenian"},
      {u'ა', u'ა', "Georgian: its capitals came with Unicode 11"},
      {u'ⅰ', u'Ⅰ', "Roman numerals"},
      {u'ⓐ', u'Ⓐ', "circled letters"},
      {u'ａ', u'Ａ', "full-width letters"},
      {u'中', u'中', "CJK"},
      {u'\xAB70', u'\xAB70', "Cherokee small letters came with Unicode 8.0"},
      {u'\xD83C', u'\xD83C', "a high surrogate"},
      {u'\xDCE9', u'\xDCE9', "a low surrogate"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(static_cast<int>(NtfsUpcase(c.unit)), static_cast<int>(c.upcase))
        << std::hex << static_cast<int>(c.unit) << ": " << c.why;
  }
}

// The key's tie-break relies on these, and a volume's table holds them.
TEST(NtfsUpcaseTest, NoUnitBecomesASurrogateAndCapitalsStay) {
  const auto is_surrogate = [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; };
  for (int u = 0; u <= 0xFFFF; ++u) {
    const char16_t unit = static_cast<char16_t>(u);
    const char16_t upcase = NtfsUpcase(unit);
    EXPECT_EQ(is_surrogate(upcase), is_surrogate(unit)) << std::hex << u;
    EXPECT_TRUE(!is_surrogate(unit) || upcase == unit) << std::hex << u;
    EXPECT_EQ(NtfsUpcase(upcase), upcase) << std::hex << u;
  }
}

bool KeyLess(std::string_view a, std::string_view b) {
  return NtfsNameKey(a) < NtfsNameKey(b);
}

TEST(NtfsNameKeyTest, OrdersPairsAsNtfsDoes) {
  static constexpr struct {
    std::string_view before;
    std::string_view after;
    const char* why;
  } kCases[] = {
      {"#4 Given the Dog a Bone.mp3", "01 Hells Bells.mp3", "# (U+0023) before the digits"},
      {"01 Hells Bells.mp3", "02 Shoot to Thrill.mp3", "digits"},
      {"10 Back in Black.mp3", "2 Intro.mp3", "digit by digit: no number is read"},
      {"a", "a b", "the shorter first"},
      {"a b", "a.mp3", "blank (U+0020) before ."},
      {"", "a", "the empty name first"},
      {"apple", "Banana", "blind to case"},
      {"Apple", "banana", "blind to case"},
      {"track", "Track 1", "the upcased names decide before the case does"},
      {"Zebra", "_intro", "_ (U+005F) after Z (U+005A)"},
      {"zebra", "_intro", "small letters compare as their capitals"},
      {"_intro", "{x}", "_ before { (U+007B)"},
      {"~x", "\u00C1g\u00E6tis", "any ASCII before Á (U+00C1)"},
      {"Zoo", "\u00E9clair", "é upcases to É (U+00C9), after Z"},
      {"\u00C9clair", "\u00E9clat", "É and é are one letter"},
      {"STRASSE", "stra\u00DFe", "ß stays U+00DF, after S"},
      {"\u0100b", "\u00FF", "ÿ upcases to Ÿ (U+0178), after Ā (U+0100)"},
      {"\u00FF", "\u017D", "Ÿ (U+0178) before Ž (U+017D)"},
      {"\u00B5s", "\u039Ca", "µ (U+00B5) stays: NTFS gives it no capital"},
      {"J", "\u0131z", "dotless ı (U+0131) stays"},
      {"\u03C3z", "\u03C2a", "σ upcases to Σ (U+03A3); final ς (U+03C2) stays"},
      {"\u03AC\u03BB\u03C6\u03B1", "\u0391\u03BB\u03C6\u03B1", "ά upcases to Ά (U+0386), before Α"},
      {"\u0430\u0438\u0441\u0442", "\u042F\u0431\u043B\u043E\u043A\u043E", "а upcases to А"},
      {"\u0451\u0436", "\u0401\u043B\u043A\u0430", "ё and Ё are one letter; Ж before Л"},
      {"\u5742\u672C\u9F8D\u4E00", "\u97F3\u697D\u56F3\u9451", "CJK by code unit"},
      {"\uD55C\uAD6D", "\U0001F3B5 Intro", "Hangul (U+D55C) before a surrogate pair (U+D83C ...)"},
      {"\U0001F3B5 Intro", "\uFF34\uFF52\uFF41\uFF43\uFF4B", "a pair before U+E000 to U+FFFF"},
      {"ABC", "Abc", "equal upcased: by code unit"},
      {"Abc", "aBC", "equal upcased: by code unit"},
      {"aBC", "abc", "equal upcased: by code unit"},
      {"\uFF21", "\uFF41", "full-width Ａ and ａ: equal upcased, by code unit"},
      {"caf\u00E9", "caf\xE9", "invalid \\xE9 is U+DCE9, after É (U+00C9)"},
      {"caf\U0001F3B5", "caf\xE9", "U+DCE9 after a high surrogate"},
      {"caf\xE9", "caf\xFF", "U+DCE9 before U+DCFF"},
      {"caf\xE9", "caf\uFF21", "U+DCE9 before U+FF21"},
      {"x\xE2\x82\xAC", "x\xE2\x82", "€ (U+20AC) before a cut sequence (U+DCE2 U+DC82)"},
      {"a\xED\xA0\x80", "a\xEF\xBF\xBF", "an encoded surrogate is three invalid bytes"},
      {"a", "a\0"sv, "NUL is a unit like any other"},
      {"a\0"sv, "a\x01", "NUL before U+0001"},
      {"a\0b"sv, "a\x01", "NUL before U+0001"},
  };
  for (const auto& c : kCases) {
    EXPECT_TRUE(KeyLess(c.before, c.after)) << c.before << " < " << c.after << ": " << c.why;
    EXPECT_FALSE(KeyLess(c.after, c.before)) << c.after << " > " << c.before << ": " << c.why;
  }
}

TEST(NtfsNameKeyTest, AppendsToWhatTheKeyHolds) {
  std::string key = "prefix";
  AppendNtfsNameKey("ab", &key);
  EXPECT_EQ(key, "prefix" + NtfsNameKey("ab"));
}

// Names of a folder in the order NTFS keeps them. The POSIX-only ones are names that Windows
// cannot make: two that differ only in case, and bytes that are no UTF-8.
struct OrderedName {
  std::string_view name;
  bool posix_only = false;
};
constexpr OrderedName kFolderInNtfsOrder[] = {
    {"#4 Given the Dog a Bone.mp3"},
    {"01 Hells Bells.mp3"},
    {"02 Shoot to Thrill.mp3"},
    {"03 What Do You Do for Money Honey.mp3"},
    {"05 Let Me Put My Love into You.mp3"},
    {"10 Back in Black.mp3"},
    {"2 Intro.mp3"},
    {.name = "ABC.mp3", .posix_only = true},
    {.name = "abc.mp3", .posix_only = true},
    {"apple.mp3"},
    {"Banana.mp3"},
    {.name = "caf\xE9.mp3", .posix_only = true},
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

std::vector<std::string> FolderNames() {
  std::vector<std::string> names;
  for (const OrderedName& n : kFolderInNtfsOrder) {
    if (!n.posix_only || kPathSeparator == '/') names.emplace_back(n.name);
  }
  return names;
}

void SortByKey(std::vector<std::string>* names) {
  std::sort(names->begin(), names->end(),
            [](const std::string& a, const std::string& b) { return KeyLess(a, b); });
}

// The names as NtfsOrder orders them.
std::vector<std::string> InNtfsOrder(const std::vector<std::string>& names) {
  const std::vector<std::string_view> views(names.begin(), names.end());
  std::vector<std::string> ordered;
  for (const std::size_t i : NtfsOrder(views)) ordered.push_back(names[i]);
  return ordered;
}

TEST(NtfsNameKeyTest, SortsShuffledNamesIntoNtfsOrder) {
  const std::vector<std::string> expected = FolderNames();
  std::mt19937 random(28);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::string> names = expected;
    std::shuffle(names.begin(), names.end(), random);
    EXPECT_EQ(InNtfsOrder(names), expected) << "round " << round;
    SortByKey(&names);
    EXPECT_EQ(names, expected) << "round " << round;
  }
}

TEST(NtfsNameKeyTest, NtfsOrderKeepsEqualNamesInTheirOrder) {
  // Keys shorter than 8 bytes, keys alike in their first 8, and a name given twice.
  const std::string_view names[] = {"b", "Track 10.mp3", "a", "Track 1.mp3", "b", "Track 1.mp3"};
  EXPECT_EQ(NtfsOrder(names), (std::vector<std::uint32_t>{2, 0, 4, 3, 5, 1}));
  EXPECT_TRUE(NtfsOrder(std::span<const std::string_view>()).empty());
}

// A folder large enough to be sorted by its keys' first bytes first: names alike in those
// (one prefix), short ones, duplicates, and names of several scripts.
TEST(NtfsNameKeyTest, NtfsOrderOfAWideFolderIsTheKeysOrder) {
  // The ASCII neighbours of the letters ("@", "[", "`", "{") and the letters at the ends of
  // the alphabet, which names of 8 ASCII bytes or more have upcased all at once.
  static const char* const kParts[] = {"Track 0",    "track 0", "1",   "2",      "a",      "B",
                                       "z",          "Z",       "@",   "[",      "`",      "{",
                                       "\x7F",       "_",       " ",   "\u00E9", "\u00C9", "\u044F",
                                       "\U0001F3B5", "\xE9",    ".mp3"};
  std::mt19937 random(28);
  std::vector<std::string> names(3000);
  for (std::string& name : names) {
    for (int n = std::uniform_int_distribution<int>(0, 4)(random); n > 0; --n) {
      name += kParts[std::uniform_int_distribution<std::size_t>(0, std::size(kParts) - 1)(random)];
    }
  }
  std::vector<std::uint32_t> expected(names.size());
  std::iota(expected.begin(), expected.end(), 0);
  std::stable_sort(expected.begin(), expected.end(),
                   [&](std::size_t a, std::size_t b) { return KeyLess(names[a], names[b]); });
  const std::vector<std::string_view> views(names.begin(), names.end());
  EXPECT_EQ(NtfsOrder(views), expected);
  // The same names packed one after another.
  std::string packed;
  std::vector<std::size_t> ends;
  for (const std::string& name : names) ends.push_back((packed += name).size());
  EXPECT_EQ(NtfsOrder(packed, ends), expected);
}

// A real folder whose files were made in a scrambled order: Linux lists them in an order of
// its own (a hash order on ext4, the reverse of the order they were made in on tmpfs), and
// sorting by the key gives NTFS's order. On Windows the listing comes in that order already:
// NTFS keeps it, and wine (8.0) sorts a Unix folder's listing by its own upcase table, which
// agrees with NTFS's on these names (it differs on letters that NTFS's table leaves alone,
// such as U+0265, which wine's newer table gives the capital U+A78D).
TEST(NtfsNameKeyTest, SortsARealFolderListingIntoNtfsOrder) {
  const std::vector<std::string> expected = FolderNames();
  std::vector<std::string> scrambled = expected;
  std::shuffle(scrambled.begin(), scrambled.end(), std::mt19937(2));
  testing::TempDir dir;
  for (const std::string& name : scrambled) dir.WriteFile(name);

  FileSystem& fs = RealFileSystem();
  std::unique_ptr<Folder> folder;
  ASSERT_EQ(fs.OpenFolder(dir.path(), &folder), 0);
  std::vector<DirEntry> entries;
  ASSERT_EQ(fs.ListFolder(*folder, &entries), 0);
  std::vector<std::string> listed;
  for (const DirEntry& e : entries) listed.push_back(e.name);
  std::vector<std::string> sorted = listed;
  SortByKey(&sorted);
  EXPECT_EQ(sorted, expected);
  if (kPathSeparator == '\\') {
    EXPECT_EQ(listed, expected);
  }
}

}  // namespace
}  // namespace velmora
