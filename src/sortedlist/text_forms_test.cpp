#include "sortedlist/text_forms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sortedlist/sorted_list.h"
#include "testing/collation_names.h"

namespace velmora {
namespace {

using Strings = std::vector<std::string>;
using List = clsSortedList<std::string>;

// Texts a collation treats in every way it can: case, accents precomposed and combining,
// digits, punctuation, blanks, non-Latin scripts, equal and empty keys, ill-formed UTF-8.
const Strings& TableTexts() {
  static const Strings texts = {
      "",
      "",
      "a",
      "A",
      "ab",
      "aB",
      "B",
      "10",
      "9",
      "2.5",
      "track 2.mp3",
      "Track 10.mp3",
      " x",
      "x ",
      "a-b",
      "r\xC3\xA9sum\xC3\xA9",
      "RESUME",
      "R\xC3\x89SUM\xC3\x89",
      "re\xCC\x81sume\xCC\x81",  // combining acute accents
      "stra\xC3\x9F"
      "e",
      "STRASSE",
      "\xE6\x97\xA5\xE6\x9C\xAC",                          // CJK
      "\xD0\x9C\xD1\x83\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0",  // Cyrillic
      "\xCE\xA9\xCE\xB4\xCE\xAE",                          // Greek
      "\xE0\xB9\x80\xE0\xB8\x81",                          // Thai, vowel written first
      "\xF0\x9F\x8E\xB5 song",
      "\x80",
      "a\xC3",
      std::string("a\0b", 3),
  };
  return texts;
}

PackedTexts Pack(const Strings& texts) {
  PackedTexts packed;
  for (const std::string& t : texts) packed.push_back(t);
  return packed;
}

// The table's texts, then random names: `count` keys in all.
Strings Keys(size_t count) {
  Strings keys = TableTexts();
  if (count > keys.size()) {
    const Strings more = testing::RandomCollationNames(7, static_cast<int>(count - keys.size()),
                                                       /*max_pieces=*/4, /*repeat_percent=*/5);
    keys.insert(keys.end(), more.begin(), more.end());
  }
  keys.resize(count);
  return keys;
}

TEST(PackedTextsTest, KeepsTextsApartInOneBuffer) {
  PackedTexts texts = Pack({"one", "", std::string("t\0o", 3)});
  PackedTexts more = Pack({"", "four"});
  texts.Append(more);
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0], "one");
  EXPECT_EQ(texts[1], "");
  EXPECT_EQ(texts[2], std::string_view("t\0o", 3));
  EXPECT_EQ(texts[3], "");
  EXPECT_EQ(texts[4], "four");
  EXPECT_EQ(texts.bytes(), 10u);
  texts.clear();
  EXPECT_TRUE(texts.empty());
}

// Whatever the number of threads, each form is byte for byte the collator's sort key, at
// sizes below, at and above the point where the work is split (and shares of unequal size).
TEST(TextFormsTest, FormsAreTheCollatorsSortKeysOnAnyNumberOfThreads) {
  std::unique_ptr<Collator> collator = MakeCaseBlindCollator();
  for (const size_t count : {size_t{0}, size_t{1}, TableTexts().size(), kParallelFormsThreshold - 1,
                             kParallelFormsThreshold, 3 * kParallelFormsThreshold + 7}) {
    const Strings keys = Keys(count);
    const PackedTexts packed = Pack(keys);
    for (const int threads : {1, 2, 3, 8, FormThreads()}) {
      const PackedTexts forms = MakeTextForms(*collator, packed, threads);
      ASSERT_EQ(forms.size(), keys.size()) << count << " keys, " << threads << " threads";
      for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(forms[i], collator->SortKey(keys[i]))
            << count << " keys, " << threads << " threads, key " << i;
      }
    }
  }
}

// A collator that counts what it keys on which thread and cannot be cloned, or hands out
// clones of the real collator that count too.
class CountingCollator : public Collator {
 public:
  CountingCollator(bool clonable, std::atomic<int>* keyed, std::atomic<int>* clones)
      : inner_(MakeCaseBlindCollator()), clonable_(clonable), keyed_(keyed), clones_(clones) {}
  int Compare(std::string_view a, std::string_view b) override { return inner_->Compare(a, b); }
  std::string SortKey(std::string_view text) override { return inner_->SortKey(text); }
  void AppendSortKey(std::string_view text, std::string* out) override {
    if (std::this_thread::get_id() != owner_) ++*keyed_;
    inner_->AppendSortKey(text, out);
  }
  std::unique_ptr<Collator> Clone() override {
    if (!clonable_) return nullptr;
    ++*clones_;
    auto copy = std::make_unique<CountingCollator>(true, keyed_, clones_);
    copy->owner_ = owner_;
    return copy;
  }

