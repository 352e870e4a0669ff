/*
 * Checks the collator that MakeCaseBlindCollator returns, both against fixed tables of expected
 * results and against itself. The self-checks hold Compare, SortKey, AppendSortKey and Clone to
 * one common order, so they need no knowledge of what a given locale decides. The prefix tests ask
 * OrdersAfterSeparatorAlone first and test the promise only where it is made. The tests that need
 * a certain locale are built only off Windows; they change ICU's process-wide default, make the
 * collator, and put the default back before comparing.
 */
#include "platform/collator.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "testing/collation_names.h"

#ifndef _WIN32
#include <unicode/uloc.h>
#endif

namespace velmora {
namespace {

// std::string::compare promises only the sign of its result, while Compare returns exactly -1, 0
// or 1; reducing the first to its sign lets the two be tested for equality.
int Sign(int v) {
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// The result is stated for one direction only; the loops that use it derive the swapped direction
// by negation.
struct OrderCase {
  const char* a;
  const char* b;
  int expected;
};

// Holds for a collator without the numeric option only: "track 2.mp3" comes after "Track 10.mp3"
// because '2' is weighed against '1', digit by digit. The pair of accented capitals and small
// letters needs more than ASCII case folding to come out equal.
void ExpectOrders(Collator& collator) {
  static constexpr OrderCase kCases[] = {
      {"hello", "HELLO", 0},
      {"Hello World.mp3", "hello world.MP3", 0},
      {"apple", "Banana", -1},
      {"Apple", "banana", -1},
      {"zebra", "Apple", 1},
      {"r\xC3\xA9sum\xC3\xA9", "RESUME", 1},          // accents still count
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", 0},  // nor case of accented letters
      {"", "a", -1},
      {"", "", 0},
      {"10", "9", -1},
      {"track 2.mp3", "Track 10.mp3", 1},
  };
  for (const OrderCase& c : kCases) {
    EXPECT_EQ(collator.Compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, and since -0 is 0, equal texts must be equal both
    // ways.
    EXPECT_EQ(collator.Compare(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(CollatorTest, IgnoresCaseButNotLettersOrAccents) {
  std::unique_ptr<Collator> collator = MakeCaseBlindCollator();
  ASSERT_NE(collator, nullptr);
  ExpectOrders(*collator);
}

TEST(CollatorTest, SortKeysOrderExactlyAsCompare) {
  std::unique_ptr<Collator> collator = MakeCaseBlindCollator();
  // The last text is built with an explicit length because a plain literal would end at its NUL.
  // The literal before "e" is split because a hex escape takes every hex digit that follows, so
  // the "e" would become part of it.
  const std::vector<std::string> texts = {
      "", "a", "A", "ab", "aB", "b", "B", "ba", "10", "9", "2.5", " x", "x ", "a-b", "ab-",
      "r\xC3\xA9sum\xC3\xA9", "RESUME", "resume", "R\xC3\x89SUM\xC3\x89",
      "stra\xC3\x9F"
      "e",
      "STRASSE", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x8E\xB5 song",
      // Ill-formed UTF-8: a stray continuation byte, a cut sequence, an overlong form.
      "\x80", "a\x80", "a\xC3", "\xC0\xAF", "\xFF\xFE", std::string("a\0b", 3)};
  for (const std::string& a : texts) {
    // No expected order is listed here: each text is paired with each, itself included, and the
    // byte order of the keys must give what Compare gives.
    const std::string key_a = collator->SortKey(a);
    for (const std::string& b : texts) {
      EXPECT_EQ(Sign(key_a.compare(collator->SortKey(b))), collator->Compare(a, b))
          << '"' << a << "\" vs \"" << b << '"';
    }
  }
}

TEST(CollatorTest, AppendSortKeyAppends) {
  std::unique_ptr<Collator> collator = MakeCaseBlindCollator();
  // Existing content shows that appending neither clears nor overwrites, and the empty text checks
  // a second append right after a longer one.
  std::string keys = "before";
  collator->AppendSortKey("Song.mp3", &keys);
  collator->AppendSortKey("", &keys);
  EXPECT_EQ(keys, "before" + collator->SortKey("Song.mp3") + collator->SortKey(""));
}

// The two texts differ only at the very end, after 5000 equal letters, so a key cut short anywhere
// before that would make them tie. On ICU this also exercises the key buffer well past its 64
// spare bytes.
TEST(CollatorTest, LongTextsGetWholeKeys) {
  std::unique_ptr<Collator> collator = MakeCaseBlindCollator();
  const std::string a(5000, 'a');
  const std::string b = a + "b";
  EXPECT_LT(collator->SortKey(a).compare(collator->SortKey(b)), 0);
  EXPECT_EQ(collator->SortKey(a), collator->SortKey(std::string(5000, 'A')));
}

// Runs of digits weigh as numbers, through the system's own numeric order; letters, case and
// the plain order are as before.
TEST(CollatorTest, NumericOrderComparesRunsOfDigitsByTheirValue) {
  std::unique_ptr<Collator> numeric = MakeCaseBlindCollator({.numeric = true});
  ASSERT_NE(numeric, nullptr);
  // Each run of digits is weighed on its own: "Part 2 of 10" and "Part 2 of 9" tie on the first
  // run, then 10 against 9 gives 1. The twenty-digit pair differs in its last digit and exceeds a
  // signed 64-bit integer, so a conversion to such a type could not tell them apart reliably.
  static constexpr OrderCase kCases[] = {
      {"Track 2", "Track 10", -1},
      {"Disc 9", "Disc 10", -1},
      {"track 2.mp3", "TRACK 10.mp3", -1},
      {"Track 10", "tRACK 10", 0},
      {"2", "10", -1},
      {"99 Lives", "100 Lives", -1},
      {"a2b", "a10b", -1},
      {"x9y", "x10y", -1},
      {"Track 9b", "Track 10", -1},
      {"Track 2", "Trick 1", -1},
      {"r\xC3\xA9sum\xC3\xA9 2", "RESUME 2", 1},  // accents still count
      {"apple 10", "Banana 2", -1},
      {"Track 1", "Track 1 (Live)", -1},
      {"Part 2 of 10", "Part 2 of 9", 1},
      {"12345678901234567890", "12345678901234567891", -1},
      {"r\xC3\xA9sum\xC3\xA9 2", "RESUME 10", -1},  // the number decides before the accent
  };
  for (const OrderCase& c : kCases) {
    EXPECT_EQ(numeric->Compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(numeric->Compare(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
  // One value written with a leading zero: ICU weighs them equal, Windows puts the zero
  // first; neither puts it after.
  EXPECT_LE(numeric->Compare("a01b", "a1b"), 0);
  EXPECT_GE(numeric->Compare("a1b", "a01b"), 0);
  // Without the option digits compare one by one.
  EXPECT_EQ(MakeCaseBlindCollator()->Compare("Track 2", "Track 10"), 1);
  ExpectOrders(*MakeCaseBlindCollator({.numeric = false}));
}

TEST(CollatorTest, NumericSortKeysOrderExactlyAsCompare) {
  std::unique_ptr<Collator> collator = MakeCaseBlindCollator({.numeric = true});
  // Leading zeros may be ordered differently by each system, which does no harm here, as only the
  // agreement of keys with Compare is checked.
  const std::vector<std::string> texts = {"",
                                          "0",
                                          "00",
                                          "1",
                                          "01",
                                          "9",
                                          "10",
                                          "010",
                                          "100",
                                          "2.5",
                                          "2.10",
                                          "v1.2.10",
                                          "v1.10.2",
                                          "Track 2",
                                          "track 2",
                                          "Track 02",
                                          "Track 10",
                                          "TRACK 10",
                                          "Track 010",
                                          "Track 2b",
                                          "Track 2 b",
                                          "Track",
                                          "Disc 9",
                                          "Disc 10",
                                          "a1b",
                                          "a01b",
                                          "a001b",
                                          "A1B",
                                          "a10b",
                                          "ab",
                                          "12345678901234567890",
                                          "12345678901234567891",
                                          "9 Lives",
                                          "99 Lives",
                                          "r\xC3\xA9sum\xC3\xA9 2",
                                          "RESUME 10",
                                          "\xEF\xBC\x91\xEF\xBC\x90",  // fullwidth "10"
                                          "\xD9\xA3",                  // ARABIC-INDIC DIGIT THREE
                                          "a\x80"
                                          "1"};
  for (const std::string& a : texts) {
    const std::string key_a = collator->SortKey(a);
    for (const std::string& b : texts) {
      EXPECT_EQ(Sign(key_a.compare(collator->SortKey(b))), collator->Compare(a, b))
          << '"' << a << "\" vs \"" << b << '"';
    }
  }
  // Clone may return null, and then there is nothing to check. Otherwise equal bytes are required,
  // not just an equal order, so that keys made by a collator and its copy can be sorted together;
  // the copy must therefore keep the numeric option too.
  std::unique_ptr<Collator> clone = collator->Clone();
  if (clone != nullptr) {
    for (const std::string& text : texts) {
      EXPECT_EQ(clone->SortKey(text), collator->SortKey(text)) << text;
    }
  }
}

// Where a collator vouches for it, a shared prefix that ends with the separator changes no
// comparison between two texts, equality included, for any such prefix.
void ExpectPrefixesDecideNothing(Collator& collator, const std::string& label) {
  const std::string sep(1, kPathSeparator);
  // The characters just before the final separator are ones that might join with what follows: a
  // combining accent, a cut UTF-8 sequence, a digit, a Thai leading vowel. The bare separator
  // covers the shortest prefix.
  const std::string prefixes[] = {sep + "music" + sep,
                                  "C:" + sep + "Caf\xC3\xA9" + sep,
                                  sep + "e\xCC\x81" + sep,
                                  sep + "\xE6\x97\xA5\xE6\x9C\xAC" + sep,
                                  sep + "bad\xC3" + sep,
                                  sep + "7" + sep,
                                  sep + "\xE3\x82\xAB" + sep,
                                  sep + "\xE0\xB9\x80" + sep,
                                  sep};
  const std::vector<std::string> names =
      testing::RandomCollationNames(7, 160, /*max_pieces=*/6, /*repeat_percent=*/0);
  // Keys are made once per name, and once more per prefix, so the pairwise loops below only
  // compare strings.
  std::vector<std::string> keys;
  for (const std::string& name : names) keys.push_back(collator.SortKey(name));
  for (const std::string& prefix : prefixes) {
    std::vector<std::string> prefixed;
    for (const std::string& name : names) prefixed.push_back(collator.SortKey(prefix + name));
    for (size_t i = 0; i < names.size(); ++i) {
      for (size_t j = 0; j < names.size(); ++j) {
        // A failed ASSERT returns from this helper alone, not from the test that called it, and it
        // requires the helper to return void.
        ASSERT_EQ(Sign(prefixed[i].compare(prefixed[j])), Sign(keys[i].compare(keys[j])))
            << label << ": \"" << prefix << names[i] << "\" vs \"" << prefix << names[j] << '"';
      }
    }
    // Compare is only sampled, on the neighbours 0 and 1, 7 and 8, and so on. Writing the bound as
    // i + 1 < size keeps the second index in range and avoids wrapping below zero on an empty
    // list.
    for (size_t i = 0; i + 1 < names.size(); i += 7) {
      ASSERT_EQ(collator.Compare(prefix + names[i], prefix + names[i + 1]),
                collator.Compare(names[i], names[i + 1]))
          << label << ": " << names[i] << " vs " << names[i + 1];
    }
  }
}

TEST(CollatorTest, APrefixEndingWithTheSeparatorDecidesNothingWhereTheCollatorSaysSo) {
  std::unique_ptr<Collator> collator = MakeCaseBlindCollator();
  // A collator that returns false makes no promise, so the test then passes without comparing
  // anything.
  if (collator->OrdersAfterSeparatorAlone(kPathSeparator)) {
    ExpectPrefixesDecideNothing(*collator, "user locale");
  }
}

#ifndef _WIN32
// The collator for `locale` as the default locale.
std::unique_ptr<Collator> CollatorFor(const char* locale) {
  // Copied into a string, as the returned pointer belongs to ICU and the default is about to
  // change.
  const std::string saved = uloc_getDefault();
  UErrorCode status = U_ZERO_ERROR;
  uloc_setDefault(locale, &status);
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  EXPECT_FALSE(U_FAILURE(status)) << locale;
  // Must run while the changed default is in force: the ICU collator reads the default locale when
  // it is opened and not again, so it keeps this order after the restore.
  std::unique_ptr<Collator> collator = MakeCaseBlindCollator();
  // ICU functions do nothing when handed a failed status, so without this reset an earlier error
  // would also prevent the restore.
  status = U_ZERO_ERROR;
  uloc_setDefault(saved.c_str(), &status);
  return collator;
}

// ICU vouches unless secondary weights go backwards (French of Canada), variable characters
// are ignorable ("shifted", the default for Thai), or a contraction holds the separator.
// Under "shifted" the marks right after a variable character such as "/" are ignored while
// at the start of a text they count, so a prefix would change the order there.
TEST(CollatorTest, IcuVouchesForPrefixesOnlyWhereTheyCannotBearOnTheOrder) {
  static constexpr struct {
    const char* locale;
    bool vouches;
    bool shifted;
  } kCases[] = {
      {"en_US_POSIX", true, false},
      {"de", true, false},
      {"ja", true, false},
      {"de@collation=phonebook", true, false},
      {"zh@collation=pinyin", true, false},
      {"fr_CA", false, false},
      {"th", false, true},
      {"en@colAlternate=shifted", false, true},
  };
  // Split in two because "a" is a hex digit and would otherwise be read as part of the escape.
  const std::string mark_first =
      "\xCC\x81"
      "a";  // a combining acute, then "a"
  for (const auto& c : kCases) {
    std::unique_ptr<Collator> collator = CollatorFor(c.locale);
    ASSERT_EQ(collator->OrdersAfterSeparatorAlone('/'), c.vouches) << c.locale;
    // A byte of 0x80 or above is only a piece of a UTF-8 character, so it is refused even in the
    // locales that vouch for '/'.
    EXPECT_FALSE(collator->OrdersAfterSeparatorAlone('\xC3')) << c.locale;
    if (c.vouches) ExpectPrefixesDecideNothing(*collator, c.locale);
    if (c.shifted) {
      // Alone, the leading accent counts and the texts differ; after "/" it is ignored along with
      // the slash, which leaves "a" against "a" and so 0.
      EXPECT_NE(collator->Compare(mark_first, "a"), 0) << c.locale;
      EXPECT_EQ(collator->Compare("/" + mark_first, "/a"), 0) << c.locale;
    }
  }
}
#endif

#ifndef _WIN32
// The POSIX locales C and C.UTF-8 give ICU's en_US_POSIX collation, which sorts every capital
// first; the collator must still ignore case there.
TEST(CollatorTest, StaysCaseBlindUnderThePosixLocale) {
  const std::string saved = uloc_getDefault();
  UErrorCode status = U_ZERO_ERROR;
  uloc_setDefault("en_US_POSIX", &status);
  ASSERT_FALSE(U_FAILURE(status));
  std::unique_ptr<Collator> collator = MakeCaseBlindCollator();
  status = U_ZERO_ERROR;
  uloc_setDefault(saved.c_str(), &status);
  // An order with capitals first would already fail on "apple" and "Banana", giving 1 instead of
  // -1.
  ExpectOrders(*collator);
}
#endif

}  // namespace
}  // namespace velmora
