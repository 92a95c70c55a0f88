// The tests' PCL XL reader against jobs put together byte by byte from the format's description
// (support/pclxl_hand_streams.h): it reads what a printer prints, to the pixels that the job
// holds, and refuses what a printer refuses, for the reason that the printer would give.
#include <gtest/gtest.h>

#include "support/pclxl_hand_streams.h"
#include "support/pclxl_reader.h"

namespace ppm2pcl::testing {
namespace {

TEST(PclXlReader, ReadsWhatAPrinterPrintsAndRefusesTheRest) {
  // The pixels of the two images of the table: RGB, and indexed into the table's palette.
  const std::vector<std::uint8_t> rgb_pixels = {0, 0, 0,   255, 0,   0,   0,  255, 0,
                                                0, 0, 255, 255, 255, 255, 10, 20,  30};
  for (const HandStream& stream : pclxl_hand_streams()) {
    SCOPED_TRACE(stream.what);
    std::string problem;
    const std::optional<PclXlJob> job = read_pclxl_job(stream.bytes, &problem);
    if (!stream.printable) {
      EXPECT_FALSE(job);
      EXPECT_NE(problem.find(stream.problem), std::string::npos) << problem;
      continue;
    }
    ASSERT_TRUE(job) << problem;
    ASSERT_EQ(job->pages.size(), 1u);
    ASSERT_EQ(job->pages[0].images.size(), 1u);
    const PclXlImage& image = job->pages[0].images[0];
    EXPECT_EQ(std::make_pair(image.x, image.y), std::make_pair(40, 30));
    std::vector<std::uint8_t> pixels = rgb_row(image, 0);
    const std::vector<std::uint8_t> second = rgb_row(image, 1);
    pixels.insert(pixels.end(), second.begin(), second.end());
    if (image.colour_mapping == 0) {
      EXPECT_EQ(pixels, rgb_pixels);
    } else {
      // Pixel 5 of the second row: index 1 (1 bit, 0x3C), 0xD (4 bits) or 201 (8 bits); the
      // table's colour of index i is 37 i, 255 - i, 11 i, each to a byte.
      const int index = image.bits == 1 ? 1 : image.bits == 4 ? 0xD : 201;
      const std::vector<std::uint8_t> colour = {static_cast<std::uint8_t>(index * 37),
                                                static_cast<std::uint8_t>(255 - index),
                                                static_cast<std::uint8_t>(index * 11)};
      EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin() + 3 * 13, pixels.begin() + 3 * 14),
                colour);
    }
  }
}

}  // namespace
}  // namespace ppm2pcl::testing
