#include "sortedlist/sorted_list.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <climits>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace velmora {
namespace {

using List = clsSortedList<std::string>;
using Strings = std::vector<std::string>;

List TextList() {
  List list;
  list.SortMode(1);
  return list;
}

// Adds the keys 1 to n in numeric mode, each key also its value.
void AddNumbers(List& list, int n) {
  for (int i = 1; i <= n; ++i) list.Add(std::to_string(i), std::to_string(i));
}

// Runs `action` and returns the SortedListError it raises; fails the test when none comes.
template <typename Action>
SortedListError ErrorOf(Action action) {
  try {
    action();
  } catch (const SortedListError& e) {
    return e;
  }
  ADD_FAILURE() << "no SortedListError raised";
  return SortedListError(0, "");
}

// A collator that counts its calls and passes them to the real one.
class CountingCollator : public Collator {
 public:
  CountingCollator(int* compares, int* sort_keys)
      : inner_(MakeCaseBlindCollator()), compares_(compares), sort_keys_(sort_keys) {}
  int Compare(std::string_view a, std::string_view b) override {
    ++*compares_;
    return inner_->Compare(a, b);
  }
  std::string SortKey(std::string_view text) override {
    ++*sort_keys_;
    return inner_->SortKey(text);
  }

 private:
  std::unique_ptr<Collator> inner_;
  int* compares_;
  int* sort_keys_;
};

// --- Storage ------------------------------------------------------------------------------

TEST(SortedListStorageTest, GrowsByATenthOfTheLiveCountAndAtLeastTen) {
  struct Growth {
    int adds;  // the Add that grows the storage
    int capacity;
  };
  static constexpr Growth kGrowths[] = {
      {1, 10},    {11, 20},   {21, 30},   {31, 40},   {41, 50},   {51, 60},
      {61, 70},   {71, 80},   {81, 90},   {91, 100},  {101, 110}, {111, 121},
      {122, 133}, {134, 146}, {147, 161}, {162, 177}, {178, 195}, {196, 215},
  };
  List list;
  EXPECT_EQ(list.Capacity(), 0);
  std::vector<Growth> seen;
  for (int i = 1; i <= 215; ++i) {
    const int before = list.Capacity();
    list.Add(std::to_string(i), "");
    if (list.Capacity() != before) seen.push_back({i, list.Capacity()});
  }
  ASSERT_EQ(seen.size(), std::size(kGrowths));
  for (size_t k = 0; k < seen.size(); ++k) {
    EXPECT_EQ(seen[k].adds, kGrowths[k].adds) << "growth " << k;
    EXPECT_EQ(seen[k].capacity, kGrowths[k].capacity) << "growth " << k;
  }
  EXPECT_EQ(list.UsedCount(), 215);
  EXPECT_EQ(list.ShrinkThreshold(), 195 - 20);  // 19.5 rounds to the even 20
}

// A value that counts how often values are moved or copied.
struct Counted {
  static inline int transfers = 0;
  Counted() = default;
  Counted(const Counted&) { ++transfers; }
  Counted(Counted&&) noexcept { ++transfers; }
  Counted& operator=(const Counted&) {
    ++transfers;
    return *this;
  }
  Counted& operator=(Counted&&) noexcept {
    ++transfers;
    return *this;
  }
};

// The capacity grows by a tenth at a time, but the entries must not move at each growth:
// that would cost about ten moves per entry, and a growing share of the time of a large list.
TEST(SortedListStorageTest, GrowingMovesEachEntryOnlyAFewTimes) {
  constexpr int kAdds = 20000;
  clsSortedList<Counted> list;
  int resizes = 0;
  Counted::transfers = 0;
  for (int i = 1; i <= kAdds; ++i) {
    const int before = list.Capacity();
    list.Add(std::to_string(i), Counted());
    if (list.Capacity() != before) ++resizes;
  }
  EXPECT_GT(resizes, 60);
  // Two moves come with each Add (into the slot, into the storage); a doubling allocation
  // moves each entry about once more.
  EXPECT_LE(Counted::transfers, 4 * kAdds);
}

TEST(SortedListStorageTest, StepAtLiveCount125IsTwelve) {
  List list;
  AddNumbers(list, 133);
  ASSERT_EQ(list.Capacity(), 133);
  for (int i = 1; i <= 8; ++i) list.Remove(std::to_string(i));
  ASSERT_EQ(list.Count(), 125);
  ASSERT_EQ(list.UsedCount(), 133);
  list.Add("500", "");  // full: resizes at a live count of 125
  EXPECT_EQ(list.Capacity(), 133 + 12);
  EXPECT_EQ(list.ShrinkThreshold(), 125 - 12);
}

TEST(SortedListStorageTest, LookupOnARemovedSlotCompactsAndShrinks) {
  List list;
  AddNumbers(list, 101);
  ASSERT_EQ(list.Capacity(), 110);
  ASSERT_EQ(list.ShrinkThreshold(), 90);
  for (int i = 1; i <= 20; ++i) list.Remove(std::to_string(i * 5));
  // Removals only mark their slots.
  EXPECT_EQ(list.Count(), 81);
  EXPECT_EQ(list.UsedCount(), 101);
  EXPECT_EQ(list.Capacity(), 110);

  EXPECT_FALSE(list.Exists("35"));
  EXPECT_EQ(list.UsedCount(), 81);
  EXPECT_EQ(list.Capacity(), 91);
  EXPECT_EQ(list.ShrinkThreshold(), 71);
  const Strings keys = list.Keys();
  ASSERT_EQ(keys.size(), 81u);
  EXPECT_EQ(keys.front(), "1");
  EXPECT_EQ(keys[3], "4");
  EXPECT_EQ(keys[4], "6");
  EXPECT_EQ(keys.back(), "101");
}

TEST(SortedListStorageTest, LookupThatMissesRemovedSlotsLeavesThem) {
  List list;
  AddNumbers(list, 30);
  list.Remove("30");
  EXPECT_TRUE(list.Exists("1"));
  EXPECT_FALSE(list.Exists("31"));
  EXPECT_EQ(list.UsedCount(), 30);
  EXPECT_EQ(list.Count(), 29);
}

// The first probe of a lookup: (1 + used) / 2 with a half going to the even neighbour. With
// equal keys the probe is the slot a Remove hits; a short range of equal keys keeps the order
// of addition, so the missing value names the slot.
TEST(SortedListStorageTest, FirstProbeRoundsHalfToEven) {
  struct Probe {
    int used;
    int slot;
  };
  static constexpr Probe kProbes[] = {{1, 1}, {2, 2}, {3, 2},  {4, 2},  {5, 3},
                                      {6, 4}, {8, 4}, {10, 6}, {12, 6}, {14, 8}};
  for (const Probe& p : kProbes) {
    List list;
    Strings values;
    for (int i = 1; i <= p.used; ++i) {
      values.emplace_back("v").append(std::to_string(i));
      list.Add("7", values.back());
    }
    list.Remove("7");
    values.erase(values.begin() + (p.slot - 1));
    EXPECT_EQ(list.Items(), values) << p.used << " used slots";
  }
}

TEST(SortedListStorageTest, ClearDropsEntriesAndStorageButKeepsTheMode) {
  List list = TextList();
  list.Add("b", "1");
  list.Add("a", "2");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.UsedCount(), 0);
  EXPECT_EQ(list.Capacity(), 0);
  EXPECT_EQ(list.SortMode(), 1);
  EXPECT_TRUE(list.Keys().empty());
  list.Add("z", "3");
  list.Add("Y", "4");
  EXPECT_EQ(list.Keys(), (Strings{"Y", "z"}));
  EXPECT_EQ(list.Capacity(), 10);
}

