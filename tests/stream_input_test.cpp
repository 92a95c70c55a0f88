// A -multipage stream read from a pipe that a slow producer writes in small, irregular pieces
// with pauses gives the job that the same stream gives from memory, byte for byte, messages and
// status included: the reading ahead loses nothing and reorders nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "conversion.h"
#include "support/images.h"
#include "support/runs.h"
#include "tesarn/exit_request.h"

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

// The -multipage -compact job of `input` (one stream, or several that take the images by
// turns), and the message that ended the run early, if any.
template <typename Input>
std::pair<std::string, std::string> compact_job_of(Input& input) {
  JobSettings settings;
  settings.multipage = true;
  settings.compact = true;
  testing::CapturedStream output;
  testing::CapturedStream messages;
  std::string failure;
  try {
    convert_document(settings, input, output.file(), messages.file());
  } catch (const tesarn::exit_request& request) {
    failure = request.what();
  }
  return {output.contents(), failure};
}

// Images by turns from two pipes, as from two renderers that share out a document's pages, give
// the job of the same images in one stream. The document ends where the pipe whose turn it is
// has no further image, whatever the other one still holds; a bad image on either fails the run
// at its page, after the pages before it, naming its number in the document.
TEST(StreamInput, ImagesByTurnsFromTwoPipesGiveTheJobOfOneStream) {
  const std::string small = image_of(5, 3);
  const std::string large = image_of(1400, 1100);
  const std::string deep = raw_ppm(3, 2, 65535, testing::pattern_samples(3, 2));
  struct Case {
    const char* name;
    std::string first, second, expected;
    const char* failure;
  };
  const std::vector<Case> cases = {
      {"five images", small + "\n" + deep + " " + large, large + "\n\n" + small,
       small + large + deep + small + large, ""},
      {"the second ends first", small + large + deep, large, small + large + large, ""},
      {"the second holds none", large, "", large, ""},
      {"a bad fourth image", small + deep, large + large.substr(0, 300000), small + large + deep,
       "standard input: image 4: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::FILE* whole = tmpfile();
    ASSERT_NE(whole, nullptr);
    std::fwrite(c.expected.data(), 1, c.expected.size(), whole);
    std::rewind(whole);
    tesarn::input_stream one(whole, "standard input", true);
    const auto expected = compact_job_of(one);
    ASSERT_EQ(expected.second, "");

    std::vector<tesarn::input_stream> by_turns;
    std::vector<std::thread> writers;
    for (const std::string* bytes : {&c.first, &c.second}) {
      int ends[2];
      ASSERT_EQ(pipe(ends), 0);
      by_turns.emplace_back(fdopen(ends[0], "rb"), "standard input", true);
      writers.emplace_back([descriptor = ends[1], bytes] {
        // The stream may close its end before all is written: the write then fails.
        for (std::size_t at = 0; at < bytes->size();) {
          const ssize_t wrote = write(descriptor, bytes->data() + at, bytes->size() - at);
          if (wrote <= 0) {
            break;
          }
          at += static_cast<std::size_t>(wrote);
        }
        close(descriptor);
      });
    }
    const auto job = compact_job_of(by_turns);
    EXPECT_NE(job.second.find(c.failure), std::string::npos) << job.second;
    if (*c.failure == '\0') {
      EXPECT_EQ(job.second, "");
      EXPECT_TRUE(job.first == expected.first)
          << job.first.size() << " bytes against " << expected.first.size();
    } else {
      // The three pages before the bad one, and the job closed after them.
      EXPECT_EQ(job.first.substr(0, expected.first.size() - 20),
                expected.first.substr(0, expected.first.size() - 20));
    }
    for (std::thread& writer : writers) {
      writer.join();
    }
  }
}

}  // namespace
}  // namespace ppm2pcl
