// Our jobs as a real PCL interpreter prints them (support/pcl_interpreter.h): every kind of job
// that ppm2pcl and the CUPS filter write renders with no error, each page the image it was made
// from, dot for dot, at its place on its sheet, as often as its copies.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/filter_runs.h"
#include "support/ghostscript_pages.h"
#include "support/images.h"
#include "support/job_parser.h"
#include "support/pcl_interpreter.h"
#include "support/pclxl_hand_streams.h"
#include "support/pclxl_reader.h"
#include "support/runs.h"

namespace ppm2pcl::testing {
namespace {

const std::string interpreter = PPM2PCL_PCL_INTERPRETER;

// The PCL XL jobs put together from the format's description: the interpreter prints those that
// a printer prints, as the tests' reader reads them, and refuses the others.
TEST(PclInterpreter, PrintsTheHandMadePclXlJobsAsTheReaderReadsThem) {
  for (const HandStream& stream : pclxl_hand_streams()) {
    SCOPED_TRACE(stream.what);
    std::string problem;
    const std::optional<PclXlJob> job = read_pclxl_job(stream.bytes, &problem);
    if (stream.printable) {
      ASSERT_TRUE(job) << problem;
      EXPECT_EQ(interpretation_difference(interpreter, stream.bytes, 75, printed_pages(*job)), "");
    } else {
      EXPECT_FALSE(interpret_job(interpreter, stream.bytes, 75, &problem));
    }
  }
}

struct Image {
  int cols, rows;
  unsigned maxval;
  std::vector<unsigned> samples;

  std::string ppm() const { return raw_ppm(cols, rows, maxval, samples); }
  std::vector<std::vector<std::uint8_t>> pixels() const {
    return scaled_rows(cols, rows, maxval, samples);
  }
};

Image of_colours(int cols, int rows, int colours) {
  return {cols, rows, 255, samples_of_colours(cols, rows, colours)};
}

// Black and white at maxval 1, which a monochrome job prints dot for dot.
Image black_and_white(int cols, int rows) {
  std::vector<unsigned> samples;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      samples.insert(samples.end(), 3, (col / 3 + row / 2) % 3 == 0 ? 0u : 1u);
    }
  }
  return {cols, rows, 1, samples};
}

// A full page as a renderer writes one, of this many pixels.
Image full_page(int cols, int rows) {
  const std::string ppm = page_ppm(cols, rows);
  std::vector<unsigned> samples;
  for (std::size_t at = ppm.size() - static_cast<std::size_t>(cols) * rows * 3; at < ppm.size();
       ++at) {
    samples.push_back(static_cast<std::uint8_t>(ppm[at]));
  }
  return {cols, rows, 255, samples};
}