// --- Errors -------------------------------------------------------------------------------

TEST(SortedListErrorTest, NumericModeRefusesTextKeys) {
  List list;
  EXPECT_EQ(list.SortMode(), 0);
  SortedListError e = ErrorOf([&] { list.Add("word", "v"); });
  EXPECT_EQ(e.number(), -2147221503);
  EXPECT_EQ(e.description(), "Key Invalid: Text keys are invalid when SortMode is Numeric");
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.UsedCount(), 0);
  EXPECT_EQ(list.Capacity(), 0);

  e = ErrorOf([&] { list.Exists("word"); });
  EXPECT_EQ(e.number(), -2147221503);
  EXPECT_EQ(e.description(), "Key Invalid: Text keys are invalid when SortMode is Numeric");
}

TEST(SortedListErrorTest, SortModeChangesOnlyWhileEmpty) {
  List list;
  list.SortMode(1);
  EXPECT_EQ(list.SortMode(), 1);
  list.Add("entry", "v");
  const SortedListError e = ErrorOf([&] { list.SortMode(0); });
  EXPECT_EQ(e.number(), -2147221501);
  EXPECT_EQ(e.description(),
            "SortMode Failure: You cannot change the SortMode unless the list is empty.");
  EXPECT_EQ(list.SortMode(), 1);
  EXPECT_EQ(list.Keys(), Strings{"entry"});

  list.Remove("ENTRY");
  list.SortMode(0);
  EXPECT_EQ(list.SortMode(), 0);
  list.SortMode(-7);  // any value is text mode
  list.Add("b", "");
  list.Add("A", "");
  EXPECT_EQ(list.Keys(), (Strings{"A", "b"}));
}