 private:
  std::unique_ptr<Collator> inner_;
  bool clonable_;
  std::atomic<int>* keyed_;  // keys made off the owner's thread
  std::atomic<int>* clones_;
  std::thread::id owner_ = std::this_thread::get_id();
};

TEST(TextFormsTest, WorkGoesToClonesOnWorkersOrStaysOnTheCallingThread) {
  const Strings keys = Keys(2 * kParallelFormsThreshold);
  const PackedTexts packed = Pack(keys);
  std::unique_ptr<Collator> plain = MakeCaseBlindCollator();
  const struct {
    bool clonable;
    int threads;
    size_t count;
    bool on_workers;
  } kCases[] = {
      {true, 4, keys.size(), true},
      {true, 1, keys.size(), false},
      {true, 4, kParallelFormsThreshold - 1, false},
      {false, 4, keys.size(), false},  // no clone: all on the calling thread
  };
  for (const auto& c : kCases) {
    std::atomic<int> keyed{0};
    std::atomic<int> clones{0};
    CountingCollator collator(c.clonable, &keyed, &clones);
    PackedTexts some;
    for (size_t i = 0; i < c.count; ++i) some.push_back(packed[i]);
    const PackedTexts forms = MakeTextForms(collator, some, c.threads);
    ASSERT_EQ(forms.size(), c.count);
    for (size_t i = 0; i < c.count; ++i) ASSERT_EQ(forms[i], plain->SortKey(keys[i])) << i;
    if (c.on_workers) {
      EXPECT_EQ(clones.load(), c.threads - 1);
      // The calling thread made one share, the workers the rest.
      EXPECT_EQ(keyed.load(), static_cast<int>(c.count - c.count / c.threads));
    } else {
      EXPECT_EQ(keyed.load(), 0);
    }
  }
}

TEST(TextFormsTest, ACloneMakesTheSameKeysOnAnotherThread) {
  std::unique_ptr<Collator> collator = MakeCaseBlindCollator();
  std::unique_ptr<Collator> clone = collator->Clone();
  ASSERT_NE(clone, nullptr);
  const PackedTexts keys = Pack(TableTexts());
  PackedTexts forms;
  std::thread worker([&] { AppendTextForms(*clone, keys, &forms); });
  worker.join();
  ASSERT_EQ(forms.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(forms[i], collator->SortKey(keys[i])) << i;
    EXPECT_EQ(clone->Compare(keys[i], "b"), collator->Compare(keys[i], "b")) << i;
  }
}

// Feeds `keys` to `pipeline` one by one as a listing would, starting it where it asks to be
// started with a Clone() of `collator`, and returns the forms Finish gives, or those made on
// this thread when it did not start.
PackedTexts FedForms(FormPipeline& pipeline, Collator& collator, const Strings& keys) {
  PackedTexts packed;
  for (const std::string& key : keys) {
    packed.push_back(key);
    if (pipeline.WantsStart(packed)) pipeline.Start(collator.Clone());
    pipeline.Feed(packed);
  }
  if (pipeline.running()) return pipeline.Finish(packed);
  PackedTexts forms;
  AppendTextForms(collator, packed, &forms);
  return forms;
}

// Forms made while the keys come are byte for byte the collator's sort keys, in the keys'
// order, for runs that end on a batch, just after one and well inside one, on any number of
// workers; and a pipeline serves one run of keys after another.
TEST(FormPipelineTest, FormsAreTheCollatorsSortKeysInTheKeysOrder) {
  std::unique_ptr<Collator> collator = MakeCaseBlindCollator();
  for (const int workers : {1, 2, 7}) {
    FormPipeline pipeline(workers);
    for (const size_t count : {kParallelFormsThreshold - 1, kParallelFormsThreshold,
                               kParallelFormsThreshold + 1, 3 * kParallelFormsThreshold + 777}) {
      const Strings keys = Keys(count);
      const PackedTexts forms = FedForms(pipeline, *collator, keys);
      EXPECT_FALSE(pipeline.running());
      ASSERT_EQ(forms.size(), keys.size()) << count << " keys, " << workers << " workers";
      for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(forms[i], collator->SortKey(keys[i]))
            << count << " keys, " << workers << " workers, key " << i;
      }
      pipeline.Stop();  // as the owner does between runs
    }
  }
}

