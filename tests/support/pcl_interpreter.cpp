/*
 * Compares what a real interpreter renders of a job with what should be on the sheets. The job
 * goes to a temporary folder, is rendered there to numbered raw PPM files, and these are read back
 * as RGB dots. The expected images come from a parsed job, PCL 5 or PCL XL, repeated for their
 * copies so that they pair by index with the rendered pages. For a job without page setup, the
 * raster's corner is measured first, by rendering a single dot.
 */
#include "support/pcl_interpreter.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "support/runs.h"

namespace ppm2pcl::testing {

namespace {

// The next number of a raw PPM's header from `at`, past white space and comments.
bool header_number(const std::string& bytes, std::size_t* at, long* number) {
  while (*at < bytes.size()) {
    if (bytes[*at] == '#') {
      // The position stops on the line feed itself, which the next turn skips as white space; a
      // comment that never ends takes the rest of the bytes.
      const std::size_t end = bytes.find('\n', *at);
      *at = end == std::string::npos ? bytes.size() : end;
    } else if (std::isspace(static_cast<unsigned char>(bytes[*at])) != 0) {
      ++*at;
    } else {
      break;
    }
  }
  const std::size_t start = *at;
  *number = 0;
  while (*at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[*at])) != 0) {
    *number = *number * 10 + (bytes[*at] - '0');
    ++*at;
  }
  // A header that is cut or holds something other than a digit here fails for want of digits.
  return *at > start && *number < 1'000'000;
}

std::optional<RenderedPage> read_page(const std::string& bytes) {
  if (bytes.compare(0, 2, "P6") != 0) {
    return std::nullopt;
  }
  std::size_t at = 2;
  long width = 0, height = 0, maxval = 0;
  if (!header_number(bytes, &at, &width) || !header_number(bytes, &at, &height) ||
      !header_number(bytes, &at, &maxval) || maxval != 255) {
    return std::nullopt;
  }
  // Exactly one white space byte parts the header from the pixels. Skipping more would eat pixels
  // whose values happen to look like white space, such as 10 or 32.
  ++at;
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
  if (bytes.size() - at < size) {
    return std::nullopt;
  }
  RenderedPage page;
  page.width = static_cast<int>(width);
  page.height = static_cast<int>(height);
  page.rgb.assign(bytes.begin() + static_cast<long>(at),
                  bytes.begin() + static_cast<long>(at + size));
  return page;
}

// std::tolower is undefined for negative values, so each character reaches it as an unsigned char.
std::string lower_case(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// Writes the job, runs the interpreter on it and collects its page files. `problem` must not be
// null, as each failure writes to it unchecked.
std::optional<std::vector<RenderedPage>> interpret_job(const std::string& interpreter,
                                                       const std::string& job, int resolution,
                                                       std::string* problem) {
  // mkdtemp replaces the six X in place, so the string then holds the real folder's name.
  std::string folder = (std::filesystem::temp_directory_path() / "ppm2pcl-gpcl6-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    *problem = "no folder for the rendered pages";
    return std::nullopt;
  }
  const std::string job_file = folder + "/job.pcl";
  std::optional<std::vector<RenderedPage>> pages;
  if (!write_file(job_file, job)) {
    *problem = "the job could not be written for the interpreter";
  } else {
    const RunResult run = run_executable({interpreter, "-dNOPAUSE", "-dBATCH", "-q",
                                          "-sDEVICE=ppmraw", "-r" + std::to_string(resolution),
                                          "-sOutputFile=" + folder + "/page-%03d.ppm", job_file});
    const std::string messages = run.out + run.err;
    // The exit status alone is not enough, because broken language rules are reported in the
    // output; the word is looked for in any case and on both streams.
    if (run.status != 0 || lower_case(messages).find("error") != std::string::npos) {
      *problem = "the interpreter ended with status " + std::to_string(run.status) +
                 " and said: " + messages;
    } else {
      pages.emplace();
      // Files are numbered from page-001.ppm up, so the first number without a file ends the
      // pages.
      for (int number = 1;; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "/page-%03d.ppm", number);
        if (!std::filesystem::exists(folder + name)) {
          break;
        }
        std::optional<RenderedPage> page = read_page(read_file(folder + name));
        if (!page) {
          *problem = std::string("the interpreter's page ") + name + " is not a raw PPM of bytes";
          // Drops the pages already read as well, so a caller gets the whole job or nothing.
          pages.reset();
          break;
        }
        pages->push_back(std::move(*page));
      }
      if (pages && pages->empty()) {
        *problem = "the interpreter rendered no page";
        pages.reset();
      }
    }
  }
  // Reached after success and failure alike once the folder exists. The error_code overload keeps
  // a failed removal from throwing and losing the result.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return pages;
}

