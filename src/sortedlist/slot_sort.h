#pragma once

// The sort of the sorted list's slots: a quicksort with random pivots from a fixed sequence,
// a selection sort for short ranges and a heap sort where the partitions run too deep. It
// sorts any slots by a three-way comparison; clsSortedList sorts its entries with it.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace velmora {
namespace sorted_list_detail {

/// Pseudo-random numbers in [0, 1) of single precision for the choice of pivots. Never
/// seeded: every generator draws the same sequence, so sorts are repeatable.
class PivotRandom {
 public:
  float Next() {
    // minstd_rand gives 1 to 2^31 - 2; its top 24 bits make a float in [0, 1) exactly.
    const uint32_t bits = static_cast<uint32_t>(engine_() - 1) >> 7;
    return static_cast<float>(bits) * (1.0f / 16777216.0f);
  }

 private:
  std::minstd_rand engine_;
};

/// Moves the pivot, slot c, into its final slot of the range low to high and returns that
/// slot: slots before it order before the pivot, slots after it do not. The pivot's record
/// waits aside while a hole moves through the range.
template <typename Slot, typename Compare>
int32_t PartitionSlots(Slot* slots, int32_t low, int32_t high, int32_t c, Compare compare) {
  const auto at = [slots](int32_t n) -> Slot& { return slots[n - 1]; };
  Slot pivot = std::move(at(c));
  if (c != low) at(c) = std::move(at(low));
  int32_t i = high;
  int32_t j = low;  // the hole
  for (;;) {
    for (;;) {
      if (compare(at(i), pivot) == -1) break;
      --i;
      if (i <= j) break;
    }
    if (i <= j) {
      at(j) = std::move(pivot);
      return j;
    }
    at(j) = std::move(at(i));  // the hole moves to i
    ++j;
    // The record that left slot i orders before the pivot, so reaching the hole at i ends
    // the scan there.
    while (j < i && compare(at(j), pivot) == -1) ++j;
    if (j >= i) {
      at(i) = std::move(pivot);
      return i;
    }
    at(i) = std::move(at(j));  // the hole moves to j
  }
}

/// Sorts the slots low to high by selection: each place takes the first smallest of the rest.
template <typename Slot, typename Compare>
void SelectionSortSlots(Slot* slots, int32_t low, int32_t high, Compare compare) {
  const auto at = [slots](int32_t n) -> Slot& { return slots[n - 1]; };
  for (int32_t i = low; i < high; ++i) {
    int32_t k = i;
    for (int32_t j = i + 1; j <= high; ++j) {
      if (compare(at(j), at(k)) == -1) k = j;
    }
    if (k != i) std::swap(at(i), at(k));
  }
}

/// The most partitions a sort makes on the way to any slot before it sorts what is left there
/// with a heap: far more than a sort of `count` slots makes unless its input was chosen against
/// the pivots, so that the order of equal keys differs only on such input.
inline int32_t PartitionDepthLimit(int32_t count) {
  return 4 * static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(count)));
}

/// Sorts slots 1 to `count` of `slots` (slot n is slots[n - 1]) by `compare` (-1, 0 or 1): a
/// quicksort with a random pivot over ranges of more than 15 slots and a selection sort below,
/// with no recursion. Ranges are sorted in the order of a recursion that sorts each range's
/// first part before its second, so the pivots come from the same draws; the second parts wait
/// on a stack of their own. A range that more than PartitionDepthLimit partitions lead to is
/// sorted with a heap instead, so that no input costs more than n log n comparisons (a
/// `depth_limit` given, for tests, takes the place of PartitionDepthLimit).
///
/// A range also knows a slot outside it whose key no slot of the range orders before (its
/// floor). A pivot equal to it has nothing before it, so its partition would only swap it to
/// the front of the range: that is done without scanning the range, which keeps runs of equal
/// keys from costing a scan per slot.
template <typename Slot, typename Compare>
void SortSlots(Slot* slots, int32_t count, Compare compare, PivotRandom& random,
               int32_t depth_limit = -1) {
  const auto at = [slots](int32_t n) -> Slot& { return slots[n - 1]; };
  struct Range {
    int32_t low;
    int32_t high;
    int32_t floor_slot;  // 0: none known
    int32_t depth;
  };
  if (depth_limit < 0) depth_limit = PartitionDepthLimit(count);
  std::vector<Range> second_parts;
  Range range{1, count, 0, 0};
  for (;;) {
    while (range.high - range.low > 14 && range.depth <= depth_limit) {
      // The pivot slot: floor(r * count + low) for a random r in [0, 1).
      const double size = static_cast<double>(range.high) - range.low + 1;
      int32_t c =
          static_cast<int32_t>(std::floor(static_cast<double>(random.Next()) * size + range.low));
      if (c > range.high) c = range.high;
      if (range.floor_slot != 0 && compare(at(c), at(range.floor_slot)) == 0) {
        if (c != range.low) std::swap(at(range.low), at(c));
        range.floor_slot = range.low++;
        continue;
      }
      const int32_t split = PartitionSlots(slots, range.low, range.high, c, compare);
      if (range.high - split > 15) {
        second_parts.push_back({split + 1, range.high, split, range.depth + 1});
      } else {
        SelectionSortSlots(slots, split + 1, range.high, compare);
      }
      range = {range.low, split - 1, range.floor_slot, range.depth + 1};
    }
    if (range.high - range.low > 14) {
      std::make_heap(&at(range.low), &at(range.high) + 1,
                     [&](const Slot& a, const Slot& b) { return compare(a, b) < 0; });
      std::sort_heap(&at(range.low), &at(range.high) + 1,
                     [&](const Slot& a, const Slot& b) { return compare(a, b) < 0; });
    } else {
      SelectionSortSlots(slots, range.low, range.high, compare);
    }
    if (second_parts.empty()) return;
    range = second_parts.back();
    second_parts.pop_back();
  }
}

}  // namespace sorted_list_detail
}  // namespace velmora