// A collator whose clones count how many of them live and how many keys they made, and may
// take their time over each key.
class LiveCloneCollator : public Collator {
 public:
  struct Counts {
    std::atomic<int> live{0};
    std::atomic<int> keyed{0};
  };
  LiveCloneCollator(Counts* counts, bool clonable, std::chrono::microseconds per_key)
      : inner_(MakeCaseBlindCollator()), counts_(counts), clonable_(clonable), per_key_(per_key) {}
  int Compare(std::string_view a, std::string_view b) override { return inner_->Compare(a, b); }
  std::string SortKey(std::string_view text) override { return inner_->SortKey(text); }
  void AppendSortKey(std::string_view text, std::string* out) override {
    if (is_clone_) {
      if (per_key_.count() > 0) std::this_thread::sleep_for(per_key_);
      ++counts_->keyed;
    }
    inner_->AppendSortKey(text, out);
  }
  std::unique_ptr<Collator> Clone() override {
    if (!clonable_) return nullptr;
    auto copy = std::make_unique<LiveCloneCollator>(counts_, true, per_key_);
    copy->is_clone_ = true;
    ++counts_->live;
    return copy;
  }
  ~LiveCloneCollator() override {
    if (is_clone_) --counts_->live;
  }

 private:
  std::unique_ptr<Collator> inner_;
  Counts* counts_;
  bool clonable_;
  std::chrono::microseconds per_key_;
  bool is_clone_ = false;
};

// A pipeline that cannot have its collator cloned does not start: the caller makes the forms.
TEST(FormPipelineTest, ACollatorThatCannotBeClonedStartsNothing) {
  LiveCloneCollator::Counts counts;
  LiveCloneCollator collator(&counts, /*clonable=*/false, std::chrono::microseconds(0));
  FormPipeline pipeline(4);
  PackedTexts packed = Pack(Keys(kParallelFormsThreshold));
  ASSERT_TRUE(pipeline.WantsStart(packed));
  pipeline.Start(collator.Clone());
  EXPECT_FALSE(pipeline.running());
  EXPECT_FALSE(pipeline.WantsStart(packed));  // tried once for this run
  pipeline.Feed(packed);                      // harmless
  pipeline.Stop();
  EXPECT_TRUE(pipeline.WantsStart(packed));  // a new run may try again
}

// Stop, and the pipeline's end, leave no worker behind: each worker stops within the key it
// is making, so slow keys in batches still waiting are not made; the pipeline then serves a
// new run of keys.
TEST(FormPipelineTest, StopEndsTheWorkersAtOnce) {
  LiveCloneCollator::Counts counts;
  LiveCloneCollator slow(&counts, /*clonable=*/true, std::chrono::microseconds(200));
  const Strings keys = Keys(4 * kParallelFormsThreshold);
  const int workers = 3;
  {
    FormPipeline pipeline(workers);
    PackedTexts packed;
    for (const std::string& key : keys) {
      packed.push_back(key);
      if (pipeline.WantsStart(packed)) pipeline.Start(slow.Clone());
      pipeline.Feed(packed);
    }
    ASSERT_TRUE(pipeline.running());
    EXPECT_EQ(counts.live.load(), workers + 1);  // the workers' clones and the caller's
    const int keyed_at_stop = counts.keyed.load();
    pipeline.Stop();
    EXPECT_EQ(counts.live.load(), 0);
    // A worker may end the key it was making, and begin one more before Stop comes.
    EXPECT_LE(counts.keyed.load(), keyed_at_stop + 2 * workers);
    EXPECT_LT(counts.keyed.load(), static_cast<int>(keys.size()));
    EXPECT_FALSE(pipeline.running());

    // A new run, cut short by the pipeline's own end.
    packed.clear();
    for (const std::string& key : keys) {
      packed.push_back(key);
      if (pipeline.WantsStart(packed)) pipeline.Start(slow.Clone());
      pipeline.Feed(packed);
    }
    EXPECT_TRUE(pipeline.running());
  }
  EXPECT_EQ(counts.live.load(), 0);
}

