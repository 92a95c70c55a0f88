// The renderer that users put in front of ppm2pcl: Ghostscript renders a document of ours as a
// stream of images, ppm2pcl -multipage turns the stream into one job, and every page of the job
// must rebuild the page that Ghostscript writes to a file of its own. Without Ghostscript on the
// machine this test fails: it must never pass unseen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/images.h"
#include "support/job_parser.h"
#include "support/runs.h"

namespace ppm2pcl {
namespace {

const std::string document = PPM2PCL_TEST_DATA_DIR "/three_pages.ps";
constexpr int page_count = 3;

// Standard output of a shell command.
std::string output_of(const std::string& command) {
  std::string output;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return output;
  }
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    output.append(buffer, got);
  }
  pclose(pipe);
  return output;
}

TEST(Ghostscript, ARenderedDocumentPrintsPageForPage) {
  ASSERT_EQ(std::system("gs --version > /dev/null 2>&1"), 0)
      << "Ghostscript (gs) is needed for this test: apt-get install --no-install-recommends "
         "ghostscript";
  char folder_template[] = "/tmp/ppm2pcl-gs-XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const std::filesystem::path folder = folder_template;
  const std::string render = "gs -q -dSAFER -sDEVICE=ppmraw -r72 ";
  const std::string stream = output_of(render + "-o - '" + document + "'");
  ASSERT_EQ(
      std::system((render + "-o '" + folder.string() + "/page%d.ppm' '" + document + "'").c_str()),
      0);
  std::vector<std::vector<testing::Bytes>> pages;
  for (int page = 1; page <= page_count; ++page) {
    pages.push_back(
        testing::file_pixels(folder.string() + "/page" + std::to_string(page) + ".ppm"));
  }
  std::filesystem::remove_all(folder);

  for (const char* compression : {"", "-delta", "-compact"}) {
    SCOPED_TRACE(compression);
    std::vector<std::string> arguments{"-multipage", "-resolution", "72"};
    if (*compression != '\0') {
      arguments.emplace_back(compression);
    }
    const testing::RunResult result = testing::run_program(
        arguments, stream, testing::OutputTarget::capture, testing::InputSource::pipe);
    ASSERT_EQ(result.status, 0) << result.err;
    std::string problem;
    const auto job = testing::parse_job(result.out, &problem);
    ASSERT_TRUE(job) << problem;
    ASSERT_EQ(job->pages.size(), static_cast<std::size_t>(page_count));
    EXPECT_EQ(job->form_feeds, page_count - 1);
    for (int page = 0; page < page_count; ++page) {
      SCOPED_TRACE("page " + std::to_string(page + 1));
      ASSERT_FALSE(pages[static_cast<std::size_t>(page)].empty());
      EXPECT_TRUE(job->pages[static_cast<std::size_t>(page)].pixels ==
                  pages[static_cast<std::size_t>(page)]);
    }
  }
}

// Full-page renders of letter, A4 and legal, portrait and landscape, at 300 and 600 dpi: with
// -paper auto and with the paper named, every page lands corner on corner, pixel for dot.
TEST(Ghostscript, FullPageRendersLandCornerOnCorner) {
  ASSERT_EQ(std::system("gs --version > /dev/null 2>&1"), 0)
      << "Ghostscript (gs) is needed for this test";
  struct Sheet {
    const char* paper;
    int code;
    int width_points;
    int height_points;
  };
  const std::vector<Sheet> sheets = {{"letter", 2, 612, 792}, {"letter", 2, 792, 612},
                                     {"a4", 26, 595, 842},    {"a4", 26, 842, 595},
                                     {"legal", 3, 612, 1008}, {"legal", 3, 1008, 612}};
  const std::string sheets_document = PPM2PCL_TEST_DATA_DIR "/full_sheets.ps";
  for (const int resolution : {300, 600}) {
    char folder_template[] = "/tmp/ppm2pcl-gs-XXXXXX";
    ASSERT_NE(mkdtemp(folder_template), nullptr);
    const std::filesystem::path folder = folder_template;
    // The pages one file each, and as one stream.
    const std::string render = "gs -q -dSAFER -sDEVICE=ppmraw -r" + std::to_string(resolution);
    ASSERT_EQ(
        std::system((render + " -o '" + folder.string() + "/page%d.ppm' '" + sheets_document + "'")
                        .c_str()),
        0);
    ASSERT_EQ(
        std::system((render + " -o '" + folder.string() + "/stream.ppm' '" + sheets_document + "'")
                        .c_str()),
        0);
    // The placement does not depend on the compression; the plain job of a 600-dpi page is
    // 100 MB, so that resolution is checked with -compact alone, and on its named paper only
    // where Ghostscript rounds the sheet to other dots than the printer (A4).
    std::vector<std::string> compressions{"-compact"};
    if (resolution == 300) {
      compressions.emplace_back("");
    }
    for (const std::string& compression : compressions) {
      // Each page alone on its named paper, then the whole stream with -paper auto.
      for (std::size_t run = 0; run <= sheets.size(); ++run) {
        const bool whole_stream = run == sheets.size();
        if (!whole_stream && resolution == 600 && sheets[run].code != 26) {
          continue;
        }
        std::vector<std::string> arguments{"-multipage", "-paper",
                                           whole_stream ? "auto" : sheets[run].paper};
        arguments.push_back(folder.string() + (whole_stream
                                                   ? "/stream.ppm"
                                                   : "/page" + std::to_string(run + 1) + ".ppm"));
        arguments.insert(arguments.begin(), {"-r", std::to_string(resolution)});
        if (!compression.empty()) {
          arguments.insert(arguments.begin(), compression);
        }
        SCOPED_TRACE(arguments.back() + " " + compression);
        const testing::RunResult result = testing::run_program(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        std::string problem;
        const auto job = testing::parse_job(result.out, &problem, false);
        ASSERT_TRUE(job) << problem;
        const std::size_t first = whole_stream ? 0 : run;
        const std::size_t count = whole_stream ? sheets.size() : 1;
        ASSERT_EQ(job->pages.size(), count);
        for (std::size_t index = 0; index < count; ++index) {
          const Sheet& sheet = sheets[first + index];
          const testing::ParsedPage& page = job->pages[index];
          SCOPED_TRACE(std::to_string(sheet.width_points) + " x " +
                       std::to_string(sheet.height_points));
          // Ghostscript's size in dots, rounded from points.
          EXPECT_EQ(page.announced_cols, std::lround(sheet.width_points * resolution / 72.0));
          EXPECT_EQ(page.announced_rows, std::lround(sheet.height_points * resolution / 72.0));
          EXPECT_EQ(page.transfers, page.announced_rows);
          EXPECT_EQ(page.placement.paper_code, sheet.code);
          EXPECT_EQ(page.placement.landscape, sheet.width_points > sheet.height_points);
          EXPECT_TRUE(page.placement.rows_follow_orientation);
          EXPECT_NEAR(page.placement.left, 0, 1e-6);
          EXPECT_NEAR(page.placement.top, 0, 1e-6);
          EXPECT_NEAR(page.placement.pixel_width, 1, 1e-9);
          EXPECT_NEAR(page.placement.pixel_height, 1, 1e-9);
        }
      }
    }
    std::filesystem::remove_all(folder);
  }
}

}  // namespace
}  // namespace ppm2pcl
