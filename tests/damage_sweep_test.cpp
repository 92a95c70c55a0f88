// Damaged images: every truncation of small valid images, and every single-byte change of their
// headers (converted with -delta or -compact), either fails cleanly (status 1, a message about
// standard input, nothing on standard output) or yields a well-formed job.
#include <gtest/gtest.h>

#include <string>

#include "support/images.h"
#include "support/job_parser.h"
#include "support/runs.h"

namespace ppm2pcl {
namespace {

using testing::run_in_process;

void expect_clean_outcome(const std::string& image, const std::vector<std::string>& options) {
  const testing::RunResult result = run_in_process(options, image);
  if (result.status == 0) {
    std::string problem;
    const auto job = testing::parse_job(result.out, &problem);
    ASSERT_TRUE(job) << problem;
    ASSERT_EQ(job->pages.size(), 1u);
    EXPECT_EQ(job->pages[0].announced_rows, static_cast<long long>(job->pages[0].rows.size()));
    EXPECT_TRUE(job->pages[0].ends_raster_graphics);
    EXPECT_EQ(result.err, "");
  } else {
    ASSERT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("ppm2pcl: standard input: ", 0), 0u) << result.err;
  }
}

struct Sample {
  const char* name;
  std::string image;
  std::size_t header_length;
};

std::vector<Sample> samples() {
  const std::vector<unsigned> pixels = testing::pattern_samples(3, 2);
  std::vector<unsigned> grey{0, 17, 255, 128, 64, 1};
  std::string pgm = "P5\n3 2\n255\n";
  const std::size_t pgm_header = pgm.size();
  for (unsigned value : grey) {
    pgm += static_cast<char>(value);
  }
  const std::string ppm = testing::raw_ppm(3, 2, 255, pixels);
  const std::string plain = testing::plain_ppm(3, 2, 255, pixels);
  return {{"P6", ppm, ppm.size() - 18},
          {"P3", plain, plain.find("255\n") + 4},
          {"P5", pgm, pgm_header}};
}

TEST(DamageSweep, EveryTruncationFailsCleanly) {
  for (const Sample& sample : samples()) {
    for (std::size_t length = 0; length < sample.image.size(); ++length) {
      SCOPED_TRACE(std::string(sample.name) + " cut to " + std::to_string(length) + " bytes");
      const testing::RunResult result = run_in_process({}, sample.image.substr(0, length));
      if (sample.name == std::string("P3") && result.status == 0) {
        // A plain image cut inside or after its last number still holds every sample.
        EXPECT_GE(length, sample.image.rfind(' ', sample.image.size() - 3));
        continue;
      }
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err.rfind("ppm2pcl: standard input: ", 0), 0u) << result.err;
    }
  }
}

TEST(DamageSweep, EveryHeaderByteChangeFailsCleanlyOrConverts) {
  for (const Sample& sample : samples()) {
    for (std::size_t at = 0; at < sample.header_length; ++at) {
      for (int replacement = 0; replacement < 256; ++replacement) {
        std::string damaged = sample.image;
        if (damaged[at] == static_cast<char>(replacement)) {
          continue;
        }
        damaged[at] = static_cast<char>(replacement);
        SCOPED_TRACE(std::string(sample.name) + ": byte " + std::to_string(at) + " set to " +
                     std::to_string(replacement));
        // Half the damaged images go through each of the compressed forms of the job.
        expect_clean_outcome(damaged, {replacement % 2 == 0 ? "-delta" : "-compact"});
      }
    }
  }
}

}  // namespace
}  // namespace ppm2pcl
