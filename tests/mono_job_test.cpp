// The monochrome job of -mono, read back through the job parser's model of a PCL 5e printer: a
// black-and-white image prints dot for dot where the colour job of the same image puts it, and
// grey keeps its tone under the dither.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "support/images.h"
#include "support/job_parser.h"
#include "support/runs.h"

namespace ppm2pcl {
namespace {

using testing::run_in_process;
using testing::RunResult;

// A raw PBM (P4) of cols × rows whose black pixels follow a pattern of position, so that a dot
// moved or lost shows.
std::string pattern_pbm(int cols, int rows) {
  std::string image = "P4\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n";
  const int row_bytes = (cols + 7) / 8;
  for (int row = 0; row < rows; ++row) {
    std::string bytes(static_cast<std::size_t>(row_bytes), '\0');
    for (int col = 0; col < cols; ++col) {
      const bool black = (col * 7 + row * 13) % 5 == 0 || col == 0 || row == rows - 1;
      if (black) {
        bytes[static_cast<std::size_t>(col / 8)] |= static_cast<char>(0x80 >> (col % 8));
      }
    }
    image += bytes;
  }
  return image;
}

// A raw PGM (P5) of maxval 255 with `grey(col, row)` as its samples.
template <typename Grey>
std::string pgm(int cols, int rows, Grey grey) {
  std::string image = "P5\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n255\n";
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      image += static_cast<char>(grey(col, row));
    }
  }
  return image;
}

testing::ParsedJob job_of(const std::vector<std::string>& arguments, const std::string& input,
                          std::string* bytes = nullptr) {
  const RunResult result = run_in_process(arguments, input);
  EXPECT_EQ(result.status, 0) << result.err;
  std::string problem;
  const std::optional<testing::ParsedJob> job = testing::parse_job(result.out, &problem);
  EXPECT_TRUE(job) << problem;
  if (bytes != nullptr) {
    *bytes = result.out;
  }
  return job.value_or(testing::ParsedJob{});
}

// Nothing of colour PCL: no configure image data or palette, no simple colour, no scaling.
void expect_monochrome_commands(const std::string& job) {
  EXPECT_EQ(job.find("\x1b*v"), std::string::npos);
  EXPECT_FALSE(std::regex_search(job, std::regex("\x1b\\*r-?[0-9]+U")));
  EXPECT_FALSE(std::regex_search(job, std::regex("\x1b\\*t[0-9.]+[HV]")));
}

// The pages of the -mono job and of the colour job of the same black-and-white images are the
// same pages: the same sheets and sides, the same corner, every dot.
void expect_same_pages(const std::vector<std::string>& arguments, const std::string& images) {
  std::vector<std::string> mono = arguments;
  mono.push_back("-mono");
  std::vector<std::string> colour = arguments;
  colour.push_back("-compact");
  std::string bytes;
  const testing::ParsedJob printed = job_of(mono, images, &bytes);
  const testing::ParsedJob expected = job_of(colour, images);
  expect_monochrome_commands(bytes);
  EXPECT_EQ(printed.duplex, expected.duplex);
  EXPECT_EQ(testing::sheet_sides(printed), testing::sheet_sides(expected));
  ASSERT_EQ(printed.pages.size(), expected.pages.size());
  for (std::size_t page = 0; page < printed.pages.size(); ++page) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    EXPECT_TRUE(printed.pages[page].one_bit);
    EXPECT_EQ(testing::page_difference(printed.pages[page], expected.pages[page]), "");
  }
}

// At 300 and 600 dpi, on letter and A4, in portrait and landscape, one-sided and with each
// duplex mode (the second page on the back, its registration mirrored).
TEST(MonoJob, BlackAndWhitePrintsDotForDot) {
  const std::string portrait = pattern_pbm(301, 400);
  const std::string landscape = pattern_pbm(400, 301);
  for (const char* resolution : {"300", "600"}) {
    for (const char* paper : {"letter", "a4"}) {
      for (const char* duplex : {"", "long", "short"}) {
        SCOPED_TRACE(std::string(resolution) + " dpi, " + paper + ", duplex " + duplex);
        std::vector<std::string> arguments{"-multipage", "-resolution", resolution, "-paper",
                                           paper};
        if (*duplex != '\0') {
          arguments.insert(arguments.end(), {"-duplex", duplex});
        }
        expect_same_pages(arguments, portrait + landscape + portrait);
      }
    }
  }
  // Without page setup, a PBM and a PGM of only black and white.
  expect_same_pages({}, pattern_pbm(77, 5));
  expect_same_pages({},
                    pgm(40, 3, [](int col, int row) { return (col + row) % 3 == 0 ? 0 : 255; }));
}

// Full-page renders of mixed papers in one two-sided stream: each page corner on corner on its
// side of its sheet, as the colour job puts it.
TEST(MonoJob, MixedPapersLandCornerOnCornerOnBothSides) {
  const std::string letter = pattern_pbm(255, 330);
  const std::string letter_landscape = pattern_pbm(330, 255);
  const std::string a4 = pattern_pbm(248, 351);
  const std::string stream = letter + letter + letter_landscape + a4 + a4 + letter;
  expect_same_pages({"-multipage", "-paper", "auto", "-resolution", "30", "-duplex", "long"},
                    stream);
  const testing::ParsedJob job = job_of(
      {"-multipage", "-mono", "-paper", "auto", "-resolution", "30", "-duplex", "long"}, stream);
  EXPECT_EQ(job.duplex, 1);
  for (const testing::ParsedPage& page : job.pages) {
    EXPECT_NEAR(page.placement.left, 0, 1e-6);
    EXPECT_NEAR(page.placement.top, 0, 1e-6);
  }
  EXPECT_EQ(job_of({"-mono", "-duplex", "short"}, letter).duplex, 2);
}

