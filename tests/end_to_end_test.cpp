// The ppm2pcl program itself, run as a separate process.
#include <gtest/gtest.h>

#include <string>

#include "support/images.h"
#include "support/runs.h"

namespace ppm2pcl {
namespace {

using namespace std::string_literals;
using testing::hex;
using testing::OutputTarget;
using testing::raw_ppm;
using testing::run_program;
using testing::RunResult;
using testing::TemporaryFile;

// One red and one blue pixel, six sample bytes in a single row.
const std::string two_pixel_image = raw_ppm(2, 1, 255, {255, 0, 0, 0, 0, 255});

// The literal is split before each E because E is a hexadecimal digit and would be read as part of
// the escape \x1b. The s suffix is needed too: the job holds zero bytes, at which a plain literal
// would end.
const std::string two_pixel_job =
    "\x1b"
    "E\x1b&l0E\x1b*r3F\x1b*t300R\x1b*r1T\x1b*r2S\x1b*v6W\x00\x03\x00\x08\x08\x08"
    "\x1b*r1A\x1b*b0Y\x1b*b0M\x1b*b6W\xFF\x00\x00\x00\x00\xFF\x1b*r0C\x1b"
    "E"s;

TEST(Program, ConvertsTheExampleFromAFileAndFromStandardInput) {
  TemporaryFile image(two_pixel_image);
  // The three ways of giving the input, a path, no argument and "-", must produce the same job.
  for (const RunResult& result : {run_program({image.path()}), run_program({}, two_pixel_image),
                                  run_program({"-"}, two_pixel_image)}) {
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(hex(result.out), hex(two_pixel_job));
  }
}

TEST(Program, ConvertsTheShippedExampleChart) {
  const RunResult result = run_program({"-delta", PPM2PCL_EXAMPLES_DIR "/chart.ppm"});
  EXPECT_EQ(result.status, 0) << result.err;
  // The last seven bytes are the end of the raster, five bytes, and the closing reset, two, so a
  // job that stopped early would not match.
  EXPECT_EQ(result.out.substr(result.out.size() - 7),
            "\x1b*r0C\x1b"
            "E");
}

TEST(Program, FailuresLeaveStandardOutputEmpty) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    std::string message;
  };
  // An empty message stands for the usage text, of which only the start is then compared. The
  // truncated image lacks just the last of its six sample bytes, so the failure comes after a
  // valid header and must still leave no partial job behind.
  const Case cases[] = {
      {"unknown option",
       {"-colour"},
       two_pixel_image,
       "usage: ppm2pcl [-noreset][-float][-delta][-gamma <val>] [-resolution N] [ppmfile]\n"
       "\tresolution = [75|100|150|300|600] (dpi)\n"},
      {"value missing", {"-resolution"}, two_pixel_image, ""},
      {"truncated image",
       {},
       two_pixel_image.substr(0, two_pixel_image.size() - 1),
       "ppm2pcl: standard input: premature end of file in row 1\n"},
      {"not an image",
       {"-delta"},
       "hello",
       "ppm2pcl: standard input: not a PPM, PGM or PBM image "
       "(bad magic number)\n"},
      {"missing file",
       {"/nonexistent.ppm"},
       "",
       "ppm2pcl: /nonexistent.ppm: No such file or "
       "directory\n"},
      {"directory", {"/tmp"}, "", "ppm2pcl: /tmp: Is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = run_program(c.arguments, c.input);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    if (!c.message.empty()) {
      EXPECT_EQ(result.err, c.message);
    } else {
      EXPECT_EQ(result.err.rfind("usage: ppm2pcl ", 0), 0u);
    }
  }
}

// The large page has 1,200,000 sample bytes. The small image matters as well: so short a job may
// sit in a buffer until the end, where a failed write must still be noticed.
TEST(Program, AJobThatCannotBeWrittenFails) {
  // Large enough to fill any pipe buffer before the job ends.
  const std::string page = raw_ppm(1000, 400, 255, testing::pattern_samples(1000, 400));
  const struct {
    OutputTarget target;
    const char* cause;
  } cases[] = {
      {OutputTarget::full_device, "ppm2pcl: standard output: No space left on device\n"},
      {OutputTarget::closed, "ppm2pcl: standard output: Bad file descriptor\n"},
      {OutputTarget::pipe_closed_after_100_bytes, "ppm2pcl: standard output: Broken pipe\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    for (const std::string& image : {two_pixel_image, page}) {
      if (c.target == OutputTarget::pipe_closed_after_100_bytes && image.size() < 100000) {
        continue;  // a small job fits in the pipe and succeeds
      }
      // By default a write to a closed pipe kills the process by a signal, without a message.
      // Status 1 and "Broken pipe" therefore require that the program sees the failed write as an
      // error.
      const RunResult result = run_program({}, image, c.target);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, c.cause);
    }
  }
}

}  // namespace
}  // namespace ppm2pcl