std::optional<std::pair<int, int>> pcl5_raster_corner(const std::string& interpreter,
                                                      int resolution, std::string* problem) {
  // A reset, the top margin at the top of the sheet (as our jobs set it), the raster
  // resolution, a raster of one row of one black dot at the cursor, the raster's end and a
  // reset, which prints the page.
  const std::string escape = "\x1b";
  // The escape is a string of its own because a hex escape takes in every hex digit after it:
  // "\x1bE" would read the E as part of the number.
  const std::string job = escape + "E" + escape + "&l0E" + escape + "*t" +
                          std::to_string(resolution) + "R" + escape + "*r1A" + escape + "*b1W\x80" +
                          escape + "*rB" + escape + "E";
  const std::optional<std::vector<RenderedPage>> pages =
      interpret_job(interpreter, job, resolution, problem);
  if (!pages) {
    return std::nullopt;
  }
  const RenderedPage& page = pages->front();
  // Dots are scanned row by row from the top, so the first that is not white gives the corner. On
  // a page 600 dots wide, dot 6050 is at (50, 10).
  for (std::size_t dot = 0; dot < page.rgb.size() / 3; ++dot) {
    if (page.rgb[3 * dot] != 0xFF || page.rgb[3 * dot + 1] != 0xFF ||
        page.rgb[3 * dot + 2] != 0xFF) {
      return std::make_pair(static_cast<int>(dot % static_cast<std::size_t>(page.width)),
                            static_cast<int>(dot / static_cast<std::size_t>(page.width)));
    }
  }
  *problem = "the one-dot job printed no dot";
  return std::nullopt;
}

// Works in two passes: the image's dots are compared with its pixels and marked as covered, then
// the unmarked dots are compared with white. An image without rows thus demands a blank sheet.
// Every row must be at least as long as the first, which sets the width.
std::string rendering_difference(const RenderedPage& page, const PlacedImage& image) {
  const int rows = static_cast<int>(image.rows.size());
  const int cols = rows > 0 ? static_cast<int>(image.rows[0].size() / 3) : 0;
  long long differing = 0;
  std::string first;
  // Dot (x, y) of the sheet, where pixel (col, row) of the image should be, or white (col -1).
  const auto look = [&](int x, int y, const std::uint8_t* want, int col, int row) {
    const std::uint8_t* dot =
        page.rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(page.width) +
                           static_cast<std::size_t>(x)) *
                              3;
    if (std::equal(dot, dot + 3, want)) {
      return;
    }
    // Only the first three differences are described, to keep the message short, but all are
    // counted.
    if (differing++ < 3) {
      char what[64] = "outside the image";
      if (col >= 0) {
        std::snprintf(what, sizeof what, "the image's pixel (%d, %d)", col, row);
      }
      char text[192];
      std::snprintf(text, sizeof text, "dot (%d, %d) of the sheet, %s, is %d %d %d, not %d %d %d; ",
                    x, y, what, dot[0], dot[1], dot[2], want[0], want[1], want[2]);
      first += text;
    }
  };
  // The image's dots first, then every other dot of the sheet, which must be white.
  std::vector<bool> covered(static_cast<std::size_t>(page.width) *
                            static_cast<std::size_t>(page.height));
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      const int page_x = image.left + col;
      const int page_y = image.top + row;
      const int x = image.landscape ? page_y : page_x;
      // The landscape page's x runs up the sheet from its bottom edge. With the image at left 40
      // and top 30 on a sheet 3300 dots high, its first pixel is looked for at x 30, y 3300 - 1 -
      // 40 = 3259.
      const int y = image.landscape ? page.height - 1 - page_x : page_y;
      if (x < 0 || y < 0 || x >= page.width || y >= page.height) {
        continue;
      }
      // Marked whether or not the dot matches, so that the second pass does not judge it again as
      // white.
      covered[static_cast<std::size_t>(y) * static_cast<std::size_t>(page.width) +
              static_cast<std::size_t>(x)] = true;
      look(x, y, image.rows[static_cast<std::size_t>(row)].data() + 3 * col, col, row);
    }
  }
  static constexpr std::uint8_t white[3] = {0xFF, 0xFF, 0xFF};
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      if (!covered[static_cast<std::size_t>(y) * static_cast<std::size_t>(page.width) +
                   static_cast<std::size_t>(x)]) {
        look(x, y, white, -1, -1);
      }
    }
  }
  return differing == 0 ? std::string() : first + std::to_string(differing) + " dots differ in all";
}

