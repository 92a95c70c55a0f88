// Timing of the whole-run benchmarks: a steady clock, seconds since a moment, and the median of
// repeated runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace ppm2pcl::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace ppm2pcl::bench