// Removed entries of the old mode would take part in later sorts under the new one; a text
// key there would make every numeric sort fail.
TEST(SortedListErrorTest, ModeChangeDropsRemovedSlots) {
  List list = TextList();
  list.Add("some text", "");
  list.Add("more text", "");
  list.Remove("some text");
  list.RemoveTop();
  ASSERT_EQ(list.Count(), 0);
  ASSERT_EQ(list.UsedCount(), 2);
  list.SortMode(0);
  EXPECT_EQ(list.UsedCount(), 0);
  list.Add("5", "five");
  list.Add("3", "three");
  EXPECT_EQ(list.Items(), (Strings{"three", "five"}));
  EXPECT_TRUE(list.Exists("5"));
}

TEST(SortedListErrorTest, NumericLookupsFailOnTextKeysOnlyWhenThereIsSomethingToCompare) {
  List list;
  EXPECT_EQ(list.Item("word"), "");
  list.Remove("word");

  list.Add("1", "one");
  SortedListError e = ErrorOf([&] { list.Item("word"); });
  EXPECT_EQ(e.number(), kSortedListKeyConversion);
  EXPECT_THROW(list.Item("word"), SortedListConversionError);
  EXPECT_THROW(list.Remove("word"), SortedListConversionError);
  EXPECT_EQ(list.Count(), 1);

  // Removed slots still count as something to compare with.
  list.Remove("1");
  EXPECT_THROW(list.Remove("word"), SortedListConversionError);
}

// --- Order --------------------------------------------------------------------------------

TEST(SortedListOrderTest, NumericAndTextModesOrderNumbersDifferently) {
  const Strings input = {"10", "9", "2.5", "3", "2"};
  List numeric;
  List text = TextList();
  for (const std::string& k : input) {
    numeric.Add(k, "v" + k);
    text.Add(k, "v" + k);
  }
  EXPECT_EQ(numeric.Keys(), (Strings{"2", "2.5", "3", "9", "10"}));
  EXPECT_EQ(numeric.Items(), (Strings{"v2", "v2.5", "v3", "v9", "v10"}));
  EXPECT_EQ(text.Keys(), (Strings{"10", "2", "2.5", "3", "9"}));
}

TEST(SortedListOrderTest, NumericKeysAcceptOneSyntaxEverywhere) {
  struct Case {
    const char* key;
    bool is_number;
    double value;
  };
  static constexpr Case kCases[] = {
      {"7", true, 7},      {" 2.5 ", true, 2.5}, {"\t-3\t", true, -3}, {"+4", true, 4},
      {".5", true, 0.5},   {"5.", true, 5},      {"1e3", true, 1000},  {"2.5E-1", true, 0.25},
      {"-0", true, 0},     {"", false, 0},       {"  ", false, 0},     {"word", false, 0},
      {"1,5", false, 0},   {"0x10", false, 0},   {"inf", false, 0},    {"nan", false, 0},
      {"1e", false, 0},    {"--1", false, 0},    {"+-1", false, 0},    {"1 2", false, 0},
      {"1e999", false, 0}, {".", false, 0},      {"1.2.3", false, 0},  {"12abc", false, 0},
  };
  for (const Case& c : kCases) {
    List list;
    list.Add("0.125", "probe");
    bool added = true;
    try {
      list.Add(c.key, "case");
    } catch (const SortedListError& e) {
      EXPECT_EQ(e.number(), kSortedListKeyInvalid);
      added = false;
    }
    EXPECT_EQ(added, c.is_number) << '"' << c.key << '"';
    if (c.is_number) {
      // The same reading orders and finds the key.
      EXPECT_EQ(list.Keys().front(), c.value < 0.125 ? c.key : "0.125") << c.key;
      EXPECT_TRUE(list.Exists(std::to_string(c.value))) << c.key;
      EXPECT_EQ(list.Item(c.key), "case") << c.key;
    } else {
      EXPECT_THROW(list.Exists(c.key), SortedListError) << '"' << c.key << '"';
      EXPECT_THROW(list.Item(c.key), SortedListConversionError) << '"' << c.key << '"';
    }
  }
}