// A list filled with forms made on workers holds the same entries in the same order, equal
// keys included, as one filled by Add: the sort takes the same steps.
TEST(SortedListWithFormsTest, OrderEqualsThatOfAdd) {
  for (const size_t count : {TableTexts().size(), 3 * kParallelFormsThreshold + 1}) {
    const Strings keys = Keys(count);
    List by_add;
    by_add.SortMode(1);
    for (size_t i = 0; i < keys.size(); ++i) by_add.Add(keys[i], std::to_string(i));

    List with_forms;
    with_forms.SortMode(1);
    const PackedTexts packed = Pack(keys);
    const PackedTexts forms = with_forms.MakeForms(packed);
    with_forms.Reserve(static_cast<int32_t>(keys.size()), packed.bytes(), forms.bytes());
    for (size_t i = 0; i < keys.size(); ++i) {
      with_forms.AddWithForm(packed[i], forms[i], std::to_string(i));
    }
    EXPECT_EQ(with_forms.Capacity(), by_add.Capacity()) << count;
    EXPECT_EQ(with_forms.ShrinkThreshold(), by_add.ShrinkThreshold()) << count;
    EXPECT_EQ(with_forms.Items(), by_add.Items()) << count;  // the values tell equal keys apart
    EXPECT_EQ(with_forms.Keys(), by_add.Keys()) << count;
    for (const std::string& key : TableTexts()) {
      EXPECT_EQ(with_forms.Item(key), by_add.Item(key)) << key;
    }

    // All at once, into an empty list (whose buffers it takes over) and into one that holds
    // entries already: the same entries, storage and order.
    for (const size_t first : {size_t{0}, count / 3}) {
      List at_once;
      at_once.SortMode(1);
      for (size_t i = 0; i < first; ++i) at_once.Add(keys[i], "");
      PackedTexts rest;
      for (size_t i = first; i < count; ++i) rest.push_back(keys[i]);
      PackedTexts rest_forms = at_once.MakeForms(rest);
      at_once.AddAllWithForms(std::move(rest), std::move(rest_forms));
      EXPECT_TRUE(rest.empty());
      EXPECT_EQ(at_once.Count(), static_cast<int32_t>(count));
      EXPECT_EQ(at_once.Capacity(), by_add.Capacity()) << count << " " << first;
      EXPECT_EQ(at_once.ShrinkThreshold(), by_add.ShrinkThreshold()) << count << " " << first;
      EXPECT_EQ(at_once.Keys(), by_add.Keys()) << count << " " << first;
    }
  }
}

TEST(SortedListWithFormsTest, NumericModeIgnoresTheFormAndChecksTheKey) {
  List list;
  list.AddWithForm("2", "not a form", "two");
  list.AddWithForm("10", "", "ten");
  EXPECT_EQ(list.Items(), (Strings{"two", "ten"}));
  try {
    list.AddWithForm("word", "", "");
    ADD_FAILURE() << "no SortedListError raised";
  } catch (const SortedListError& e) {
    EXPECT_EQ(e.number(), kSortedListKeyInvalid);
  }
  EXPECT_EQ(list.Count(), 2);
}

TEST(SortedListWithFormsTest, VisitInOrderSeesKeysAndValuesAsKeysAndItemsDo) {
  List list;
  list.SortMode(1);
  for (const char* key : {"b", "C", "a", "B"}) list.Add(key, std::string(key) + "!");
  list.Remove("c");
  Strings keys;
  Strings values;
  EXPECT_TRUE(list.VisitInOrder([&](std::string_view key, const std::string& value) {
    keys.emplace_back(key);
    values.push_back(value);
    return true;
  }));
  EXPECT_EQ(keys, list.Keys());
  EXPECT_EQ(values, list.Items());
  int visited = 0;
  EXPECT_FALSE(
      list.VisitInOrder([&](std::string_view, const std::string&) { return ++visited < 2; }));
  EXPECT_EQ(visited, 2);
  EXPECT_TRUE(List().VisitInOrder([](std::string_view, const std::string&) { return false; }));
}

}  // namespace
}  // namespace velmora
