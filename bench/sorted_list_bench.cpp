// The cost of a text-mode sort in clsSortedList (Add of every key, then Keys) against
// std::sort of the same keys in the same collation, on random, sorted, reverse-sorted and
// duplicate-heavy input.
//
//   velmora_sorted_list_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/collator.h"
#include "sortedlist/sorted_list.h"

namespace velmora {
namespace {

using Strings = std::vector<std::string>;

constexpr int kCount = 100000;

// A word of 2 to 4 syllables, capitalised or not, now and then with an accent.
std::string Word(std::mt19937& random) {
  static const char* const kSyllables[] = {
      "ka", "lo", "mi", "ne", "ru", "sa", "to", "vi", "da",       "fe",       "gu", "ha",
      "jo", "be", "ci", "po", "qu", "xe", "zy", "wa", "\xC3\xA9", "\xC3\xB6", "or", "an"};
  std::uniform_int_distribution<int> syllables(2, 4);
  std::uniform_int_distribution<int> pick(0, std::size(kSyllables) - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  std::string word;
  for (int n = syllables(random); n > 0; --n) word += kSyllables[pick(random)];
  if (percent(random) < 40) word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return word;
}

// A file name as a music folder holds them: "07 Word Word - Word.mp3".
std::string FileName(std::mt19937& random) {
  std::uniform_int_distribution<int> track(1, 99);
  std::uniform_int_distribution<int> words(1, 4);
  const int number = track(random);
  std::string name = number < 10 ? "0" : "";
  name += std::to_string(number);
  for (int n = words(random); n > 0; --n) name.append(" ").append(Word(random));
  name.append(" - ").append(Word(random)).append(track(random) % 3 ? ".mp3" : ".OGG");
  return name;
}

Strings RandomNames(int count, uint32_t seed) {
  std::mt19937 random(seed);
  Strings names(count);
  for (std::string& n : names) n = FileName(random);
  return names;
}

// `count` names drawn from `distinct` different ones.
Strings NamesWithDuplicates(int count, int distinct) {
  const Strings pool = RandomNames(distinct, 99);
  std::mt19937 random(5);
  std::uniform_int_distribution<int> pick(0, distinct - 1);
  Strings names(count);
  for (std::string& n : names) n = pool[pick(random)];
  return names;
}

Collator& SharedCollator() {
  static std::unique_ptr<Collator> collator = MakeCaseBlindCollator();
  return *collator;
}

Strings CollatorSorted(Strings names) {
  Collator& collator = SharedCollator();
  std::sort(names.begin(), names.end(),
            [&](const std::string& a, const std::string& b) { return collator.Compare(a, b) < 0; });
  return names;
}

// The program's use: one list, text mode, per folder Add every entry, read Keys, Clear.
void SortedListAddKeys(benchmark::State& state, const Strings& names) {
  clsSortedList<std::string> list;
  list.SortMode(1);
  for (auto _ : state) {
    for (const std::string& n : names) list.Add(n, n);
    Strings keys = list.Keys();
    benchmark::DoNotOptimize(keys.data());
    list.Clear();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

// The baseline: std::sort of a copy of the keys, comparing through the collator.
void StdSortCollatorCompare(benchmark::State& state, const Strings& names) {
  Collator& collator = SharedCollator();
  for (auto _ : state) {
    Strings keys = names;
    std::sort(keys.begin(), keys.end(), [&](const std::string& a, const std::string& b) {
      return collator.Compare(a, b) < 0;
    });
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

using Keyed = std::vector<std::pair<std::string, std::string>>;  // (sort key, text)

Keyed WithSortKeys(const Strings& names) {
  Collator& collator = SharedCollator();
  Keyed keyed;
  keyed.reserve(names.size());
  for (const std::string& n : names) keyed.emplace_back(collator.SortKey(n), n);
  return keyed;
}

void SortKeyed(Keyed& keyed) {
  std::sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
}

// std::sort on sort keys computed inside the timing, as the list computes them.
void StdSortComputedSortKeys(benchmark::State& state, const Strings& names) {
  for (auto _ : state) {
    Keyed keyed = WithSortKeys(names);
    SortKeyed(keyed);
    benchmark::DoNotOptimize(keyed.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

// std::sort on sort keys computed before the timing: the sort alone.
void StdSortPrecomputedSortKeys(benchmark::State& state, const Strings& names) {
  const Keyed prepared = WithSortKeys(names);
  for (auto _ : state) {
    Keyed keyed = prepared;
    SortKeyed(keyed);
    benchmark::DoNotOptimize(keyed.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

void Register(const std::string& input, const Strings& names) {
  auto add = [&](const char* what, void (*fn)(benchmark::State&, const Strings&)) {
    benchmark::RegisterBenchmark((std::string(what) + "/" + input).c_str(), fn, names)
        ->Unit(benchmark::kMillisecond);
  };
  add("SortedList_AddKeys", SortedListAddKeys);
  add("StdSort_CollatorCompare", StdSortCollatorCompare);
  add("StdSort_ComputedSortKeys", StdSortComputedSortKeys);
  add("StdSort_PrecomputedSortKeys", StdSortPrecomputedSortKeys);
}

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  using namespace velmora;
  const Strings random = RandomNames(kCount, 2026);
  const Strings sorted = CollatorSorted(random);
  const Strings reversed(sorted.rbegin(), sorted.rend());
  Register("random", random);
  Register("sorted", sorted);
  Register("reversed", reversed);
  Register("dup_1000_distinct", NamesWithDuplicates(kCount, 1000));
  Register("dup_100_distinct", NamesWithDuplicates(kCount, 100));
  // All keys equal: every partition splits off one slot. Two sizes show how the cost grows.
  for (int n : {kCount / 10, kCount}) {
    Register("all_equal_" + std::to_string(n), Strings(n, "Same Name.mp3"));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
