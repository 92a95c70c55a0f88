#include "pcl/paper.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "letter_case.h"

namespace ppm2pcl {

namespace {

// A render may differ from its sheet by this fraction of the sheet in each direction.
constexpr std::int64_t fill_tolerance_divisor = 100;

// How far `dots` pixels lie from a sheet side of `dots_300` 300-dpi dots at `resolution`, as a
// fraction of the side; more than 1 when the difference is over the tolerance.
double side_error(int dots, int dots_300, int resolution) {
  const std::int64_t side = std::int64_t{dots_300} * resolution;  // in 1/300 dots
  const std::int64_t difference = std::llabs(std::int64_t{dots} * 300 - side);
  return static_cast<double>(difference * fill_tolerance_divisor) / static_cast<double>(side);
}

// The larger of the two sides' errors in one orientation.
double fill_error(const Paper& paper, bool landscape, int cols, int rows, int resolution) {
  if (resolution <= 0) {
    return std::numeric_limits<double>::infinity();
  }
  const int across = landscape ? paper.height : paper.width;
  const int down = landscape ? paper.width : paper.height;
  return std::max(side_error(cols, across, resolution), side_error(rows, down, resolution));
}

}  // namespace

const Paper* find_paper(std::string_view name) {
  for (const Paper& paper : papers) {
    if (equal_ignoring_case(name, paper.name)) {
      return &paper;
    }
  }
  return nullptr;
}

std::string paper_names() {
  std::string names;
  for (const Paper& paper : papers) {
    names += names.empty() ? "" : ", ";
    names += paper.name;
  }
  return names;
}

bool fills_sheet(const Paper& paper, bool landscape, int cols, int rows, int resolution) {
  return fill_error(paper, landscape, cols, rows, resolution) <= 1.0;
}

const Paper* matching_paper(int cols, int rows, int resolution) {
  const Paper* best = nullptr;
  double best_error = 0;
  for (const Paper& paper : papers) {
    const double error = std::min(fill_error(paper, false, cols, rows, resolution),
                                  fill_error(paper, true, cols, rows, resolution));
    if (error <= 1.0 && (best == nullptr || error < best_error)) {
      best = &paper;
      best_error = error;
    }
  }
  return best;
}

}  // namespace ppm2pcl
