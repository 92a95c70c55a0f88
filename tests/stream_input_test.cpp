// A -multipage stream read from a pipe that a slow producer writes in small, irregular pieces
// with pauses gives the job that the same stream gives from memory, byte for byte, messages and
// status included: the reading ahead loses nothing and reorders nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/images.h"
#include "support/runs.h"

namespace ppm2pcl {
namespace {

using testing::hex;
using testing::raw_ppm;
using testing::RunResult;

std::string image_of(int cols, int rows) {
  return raw_ppm(cols, rows, 255, testing::pattern_samples(cols, rows));
}

struct StreamCase {
  const char* name;
  std::string stream;
};

std::vector<StreamCase> stream_cases() {
  const std::string small = image_of(5, 3);
  // Larger than a block of the reading ahead, and than what it holds before it knows the size.
  const std::string large = image_of(1400, 1100);
  const std::string deep = raw_ppm(3, 2, 65535, {0, 1, 65535, 300, 40000, 2, 7, 8, 9, 10, 11, 12});
  return {
      {"white space between images", small + "\n \t\r\n" + deep + " " + small + "\n\n"},
      {"large pages", large + "\n" + small + large},
      {"bad second image", small + "\n" + large.substr(0, 200000)},
      {"bad first image", "P6 3 2 255\n" + std::string(7, 'x')},
      {"text after the images", small + large + "\nnot an image"},
  };
}

TEST(StreamInput, TrickledPipeGivesTheJobOfTheSameBytes) {
  for (const StreamCase& c : stream_cases()) {
    for (const char* compression : {"-compact", "-delta", "-paper"}) {
      SCOPED_TRACE(std::string(c.name) + " " + compression);
      std::vector<std::string> arguments{"-multipage", compression};
      if (std::string(compression) == "-paper") {
        arguments.emplace_back("letter");
      }
      const RunResult expected = testing::run_in_process(arguments, c.stream);
      const RunResult program = testing::run_program(
          arguments, c.stream, testing::OutputTarget::capture, testing::InputSource::trickled_pipe);
      const RunResult in_process = testing::run_in_process_from_pipe(arguments, c.stream);
      for (const RunResult* result : {&program, &in_process}) {
        EXPECT_EQ(result->status, expected.status);
        EXPECT_EQ(result->err, expected.err);
        EXPECT_TRUE(result->out == expected.out)
            << result->out.size() << " bytes against " << expected.out.size();
      }
    }
  }
}

// A producer that stops for a while between two pages, or in the middle of one, changes nothing.
TEST(StreamInput, PausesOfTheWriterChangeNothing) {
  const std::string first = image_of(700, 500);
  const std::string stream = first + "\n" + image_of(300, 200);
  const RunResult expected = testing::run_in_process({"-m", "-compact"}, stream);
  ASSERT_EQ(expected.status, 0) << expected.err;
  for (const std::size_t pause_at : {first.size() + 1, first.size() / 2}) {
    const RunResult paused =
        testing::run_in_process_from_pipe({"-m", "-compact"}, stream, pause_at, 300);
    EXPECT_EQ(paused.status, 0) << paused.err;
    EXPECT_EQ(hex(paused.out), hex(expected.out));
  }
}

// A job that cannot be written ends the run while the producer still writes; the reading ahead
// stops with it.
TEST(StreamInput, AWriteErrorEndsTheRunWhileTheProducerWrites) {
  const std::string stream = image_of(1400, 1100) + image_of(1400, 1100);
  const RunResult result =
      testing::run_program({"-multipage"}, stream, testing::OutputTarget::full_device,
                           testing::InputSource::trickled_pipe);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "ppm2pcl: standard output: No space left on device\n");
}

}  // namespace
}  // namespace ppm2pcl