TEST(SortedListOrderTest, TextModeIgnoresCase) {
  List list = TextList();
  list.Add("Hello World.mp3", "first");
  EXPECT_TRUE(list.Exists("hello world.MP3"));
  EXPECT_TRUE(list.Exists("HELLO WORLD.MP3"));
  EXPECT_FALSE(list.Exists("Hello World.mp4"));
  EXPECT_EQ(list.Item("HELLO world.mp3"), "first");

  list.Add("hello world.mp3", "second");
  EXPECT_EQ(list.Count(), 2);
  Strings keys = list.Keys();
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (Strings{"Hello World.mp3", "hello world.mp3"}));

  list.Remove("HELLO WORLD.MP3");
  EXPECT_EQ(list.Count(), 1);
  EXPECT_TRUE(list.Exists("hello world.mp3"));
}

TEST(SortedListOrderTest, TextModeUsesTheLocalesCaseBlindOrder) {
  List list = TextList();
  for (const char* k : {"banana", "Cherry", "apple", "Banana split", "APPLE PIE"}) list.Add(k, k);
  EXPECT_EQ(list.Keys(), (Strings{"apple", "APPLE PIE", "banana", "Banana split", "Cherry"}));
}

TEST(SortedListOrderTest, DuplicatesStaySeparateAndLeaveOneAtATime) {
  List list;
  for (const char* k : {"2", "1", "2", "2"}) list.Add(k, "");
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Keys(), (Strings{"1", "2", "2", "2"}));
  list.Remove("2");
  EXPECT_EQ(list.Keys(), (Strings{"1", "2", "2"}));
  list.Remove("2.0");
  list.Remove("2");
  EXPECT_EQ(list.Keys(), Strings{"1"});
  list.Remove("2");
  EXPECT_EQ(list.Count(), 1);
}

TEST(SortedListOrderTest, ManyEqualKeysSortAndLeave) {
  List list = TextList();
  for (int i = 0; i < 2000; ++i) list.Add(i % 2 ? "Same" : "same", std::to_string(i));
  list.Add("other", "x");
  EXPECT_EQ(list.Keys().front(), "other");
  EXPECT_EQ(list.Items().size(), 2001u);
  for (int i = 0; i < 2000; ++i) list.Remove("SAME");
  EXPECT_EQ(list.Keys(), Strings{"other"});
  EXPECT_FALSE(list.Exists("same"));
  EXPECT_EQ(list.UsedCount(), 1);
}

// --- Empty lists and the first entry ------------------------------------------------------

TEST(SortedListTopTest, EmptyListsGiveEmptyResults) {
  List fresh;
  List emptied = TextList();
  emptied.Add("a", "1");
  emptied.Add("b", "2");
  emptied.Remove("a");
  emptied.RemoveTop();
  for (List* list : {&fresh, &emptied}) {
    EXPECT_TRUE(list->Keys().empty());
    EXPECT_TRUE(list->Items().empty());
    List::TopValue top = std::string("stale");
    list->GetTop(top);
    ASSERT_TRUE(std::holds_alternative<int32_t>(top));
    EXPECT_EQ(std::get<int32_t>(top), 0);
    list->RemoveTop();
    EXPECT_EQ(list->Count(), 0);
  }
  EXPECT_EQ(emptied.Item("a"), "");
  emptied.Remove("a");
  EXPECT_EQ(emptied.Count(), 0);
}

