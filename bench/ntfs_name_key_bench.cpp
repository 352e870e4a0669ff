// The cost of NTFS-order sort keys: keys made per second for 100,000 file names (album tracks
// in ASCII, and a mixed set: accents, Greek, Cyrillic, CJK, Hangul, emoji, bytes that are no
// UTF-8), and the whole work of putting names in that order with NtfsOrder: folders of 12
// tracks, and bench/run's wide folder (100,000 names in one, also sorted by plain keys).
//
//   velmora_ntfs_name_key_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "util/ntfs_name_key.h"

namespace velmora {
namespace {

using Strings = std::vector<std::string>;

constexpr int kCount = 100000;
constexpr int kFolderSize = 12;

std::string Pick(std::mt19937& random, const std::vector<std::string>& from) {
  return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
}

// "07 Word Word Word.mp3", in ASCII.
std::string AsciiTrack(std::mt19937& random) {
  static const std::vector<std::string> kWords = {
      "Hells", "Bells", "Shoot", "to",   "Thrill", "What",  "Do",    "You",   "for",  "Money",
      "Honey", "Given", "the",   "Dog",  "a",      "Bone",  "Let",   "Me",    "Put",  "My",
      "Love",  "into",  "Back",  "in",   "Black",  "Shook", "All",   "Night", "Long", "Have",
      "Drink", "On",    "Shake", "Rock", "and",    "Roll",  "Ain't", "Noise", "Sin",  "Jack"};
  const int track = std::uniform_int_distribution<int>(1, 20)(random);
  std::string name = track < 10 ? "0" : "";
  name.append(std::to_string(track));
  for (int n = std::uniform_int_distribution<int>(1, 5)(random); n > 0; --n) {
    name.append(" ").append(Pick(random, kWords));
  }
  return name.append(".mp3");
}

// An ASCII track with two more words from several scripts, now and then bytes that are no
// UTF-8: "07 Word Word Ágætis Ёлка.mp3".
std::string MixedTrack(std::mt19937& random) {
  static const std::vector<std::string> kWords = {"Hells",
                                                  "J\u00F3ga",
                                                  "\u00C1g\u00E6tis",
                                                  "Star\u00E1lfur",
                                                  "Stra\u00DFe",
                                                  "\u00C9t\u00E9",
                                                  "\u039F\u03C5\u03C1\u03B1\u03BD\u03CC\u03C2",
                                                  "\u041F\u0435\u0441\u043D\u044F",
                                                  "\u0401\u043B\u043A\u0430",
                                                  "\u97F3\u697D\u56F3\u9451",
                                                  "\u5742\u672C\u9F8D\u4E00",
                                                  "\uD55C\uAD6D",
                                                  "\U0001F3B5",
                                                  "caf\xE9",
                                                  "Rock"};
  std::string name = AsciiTrack(random);
  name.resize(name.size() - 4);  // ".mp3"
  for (int n = 0; n < 2; ++n) name.append(" ").append(Pick(random, kWords));
  return name.append(".mp3");
}

template <typename Make>
Strings Names(Make make) {
  std::mt19937 random(28);
  Strings names(kCount);
  for (std::string& n : names) n = make(random);
  return names;
}

void Keys(benchmark::State& state, const Strings& names) {
  std::string key;
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& name : names) {
      key.clear();
      AppendNtfsNameKey(name, &key);
      benchmark::DoNotOptimize(key.data());
      bytes += name.size();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_KeysAsciiTracks(benchmark::State& state) {
  Keys(state, Names(AsciiTrack));
}
void BM_KeysMixedNames(benchmark::State& state) {
  Keys(state, Names(MixedTrack));
}

// Every folder of 12 names listed in NTFS order by NtfsOrder.
void SortFolders(benchmark::State& state, const Strings& names) {
  std::vector<std::string_view> folder(kFolderSize);
  for (auto _ : state) {
    for (std::size_t first = 0; first + kFolderSize <= names.size(); first += kFolderSize) {
      std::copy_n(names.begin() + static_cast<std::ptrdiff_t>(first), kFolderSize, folder.begin());
      benchmark::DoNotOptimize(NtfsOrder(folder).data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

void BM_SortFoldersAsciiTracks(benchmark::State& state) {
  SortFolders(state, Names(AsciiTrack));
}
void BM_SortFoldersMixedNames(benchmark::State& state) {
  SortFolders(state, Names(MixedTrack));
}

// bench/run's wide folder: 100,000 names "000042 Track number 42.mp3" in a scrambled order.
Strings WideFolder() {
  Strings names(kCount);
  for (int i = 0; i < kCount; ++i) {
    const int n = static_cast<int>((static_cast<int64_t>(i) * 7919) % kCount);
    char name[64];
    std::snprintf(name, sizeof name, "%06d Track number %d.%s", n, n, n % 3 == 0 ? "ogg" : "mp3");
    names[i] = name;
  }
  return names;
}

// The wide folder in NTFS order by NtfsOrder.
void BM_SortWideFolder(benchmark::State& state) {
  const Strings names = WideFolder();
  const std::vector<std::string_view> views(names.begin(), names.end());
  for (auto _ : state) benchmark::DoNotOptimize(NtfsOrder(views).data());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

// The same by the plain way, for comparison: a key for each name, then positions sorted by key.
void BM_SortWideFolderByKeys(benchmark::State& state) {
  const Strings names = WideFolder();
  std::vector<std::string> keys(names.size());
  std::vector<int> order(names.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      keys[i].clear();
      AppendNtfsNameKey(names[i], &keys[i]);
    }
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return keys[a] < keys[b]; });
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

BENCHMARK(BM_KeysAsciiTracks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeysMixedNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortFoldersAsciiTracks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortFoldersMixedNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortWideFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortWideFolderByKeys)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