// The share of black dots in every 32 × 32 block of the page is within 2% of the block's mean
// darkness in the image.
void expect_tone_kept(const testing::ParsedPage& page, const std::vector<double>& darkness,
                      int cols, int rows) {
  ASSERT_EQ(page.pixels.size(), static_cast<std::size_t>(rows));
  double worst = 0;
  for (int top = 0; top + 32 <= rows; top += 32) {
    for (int left = 0; left + 32 <= cols; left += 32) {
      double black = 0;
      double dark = 0;
      for (int row = top; row < top + 32; ++row) {
        for (int col = left; col < left + 32; ++col) {
          black +=
              page.pixels[static_cast<std::size_t>(row)][3 * static_cast<std::size_t>(col)] == 0
                  ? 1
                  : 0;
          dark += darkness[static_cast<std::size_t>(row * cols + col)];
        }
      }
      worst = std::max(worst, std::abs(black - dark) / 1024);
      EXPECT_LE(std::abs(black - dark) / 1024, 0.02) << "block at " << left << ", " << top;
    }
  }
  ::testing::Test::RecordProperty("worst_block_error", std::to_string(worst));
}

// A grey ramp and a photo-like colour page keep their tone block by block, and their jobs are
// the same bytes run after run.
TEST(MonoJob, GreyKeepsItsTone) {
  constexpr int cols = 1024, rows = 256;
  const auto ramp = [](int col, int) { return col * 255 / (cols - 1); };
  // Smooth waves of colour with a finer ripple, as a photograph has.
  const auto photo = [](int col, int row, int primary) {
    const double wave = std::sin(col / 61.0 + primary) * std::cos(row / 43.0 - primary) +
                        0.25 * std::sin((col + 2 * row) / 7.0 + primary);
    return static_cast<unsigned>(std::lround(127.5 + 100 * wave));
  };
  std::vector<unsigned> samples;
  std::vector<double> photo_darkness;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      unsigned rgb[3];
      for (int primary = 0; primary < 3; ++primary) {
        rgb[primary] = photo(col, row, primary);
        samples.push_back(rgb[primary]);
      }
      photo_darkness.push_back(1 -
                               ((299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] + 500) / 1000) / 255.0);
    }
  }
  std::vector<double> ramp_darkness;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      ramp_darkness.push_back(1 - ramp(col, row) / 255.0);
    }
  }
  const std::string photo_image = testing::raw_ppm(cols, rows, 255, samples);
  for (const auto& [what, image, darkness] :
       {std::tuple{"ramp", pgm(cols, rows, ramp), ramp_darkness},
        std::tuple{"photo", photo_image, photo_darkness}}) {
    SCOPED_TRACE(what);
    std::string first;
    const testing::ParsedJob job = job_of({"-mono"}, image, &first);
    ASSERT_EQ(job.pages.size(), 1u);
    expect_tone_kept(job.pages[0], darkness, cols, rows);
    EXPECT_EQ(run_in_process({"-mono"}, image).out, first);
  }
}

// Under -fit the printer cannot scale 1-bit raster, so the job sends the page at the size it
// prints: as many dots as the colour job's scaled raster covers, where it puts it.
TEST(MonoJob, AFittedPageComesScaledToItsDots) {
  const std::string image = pgm(100, 50, [](int, int) { return 0; });
  std::string bytes;
  const testing::ParsedJob mono =
      job_of({"-mono", "-paper", "letter", "-fit", "-resolution", "150"}, image, &bytes);
  const testing::ParsedJob colour =
      job_of({"-paper", "letter", "-fit", "-resolution", "150"}, image);
  expect_monochrome_commands(bytes);
  ASSERT_EQ(mono.pages.size(), 1u);
  ASSERT_EQ(colour.pages.size(), 1u);
  const testing::ParsedPage& page = mono.pages[0];
  const testing::SheetPlacement& scaled = colour.pages[0].placement;
  EXPECT_TRUE(page.placement.landscape);
  EXPECT_NEAR(page.placement.left, scaled.left, 1e-6);
  EXPECT_NEAR(page.placement.top, scaled.top, 1e-6);
  EXPECT_NEAR(static_cast<double>(page.announced_cols), 100 * scaled.pixel_width, 1);
  EXPECT_NEAR(static_cast<double>(page.announced_rows), 50 * scaled.pixel_height, 1);
  for (const auto& row : page.pixels) {
    EXPECT_EQ(std::count(row.begin(), row.end(), 0), static_cast<long>(row.size()));
  }
}

// "-m" stays "-multipage"; "-mo" is "-mono".
TEST(MonoJob, AbbreviationsOfMono) {
  const std::string image = pattern_pbm(9, 4);
  EXPECT_EQ(run_in_process({"-mo"}, image).out, run_in_process({"-mono"}, image).out);
  EXPECT_EQ(run_in_process({"-m"}, image).out, run_in_process({"-multipage"}, image).out);
  EXPECT_NE(run_in_process({"-m"}, image).out, run_in_process({"-mono"}, image).out);
}

}  // namespace
}  // namespace ppm2pcl