// A given `raster_corner` replaces the placement of every page in the job, while the orientation
// still comes from the page.
std::vector<PlacedImage> printed_pages(const ParsedJob& job,
                                       std::optional<std::pair<int, int>> raster_corner) {
  std::vector<PlacedImage> pages;
  for (const ParsedPage& page : job.pages) {
    PlacedImage placed;
    placed.rows = page.pixels;
    // A dot whose corner falls inside a dot of the device is that dot.
    placed.left = raster_corner ? raster_corner->first
                                : static_cast<int>(std::floor(page.placement.left + 1e-6));
    // The 1e-6 absorbs rounding in the placement: 149.9999999 counts as dot 150, while 149.6 stays
    // in dot 149.
    placed.top = raster_corner ? raster_corner->second
                               : static_cast<int>(std::floor(page.placement.top + 1e-6));
    placed.landscape = page.placement.landscape;
    // Copies of a page follow each other directly, and a count below 1 still gives one.
    pages.insert(pages.end(), static_cast<std::size_t>(std::max(page.copies, 1)), placed);
  }
  return pages;
}

// Goes through the PCL 5 form of each page for pixels and placement, but takes the copies from the
// PCL XL page itself. The corner is cut to whole dots, without the tolerance used for PCL 5 jobs.
std::vector<PlacedImage> printed_pages(const PclXlJob& job) {
  std::vector<PlacedImage> pages;
  for (const PclXlPage& page : job.pages) {
    const ParsedPage printed = as_pcl5_page(page);
    PlacedImage placed;
    placed.rows = printed.pixels;
    placed.left = static_cast<int>(printed.placement.left);
    placed.top = static_cast<int>(printed.placement.top);
    placed.landscape = printed.placement.landscape;
    pages.insert(pages.end(), static_cast<std::size_t>(std::max(page.copies, 1)), placed);
  }
  return pages;
}

std::string interpretation_difference(const std::string& interpreter, const std::string& job,
                                      int resolution, const std::vector<PlacedImage>& expected) {
  std::string problem;
  const std::optional<std::vector<RenderedPage>> pages =
      interpret_job(interpreter, job, resolution, &problem);
  if (!pages) {
    return problem;
  }
  // The counts must agree before the loop, which uses one index for both lists.
  if (pages->size() != expected.size()) {
    return "the interpreter printed " + std::to_string(pages->size()) + " pages, not " +
           std::to_string(expected.size());
  }
  for (std::size_t index = 0; index < pages->size(); ++index) {
    const std::string difference = rendering_difference((*pages)[index], expected[index]);
    if (!difference.empty()) {
      // Stops at the first page that differs, numbered from 1 like the interpreter's files.
      return "page " + std::to_string(index + 1) + ": " + difference;
    }
  }
  return "";
}

}  // namespace ppm2pcl::testing