TEST(SortedListTopTest, TopIsTheFirstLiveEntryInKeyOrder) {
  List list = TextList();
  list.Add("cherry", "3");
  list.Add("Apple", "1");
  list.Add("banana", "2");
  List::TopValue top;
  list.GetTop(top);
  EXPECT_EQ(std::get<std::string>(top), "1");
  EXPECT_EQ(list.Count(), 3);

  list.RemoveTop();
  list.GetTop(top);
  EXPECT_EQ(std::get<std::string>(top), "2");
  EXPECT_EQ(list.Keys(), (Strings{"banana", "cherry"}));
  EXPECT_EQ(list.Item("APPLE"), "");
  EXPECT_EQ(list.Item("Cherry"), "3");
}

TEST(SortedListTopTest, ValuesMayBeSharedObjects) {
  clsSortedList<std::shared_ptr<int>> list;
  auto shared = std::make_shared<int>(1);
  list.Add("1", shared);
  *shared = 42;
  EXPECT_EQ(*list.Item("1"), 42);
  list.Remove("1");
  EXPECT_EQ(shared.use_count(), 1);  // a removed entry lets go of its value
}

// --- Sorting ------------------------------------------------------------------------------

TEST(SortedListSortTest, ComputesEachSortKeyOnceAndComparesThem) {
  int compares = 0;
  int sort_keys = 0;
  List list(std::make_unique<CountingCollator>(&compares, &sort_keys));
  list.SortMode(1);
  for (int i = 500; i > 0; --i) list.Add("Track " + std::to_string(i), "");
  EXPECT_EQ(list.Keys().size(), 500u);
  EXPECT_TRUE(list.Exists("TRACK 250"));
  EXPECT_EQ(sort_keys, 501);
  EXPECT_EQ(compares, 0);
}

// Random keys of a few letters in mixed case with some accents, so that equal keys occur.
Strings RandomKeys(std::mt19937& random, int count) {
  static const char* const kPieces[] = {"a", "B", "c", "D", "e", "\xC3\xA9", "\xC3\x89",
                                        " ", "1", "2", "-", "o", "\xC3\xB6", "Z"};
  std::uniform_int_distribution<int> length(0, 4);
  std::uniform_int_distribution<int> piece(0, std::size(kPieces) - 1);
  Strings keys(count);
  for (std::string& k : keys) {
    for (int n = length(random); n > 0; --n) k += kPieces[piece(random)];
  }
  return keys;
}

// `keys` must be `expected` up to the order of equal keys: at every place a key equal to the
// expected one, and, when `same_texts`, the same texts.
void ExpectSameOrder(const Strings& keys, const Strings& expected, Collator& collator,
                     bool same_texts = true) {
  ASSERT_EQ(keys.size(), expected.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(collator.Compare(keys[i], expected[i]), 0) << "place " << i;
  }
  if (!same_texts) return;
  Strings a = keys;
  Strings b = expected;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
}

TEST(SortedListSortTest, TextOrderMatchesTheCollatorAtEverySize) {
  std::unique_ptr<Collator> collator = MakeCaseBlindCollator();
  auto before = [&](const std::string& a, const std::string& b) {
    return collator->Compare(a, b) < 0;
  };
  std::mt19937 random(20260101);
  for (int count : {0, 1, 2, 14, 15, 16, 17, 31, 100, 1000, 20000}) {
    Strings input = RandomKeys(random, count);
    List list = TextList();
    for (const std::string& k : input) list.Add(k, k);
    Strings expected = input;
    std::stable_sort(expected.begin(), expected.end(), before);
    ExpectSameOrder(list.Keys(), expected, *collator);
    EXPECT_EQ(list.Items(), list.Keys());

    // Sorted and reversed input sort alike.
    List again = TextList();
    for (auto k = expected.rbegin(); k != expected.rend(); ++k) again.Add(*k, "");
    ExpectSameOrder(again.Keys(), expected, *collator);
  }
}

TEST(SortedListSortTest, RemovalsAndLateAdditionsKeepTheOrder) {
  std::unique_ptr<Collator> collator = MakeCaseBlindCollator();
  auto before = [&](const std::string& a, const std::string& b) {
    return collator->Compare(a, b) < 0;
  };
  std::mt19937 random(7);
  List list = TextList();
  Strings live;
  for (int round = 0; round < 20; ++round) {
    for (const std::string& k : RandomKeys(random, 300)) {
      list.Add(k, k);
      live.push_back(k);
    }
    for (int n = 0; n < 100; ++n) {
      const std::string k = RandomKeys(random, 1)[0];
      const auto found = std::find_if(live.begin(), live.end(), [&](const std::string& s) {
        return collator->Compare(s, k) == 0;
      });
      EXPECT_EQ(list.Exists(k), found != live.end()) << k;
      if (found != live.end()) live.erase(found);
      list.Remove(k);
    }
    ASSERT_EQ(list.Count(), static_cast<int32_t>(live.size()));
    Strings expected = live;
    std::stable_sort(expected.begin(), expected.end(), before);
    // A removal takes one of the equal keys, not necessarily the same text.
    ExpectSameOrder(list.Keys(), expected, *collator, /*same_texts=*/false);
  }
}

