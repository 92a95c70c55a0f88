// The renderer that users put in front of ppm2pcl: Ghostscript renders a document of ours as a
// stream of images, ppm2pcl -multipage turns the stream into one job, and every page of the job
// must rebuild the page that Ghostscript writes to a file of its own. Without Ghostscript on the
// machine this test fails: it must never pass unseen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/job_parser.h"
#include "support/runs.h"
#include "tesarn/ppm_reader.h"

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

// The pixels of a page file as red, green, blue bytes, row after row.
std::vector<testing::Bytes> pixels_of(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  EXPECT_NE(file, nullptr) << path;
  if (file == nullptr) {
    return {};
  }
  tesarn::input_stream input(file, path, true);
  int cols = 0;
  int rows = 0;
  tesarn::sample maxval = 1;
  const tesarn::pixel_array pixels = tesarn::ppm_readppm(input, &cols, &rows, &maxval);
  std::vector<testing::Bytes> scaled;
  for (int row = 0; row < rows; ++row) {
    const tesarn::sample* samples = pixels.row(static_cast<std::size_t>(row));
    testing::Bytes bytes;
    for (std::size_t index = 0; index < static_cast<std::size_t>(cols) * 3; ++index) {
      bytes.push_back(static_cast<std::uint8_t>(samples[index] * 255u / maxval));
    }
    scaled.push_back(bytes);
  }
  return scaled;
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
    pages.push_back(pixels_of(folder.string() + "/page" + std::to_string(page) + ".ppm"));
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

}  // namespace
}  // namespace ppm2pcl
