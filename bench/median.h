#pragma once

// The one median of bench/, as bench/median.py computes it for the scripts: the middle value of
// the samples in order, and for an even number of samples the mean of the two middle ones.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace velmora::bench {

/// The median of `values`, which must not be empty.
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace velmora::bench