// The sort as a plain sequence of steps on copies of (key, value) records, slots numbered from
// 1, drawing its pivots from a generator of its own. The list's sort must leave equal keys in
// exactly the places this one does.
class StepByStepSort {
 public:
  using Record = std::pair<std::string, std::string>;
  using Compare = std::function<int(const std::string&, const std::string&)>;

  StepByStepSort(std::vector<Record> records, Compare compare)
      : slots_(std::move(records)), compare_(std::move(compare)) {}

  Strings SortedValues() {
    QuickSort(0, 0);
    Strings values;
    for (const Record& r : slots_) values.push_back(r.second);
    return values;
  }

 private:
  Record& S(int n) { return slots_[n - 1]; }

  void QuickSort(int low, int high) {
    if (low == 0) {
      high = static_cast<int>(slots_.size());
      low = 1;
    }
    if (high - low <= 14) return SelectionSort(low, high);
    const int c = static_cast<int>(std::floor(random_.Next() * double(high - low + 1) + low));
    const Record p = S(c);
    S(c) = S(low);
    int i = high;
    int j = low;
    int split = 0;
    for (;;) {
      for (;;) {
        if (compare_(S(i).first, p.first) == -1) break;
        i = i - 1;
        if (i <= j) break;
      }
      if (i <= j) {
        S(j) = p;
        split = j;
        break;
      }
      S(j) = S(i);
      j = j + 1;
      for (;;) {
        if (compare_(S(j).first, p.first) != -1) break;
        j = j + 1;
        if (j >= i) break;
      }
      if (j >= i) {
        S(i) = p;
        split = i;
        break;
      }
      S(i) = S(j);
    }
    QuickSort(low, split - 1);
    QuickSort(split + 1, high);
  }

  void SelectionSort(int low, int high) {
    for (int i = low; i <= high - 1; ++i) {
      Record m = S(i);
      int k = i;
      for (int j = i + 1; j <= high; ++j) {
        if (compare_(S(j).first, m.first) == -1) {
          m = S(j);
          k = j;
        }
      }
      S(k) = S(i);
      S(i) = m;
    }
  }

  std::vector<Record> slots_;
  Compare compare_;
  sorted_list_detail::PivotRandom random_;
};

TEST(SortedListSortTest, EqualKeysEndWhereTheStepsPutThem) {
  std::unique_ptr<Collator> collator = MakeCaseBlindCollator();
  auto by_text = [&](const std::string& a, const std::string& b) {
    return collator->Compare(a, b);
  };
  auto by_number = [](const std::string& a, const std::string& b) {
    const double x = std::stod(a);
    const double y = std::stod(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  };
  struct Input {
    int count;
    int distinct;  // keys drawn from this many numbers
  };
  static constexpr Input kInputs[] = {{40, 1}, {600, 1}, {600, 3}, {3000, 20}, {3000, 3000}};
  std::mt19937 random(3);
  for (const Input& in : kInputs) {
    for (const bool text : {false, true}) {
      std::uniform_int_distribution<int> pick(0, in.distinct - 1);
      std::vector<StepByStepSort::Record> records;
      List list;
      list.SortMode(text ? 1 : 0);
      for (int i = 0; i < in.count; ++i) {
        const int n = pick(random);
        // Text keys that differ only in case are equal.
        std::string key = text ? (i % 2 ? "Key " : "KEY ") + std::to_string(n) : std::to_string(n);
        records.emplace_back(key, std::to_string(i));
        list.Add(key, std::to_string(i));
      }
      StepByStepSort steps(records, text ? StepByStepSort::Compare(by_text) : by_number);
      EXPECT_EQ(list.Items(), steps.SortedValues())
          << in.count << " keys, " << in.distinct << " distinct, text " << text;
    }
  }
}

TEST(SortedListSortTest, NumericOrderMatchesTheNumbers) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> number(-1e6, 1e6);
  std::vector<double> values(5000);
  List list;
  for (double& v : values) {
    v = std::round(number(random) * 100) / 100;
    list.Add(std::to_string(v), "");
  }
  std::sort(values.begin(), values.end());
  const Strings keys = list.Keys();
  ASSERT_EQ(keys.size(), values.size());
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(std::stod(keys[i]), values[i]) << i;
}