// Each job of ppm2pcl, in PCL 5 and in PCL XL: every page as the image it came from, where the
// PCL 5 job puts it (without page setup, at the interpreter's own raster corner), as many times
// as its copies.
TEST(PclInterpreter, PrintsEveryKindOfJobOfTheProgramAsItsImages) {
  const Image photo = of_colours(300, 200, 1000);
  const Image wide = of_colours(410, 150, 3);
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::vector<Image> images;
    bool pcl5, pclxl;
    int resolution = 150;
  } cases[] = {
      {"colour, without page setup", {}, {photo}, true, false},
      {"colour in delta rows", {"-delta"}, {photo}, true, false},
      {"RGB, on letter", {"-paper", "letter"}, {photo}, true, true},
      {"RGB with white around its ink, in portrait and landscape",
       {"-multipage", "-paper", "letter"},
       {{300, 400, 255, samples_in_white(300, 400, photo.samples, 300, 200, 0, 21)},
        {400, 300, 255, samples_in_white(400, 300, photo.samples, 300, 200, 37, 21)}},
       true,
       true},
      {"landscape on A4", {"-paper", "a4"}, {wide}, true, true},
      // PCL's unit of measure is at least 1/96 inch: the cursor goes in 1/150 inch.
      {"on A4 at 75 dpi", {"-paper", "a4"}, {of_colours(100, 130, 1000)}, true, true, 75},
      {"palettes of every depth",
       {"-compact", "-multipage", "-paper", "letter"},
       {of_colours(40, 30, 1), of_colours(250, 90, 2), of_colours(123, 77, 5),
        of_colours(123, 77, 16), of_colours(90, 300, 17), of_colours(200, 200, 256), photo},
       true,
       true},
      {"monochrome",
       {"-mono", "-multipage", "-paper", "legal"},
       {black_and_white(333, 111), black_and_white(100, 400)},
       true,
       true},
      {"monochrome without page setup", {"-mono"}, {black_and_white(333, 111)}, true, false},
      // At 300 dpi: A4 is no whole number of dots at 150, and the interpreter's PCL XL rounds
      // its height down and counts from its foot, a dot higher than a printer of 300 or 600 dpi.
      {"pages on the papers they were rendered for",
       {"-multipage", "-paper", "auto", "-compact"},
       {full_page(2550, 3300), full_page(2480, 3508), full_page(3300, 2550)},
       true,
       true,
       300},
      {"two-sided, long edge, two copies",
       {"-multipage", "-paper", "letter", "-duplex", "long", "-copies", "2"},
       {photo, wide, of_colours(60, 60, 7)},
       true,
       true},
      {"two-sided, short edge",
       {"-multipage", "-paper", "letter", "-duplex", "short"},
       {wide, photo, wide},
       true,
       true},
  };
  std::string problem;
  const std::optional<std::pair<int, int>> corner = pcl5_raster_corner(interpreter, 150, &problem);
  ASSERT_TRUE(corner) << problem;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const std::string resolution = std::to_string(test.resolution);
    std::string input;
    std::vector<PlacedImage> images;
    for (const Image& image : test.images) {
      input += image.ppm();
      images.push_back({image.pixels(), 0, 0, false});
    }
    const bool page_setup = test.options.size() > 1;
    // Where each page lands, and how often, from the PCL 5 job, which the PCL XL job's pages
    // must match on the sheet; what each page shows, from its image.
    std::vector<std::string> options = test.options;
    options.insert(options.end(), {"-resolution", resolution});
    const RunResult pcl5 = run_in_process(options, input);
    ASSERT_EQ(pcl5.status, 0) << pcl5.err;
    const std::optional<ParsedJob> parsed = parse_job(pcl5.out, &problem);
    ASSERT_TRUE(parsed) << problem;
    std::vector<PlacedImage> expected = printed_pages(*parsed, page_setup ? std::nullopt : corner);
    std::size_t image = 0;
    for (std::size_t page = 0; page < expected.size(); ++page) {
      image += page > 0 && (expected[page].left != expected[page - 1].left ||
                            expected[page].rows != expected[page - 1].rows);
      ASSERT_LT(image, images.size());
      expected[page].rows = images[image].rows;
    }
    EXPECT_EQ(image + 1, images.size());
    if (test.pcl5) {
      SCOPED_TRACE("PCL 5");
      EXPECT_EQ(interpretation_difference(interpreter, pcl5.out, test.resolution, expected), "");
    }
    if (test.pclxl) {
      SCOPED_TRACE("PCL XL");
      options.push_back("-pclxl");
      const RunResult pclxl = run_in_process(options, input);
      ASSERT_EQ(pclxl.status, 0) << pclxl.err;
      EXPECT_EQ(interpretation_difference(interpreter, pclxl.out, test.resolution, expected), "");
    }
  }
}

// The CUPS filter's jobs through each of its four PPDs: a PDF of three pages on both sides, in
// two collated copies, to the face-up bin, each page as the job holds it (the filter's own tests
// hold the job's pages to Ghostscript's render of the document).
TEST(PclInterpreter, PrintsTheCupsFiltersJobsOfEachPpd) {
  setenv("PPM2PCL_GHOSTSCRIPT_RUNS", "2", 1);
  char folder_template[] = "/tmp/ppm2pcl-interpreter-XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const std::string folder = folder_template;
  const std::string pdf = folder + "/three_pages.pdf";
  ASSERT_TRUE(write_pdf(PPM2PCL_TEST_DATA_DIR "/three_pages.ps", pdf));
  for (const std::string ppd : {PPM2PCL_CUPS_PPD, PPM2PCL_CUPS_MONO_PPD, PPM2PCL_CUPS_PCLXL_PPD,
                                PPM2PCL_CUPS_PCLXL_MONO_PPD}) {
    SCOPED_TRACE(ppd);
    const RunResult run =
        run_filter({"7", "alice", "report", "2",
                    "Duplex=DuplexNoTumble Resolution=300dpi OutputBin=face-up", pdf},
                   {"CONTENT_TYPE=application/pdf", "PPD=" + ppd});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string problem;
    std::vector<PlacedImage> expected;
    if (ppd.find("pclxl") != std::string::npos) {
      const std::optional<PclXlJob> job = read_pclxl_job(run.out, &problem);
      ASSERT_TRUE(job) << problem;
      ASSERT_EQ(job->pages.size(), 6u);
      EXPECT_EQ(job->pages[0].media_destination, 2);
      expected = printed_pages(*job);
    } else {
      const std::optional<ParsedJob> job = parse_job(run.out, &problem);
      ASSERT_TRUE(job) << problem;
      ASSERT_EQ(job->pages.size(), 6u);
      expected = printed_pages(*job, std::nullopt);
    }
    EXPECT_EQ(interpretation_difference(interpreter, run.out, 300, expected), "");
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ppm2pcl::testing
