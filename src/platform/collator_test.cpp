#include "platform/collator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include <unicode/uloc.h>
#endif

namespace velmora {
namespace {

int Sign(int v) {
  return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

struct OrderCase {
  const char* a;
  const char* b;
  int expected;
};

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
  const std::vector<std::string> texts = {
      "", "a", "A", "ab", "aB", "b", "B", "ba", "10", "9", "2.5", " x", "x ", "a-b", "ab-",
      "r\xC3\xA9sum\xC3\xA9", "RESUME", "resume", "R\xC3\x89SUM\xC3\x89",
      "stra\xC3\x9F"
      "e",
      "STRASSE", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x8E\xB5 song",
      // Ill-formed UTF-8: a stray continuation byte, a cut sequence, an overlong form.
      "\x80", "a\x80", "a\xC3", "\xC0\xAF", "\xFF\xFE", std::string("a\0b", 3)};
  for (const std::string& a : texts) {
    const std::string key_a = collator->SortKey(a);
    for (const std::string& b : texts) {
      EXPECT_EQ(Sign(key_a.compare(collator->SortKey(b))), collator->Compare(a, b))
          << '"' << a << "\" vs \"" << b << '"';
    }
  }
}

TEST(CollatorTest, AppendSortKeyAppends) {
  std::unique_ptr<Collator> collator = MakeCaseBlindCollator();
  std::string keys = "before";
  collator->AppendSortKey("Song.mp3", &keys);
  collator->AppendSortKey("", &keys);
  EXPECT_EQ(keys, "before" + collator->SortKey("Song.mp3") + collator->SortKey(""));
}

TEST(CollatorTest, LongTextsGetWholeKeys) {
  std::unique_ptr<Collator> collator = MakeCaseBlindCollator();
  const std::string a(5000, 'a');
  const std::string b = a + "b";
  EXPECT_LT(collator->SortKey(a).compare(collator->SortKey(b)), 0);
  EXPECT_EQ(collator->SortKey(a), collator->SortKey(std::string(5000, 'A')));
}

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
  ExpectOrders(*collator);
}
#endif

}  // namespace
}  // namespace velmora
