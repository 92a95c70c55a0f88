/*
 * Compares a parsed page with the fixed layout of the test page and returns a description of the
 * first mismatch. The placement is checked first, because the later steps turn points into pixel
 * positions on the assumption that the page fills its sheet 1:1. After that single dots are
 * sampled for the bars, the ramp and the frame, and finally the whole margin is scanned for ink.
 */
#include "support/test_page_check.h"

#include <array>
#include <cmath>

namespace ppm2pcl::testing {

namespace {

using Colour = std::array<int, 3>;

// The layout of test_page.ps, in points from the sheet's top left corner.
constexpr double margin = 12;
constexpr double inset = 36;
constexpr double bars_top = 200, bars_bottom = 260;
constexpr double ramp_top = 280, ramp_bottom = 320;
constexpr double frame_width = 2;

std::string text_of(const Colour& colour) {
  return "(" + std::to_string(colour[0]) + ", " + std::to_string(colour[1]) + ", " +
         std::to_string(colour[2]) + ")";
}

}  // namespace

std::string test_page_problem(const ParsedPage& page, int resolution) {
  const SheetPlacement& placement = page.placement;
  const long long cols = page.announced_cols;
  const long long rows = static_cast<long long>(page.pixels.size());
  // The offsets and the pixel size must match exactly, while each side may differ by 1% of the
  // sheet: a sheet 5100 wide accepts 5049 to 5151 columns.
  if (placement.left != 0 || placement.top != 0 || placement.pixel_width != 1 ||
      placement.pixel_height != 1 ||
      std::abs(placement.sheet_width - static_cast<double>(cols)) > placement.sheet_width / 100 ||
      std::abs(placement.sheet_height - static_cast<double>(rows)) > placement.sheet_height / 100) {
    return "the page does not cover its sheet corner on corner, 1:1: " + std::to_string(cols) +
           " x " + std::to_string(rows) + " at " + std::to_string(placement.left) + ", " +
           std::to_string(placement.top) + " on " + std::to_string(placement.sheet_width) + " x " +
           std::to_string(placement.sheet_height) + ", pixels of " +
           std::to_string(placement.pixel_width);
  }
  const double dots = resolution / 72.0;
  // Reads the dot that contains a point given in points from the top left, rounding down. Nothing
  // is range checked, so the point must lie on the page.
  const auto at = [&](double x, double y) -> Colour {
    const auto col = static_cast<std::size_t>(x * dots);
    const auto row = static_cast<std::size_t>(y * dots);
    const auto& line = page.pixels[row];
    return {line[3 * col], line[3 * col + 1], line[3 * col + 2]};
  };
  const double width = static_cast<double>(cols) / dots;
  const double height = static_cast<double>(rows) / dots;
  // The seven bars share the width between the insets. At 300 dpi, 2550 columns are 612 points, so
  // a bar is about 77.1 wide and the first is sampled at about 74.6, its middle, away from the
  // borders with its neighbours.
  const double bar = (width - 2 * inset) / 7;
  const Colour bars[] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {255, 0, 0},
                         {0, 255, 0},   {0, 0, 255},   {0, 0, 0}};
  for (int index = 0; index < 7; ++index) {
    const Colour shown = at(inset + (index + 0.5) * bar, (bars_top + bars_bottom) / 2);
    if (shown != bars[index]) {
      return "colour bar " + std::to_string(index + 1) + " is " + text_of(shown) + ", not " +
             text_of(bars[index]);
    }
  }
  const double step = (width - 2 * inset) / 11;
  // One above the lightest value, so that the white first step passes the test for being darker
  // than the one before.
  int last = 256;
  for (int index = 0; index < 11; ++index) {
    const Colour shown = at(inset + (index + 0.5) * step, (ramp_top + ramp_bottom) / 2);
    // Each step must be a neutral grey and strictly darker than the last. Only the ends are fixed,
    // at 255 and 0; the shades between are free.
    if (shown[0] != shown[1] || shown[1] != shown[2] || shown[0] >= last ||
        (index == 0 && shown[0] != 255) || (index == 10 && shown[0] != 0)) {
      return "grey step " + std::to_string(index + 1) + " is " + text_of(shown);
    }
    last = shown[0];
  }
  // The middle of the frame's line, 13 points in from the edge, so rounding to a dot still lands
  // on the stroke.
  const double on_frame = margin + frame_width / 2;
  for (const auto& [x, y] :
       {std::pair{on_frame, height / 2}, std::pair{width - on_frame, height / 2},
        std::pair{width / 2, on_frame}, std::pair{width / 2, height - on_frame}}) {
    if (at(x, y) != Colour{0, 0, 0}) {
      return "no frame at " + std::to_string(x) + ", " + std::to_string(y) + " points";
    }
  }
  // A stroke inks every dot that it touches, so the frame's outer edge may take one dot more.
  const auto edge = static_cast<long long>(std::lround(margin * dots)) - 1;
  // At 300 dpi the margin is 50 dots and the edge 49, so rows and columns 0 to 48, and the last 49
  // of each, must be pure white.
  for (long long row = 0; row < rows; ++row) {
    const auto& line = page.pixels[static_cast<std::size_t>(row)];
    for (long long col = 0; col < cols; ++col) {
      const bool outside = row < edge || row >= rows - edge || col < edge || col >= cols - edge;
      const std::size_t byte = static_cast<std::size_t>(3 * col);
      if (outside && (line[byte] != 255 || line[byte + 1] != 255 || line[byte + 2] != 255)) {
        return "ink outside the printable area at row " + std::to_string(row) + ", column " +
               std::to_string(col);
      }
    }
  }
  return "";
}

}  // namespace ppm2pcl::testing