// The order of `count` keys that the sort's own pivot draws make as bad as it can be for a
// quicksort without a limit on its partitions (McIlroy's adversary): every comparison of two
// keys not yet given a value gives the one that is not the pivot candidate the next value,
// counting up from the smallest (every pivot is small: long scans) or down from the largest
// (every pivot is large: a recursion as deep as the folder is long). Key i of the result
// belongs in slot i.
std::vector<int> KeysAgainstThePivots(int count, bool small_pivots) {
  const int gas = small_pivots ? count : -1;  // beyond every value handed out
  std::vector<int> value(static_cast<std::size_t>(count), gas);
  std::vector<int> slots(static_cast<std::size_t>(count));
  std::iota(slots.begin(), slots.end(), 0);
  int next = small_pivots ? 0 : count - 1;
  int candidate = 0;
  const auto compare = [&](int x, int y) {
    if (value[x] == gas && value[y] == gas) {
      value[x == candidate ? x : y] = next;
      next += small_pivots ? 1 : -1;
    }
    if (value[x] == gas) {
      candidate = x;
    } else if (value[y] == gas) {
      candidate = y;
    }
    return value[x] < value[y] ? -1 : (value[x] > value[y] ? 1 : 0);
  };
  sorted_list_detail::PivotRandom random;
  sorted_list_detail::SortSlots(slots.data(), count, compare, random, INT_MAX);
  return value;
}

// Comparisons that sorting `keys` costs.
long long ComparisonsToSort(std::vector<int> keys, int32_t depth_limit = -1) {
  long long comparisons = 0;
  const auto compare = [&](int a, int b) {
    ++comparisons;
    return a < b ? -1 : (a > b ? 1 : 0);
  };
  sorted_list_detail::PivotRandom random;
  sorted_list_detail::SortSlots(keys.data(), static_cast<int32_t>(keys.size()), compare, random,
                                depth_limit);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  return comparisons;
}

// Runs `body` on a thread with a small stack, as a program's second thread, or Windows' main
// thread, may have: a sort that recursed once per key would not fit.
void OnASmallStack(void (*body)(void*), void* data) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 192 * 1024), 0);
  struct Call {
    void (*body)(void*);
    void* data;
  } call{body, data};
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* c) -> void* {
                  static_cast<Call*>(c)->body(static_cast<Call*>(c)->data);
                  return nullptr;
                },
                &call),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// A folder whose listing order is chosen against the fixed pivot draws makes a plain quicksort
// quadratic, or as deep as the folder is long; the list's sort stays within n log n, on a
// small stack, and puts the keys in order.
TEST(SortedListSortTest, KeysChosenAgainstThePivotsCostNoMoreThanNLogN) {
  constexpr int kCount = 6000;
  const double n_log_n = kCount * std::log2(kCount);
  for (const bool small_pivots : {true, false}) {
    const std::vector<int> keys = KeysAgainstThePivots(kCount, small_pivots);
    EXPECT_GT(ComparisonsToSort(keys, INT_MAX), 10 * n_log_n) << "a hard input " << small_pivots;
    EXPECT_LT(ComparisonsToSort(keys), 8 * n_log_n) << small_pivots;

    struct Run {
      const std::vector<int>& keys;
      Strings sorted;
    } run{keys, {}};
    OnASmallStack(
        [](void* data) {
          Run& r = *static_cast<Run*>(data);
          List list;
          for (const int key : r.keys) list.Add(std::to_string(key), "");
          r.sorted = list.Keys();
        },
        &run);
    ASSERT_EQ(run.sorted.size(), keys.size());
    for (std::size_t i = 1; i < run.sorted.size(); ++i) {
      ASSERT_LE(std::stoi(run.sorted[i - 1]), std::stoi(run.sorted[i])) << i;
    }
  }
}

}  // namespace
}  // namespace velmora
