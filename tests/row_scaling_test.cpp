/*
 * Checks that scale_row turns a sample into the whole part of sample * 255 / maxval, first against
 * rows of hand-worked results, then against the division itself for the values 0 to maxval of
 * eleven maxvals. Both tests build a SampleScale from the maxval and pass the row's length in
 * pixels of three samples.
 */
#include "pcl/row_scaling.h"

#include <gtest/gtest.h>

#include <vector>

namespace ppm2pcl {
namespace {

TEST(ScaleRow, DividesWithoutRounding) {
  struct Case {
    unsigned maxval;
    std::vector<Sample> samples;
    std::vector<unsigned> bytes;
  };
  // For maxval 100 the sample 50 gives 12750 / 100 = 127.5, which must come out as 127, not 128.
  const Case cases[] = {
      {255, {0, 1, 128, 254, 255, 7}, {0, 1, 128, 254, 255, 7}},
      {100, {1, 50, 99, 100, 0, 3}, {2, 127, 252, 255, 0, 7}},
      {1, {0, 1, 1}, {0, 255, 255}},
      {65535, {65535, 65534, 257, 256, 0, 32768}, {255, 254, 1, 0, 0, 127}},
      {256, {256, 255, 1}, {255, 254, 0}},
      {3, {1, 2, 3}, {85, 170, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxval);
    const SampleScale scale(c.maxval);
    const int cols = static_cast<int>(c.samples.size() / 3);
    // The extra last byte keeps 0xAA unless scale_row writes past the row.
    std::vector<unsigned char> row_bytes(c.samples.size() + 1, 0xAA);
    scale_row(c.samples.data(), cols, scale, row_bytes.data());
    EXPECT_EQ(std::vector<unsigned>(row_bytes.begin(), row_bytes.end() - 1), c.bytes);
    EXPECT_EQ(row_bytes.back(), 0xAA) << "wrote past the row";
  }
}

TEST(ScaleRow, AgreesWithTheDivisionForEverySampleOfEachMaxval) {
  // Covers the shortcuts for maxval 255 and 65535 as well as the table.
  for (std::uint32_t maxval : {1u, 2u, 7u, 100u, 254u, 255u, 256u, 1000u, 4095u, 65534u, 65535u}) {
    std::vector<Sample> samples;
    for (Sample sample = 0; sample <= maxval; ++sample) {
      samples.push_back(sample);
    }
    // Fills up the last pixel: maxval 255 gives 256 samples, which become 258.
    samples.resize((samples.size() + 2) / 3 * 3, maxval);
    std::vector<unsigned char> row_bytes(samples.size());
    scale_row(samples.data(), static_cast<int>(samples.size() / 3), SampleScale(maxval),
              row_bytes.data());
    for (std::size_t index = 0; index < samples.size(); ++index) {
      ASSERT_EQ(row_bytes[index], static_cast<std::uint8_t>(samples[index] * 255u / maxval))
          << "maxval " << maxval << " sample " << samples[index];
    }
  }
}

}  // namespace
}  // namespace ppm2pcl
