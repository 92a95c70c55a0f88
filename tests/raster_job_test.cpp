/*
 * Compares raster job output byte for byte with expected command strings, both sides turned into
 * hex so that a mismatch can be read. The expected strings come from job, which puts ESC before
 * each command and lets raster data through. Tests of the writer classes send output to a
 * temporary file, take its length from the stream position, then rewind and read it back, so the
 * length has to be taken before any seek. Tests of whole jobs run the program in process on a PPM
 * image and check its status and captured output.
 */
#include "pcl/raster_job.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "support/images.h"
#include "support/runs.h"

namespace ppm2pcl {
namespace {

using testing::hex;
using testing::raw_ppm;
using testing::run_in_process;

// Each item is one command: ESC and the item. Raster data goes in items of its own starting
// with '|', which is dropped.
std::string job(std::initializer_list<std::string> items) {
  std::string bytes;
  for (const std::string& item : items) {
    // The empty check protects item[0]. Data without the mark would gain an ESC that counts as a
    // raster byte: "|\x02\x7F\xFC" has to add exactly the three bytes that "*b3W" before it
    // promises.
    if (!item.empty() && item[0] == '|') {
      bytes += item.substr(1);
    } else {
      bytes += '\x1b' + item;
    }
  }
  return bytes;
}

// The explicit length is needed because the data starts with a zero byte, where a plain C string
// would end. It must equal the 6 in the W command.
const std::string configure = "*v6W" + std::string("\x00\x03\x00\x08\x08\x08", 6);

std::string header_of(const JobSettings& settings, int cols, int rows) {
  std::FILE* file = std::tmpfile();
  RasterJobWriter writer(file);
  writer.write_job_opening(settings);
  writer.write_page_header(settings, cols, rows);
  std::fflush(file);
  std::string bytes(static_cast<std::size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  return bytes;
}

// Each case shows which commands react to a setting. A zero reset_mask drops E and float_on_page
// drops &l0E. Rows go into T and columns into S, so 640 by 480 gives *r480T, then *r640S. A
// negative resolution keeps its sign, and a nonzero gamma adds its command after the method.
TEST(RasterJob, HeaderFollowsTheSettings) {
  struct Case {
    const char* name;
    JobSettings settings;
    int cols;
    int rows;
    std::string expected;
  };
  JobSettings noreset;
  noreset.reset_mask = 0;
  JobSettings floating;
  floating.float_on_page = true;
  JobSettings gamma;
  gamma.gamma = -2;
  gamma.resolution = 123;
  JobSettings delta;
  delta.compression = RasterMethod::delta_row;
  delta.resolution = -75;
  const Case cases[] = {
      {"defaults",
       {},
       2,
       1,
       job({"E", "&l0E", "*r3F", "*t300R", "*r1T", "*r2S", configure, "*r1A", "*b0Y", "*b0M"})},
      {"-noreset", noreset, 640, 480,
       job({"&l0E", "*r3F", "*t300R", "*r480T", "*r640S", configure, "*r1A", "*b0Y", "*b0M"})},
      {"-float", floating, 0, 0,
       job({"E", "*r3F", "*t300R", "*r0T", "*r0S", configure, "*r1A", "*b0Y", "*b0M"})},
      {"gamma and an unusual resolution", gamma, 3, 4,
       job({"E", "&l0E", "*r3F", "*t123R", "*r4T", "*r3S", configure, "*r1A", "*b0Y", "*b0M",
            "*t-2I"})},
      {"-delta", delta, 5100, 6600,
       job({"E", "&l0E", "*r3F", "*t-75R", "*r6600T", "*r5100S", configure, "*r1A", "*b0Y",
            "*b3M"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex(header_of(c.settings, c.cols, c.rows)), hex(c.expected));
  }
}

TEST(RasterJob, SendRowAnnouncesOnlyAChangeOfMethod) {
  std::FILE* file = std::tmpfile();
  JobSettings settings;
  settings.compression = RasterMethod::delta_row;
  // Without the reset the closing is *r0C alone, with no E after it.
  settings.reset_mask = 0;
  settings.float_on_page = true;
  RasterJobWriter writer(file);
  writer.write_job_opening(settings);
  writer.write_page_header(settings, 1, 4);
  const long header_end = std::ftell(file);
  // Bytes two and three are ESC and E, the reset command, so the rows show that raster data goes
  // out unaltered.
  const unsigned char data[] = {0x00, 0x1B, 0x45};
  // The page header has already announced delta row with *b3M, so this row starts directly with
  // *b2W.
  writer.send_row(RasterMethod::delta_row, data, 2);
  writer.send_row(RasterMethod::unencoded, data, 3);
  writer.send_row(RasterMethod::unencoded, data, 0);
  // An empty row still sends *b0W, and a change of method is announced even for it.
  writer.send_row(RasterMethod::delta_row, data, 0);
  EXPECT_EQ(writer.announced_method(), RasterMethod::delta_row);
  writer.write_job_closing(settings);
  std::string bytes(static_cast<std::size_t>(std::ftell(file) - header_end), '\0');
  // Besides skipping the header, this seek is required by C between writing to a stream and
  // reading from it.
  std::fseek(file, header_end, SEEK_SET);
  ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  EXPECT_EQ(hex(bytes),
            hex(job({"*b2W", std::string("|\x00\x1B", 3), "*b0M", "*b3W",
                     std::string("|\x00\x1B\x45", 4), "*b0W", "*b3M", "*b0W", "*r0C"})));
}

// The example job of two pixels, red and blue, with the default settings.
const std::string two_pixel_job =
    job({"E", "&l0E", "*r3F", "*t300R", "*r1T", "*r2S", configure, "*r1A", "*b0Y", "*b0M", "*b6W",
         std::string("|\xFF\x00\x00\x00\x00\xFF", 7), "*r0C", "E"});

TEST(RasterJob, WholeJobOfTheTwoPixelExample) {
  const testing::RunResult result = run_in_process({}, raw_ppm(2, 1, 255, {255, 0, 0, 0, 0, 255}));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(hex(result.out), hex(two_pixel_job));
}

// Samples are scaled to 255 and cut, not rounded: with maxval 100, 1 gives 2.55 and is sent as 02,
// 99 gives 252.45 and is sent as FC. An image without columns still sends one empty row command
// per row.
TEST(RasterJob, RowsAndTrailerOfUnusualImages) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string image;
    std::string expected_after_header;
  };
  const Case cases[] = {
      {"no rows", {}, "P6 4 0 255\n", job({"*r0C", "E"})},
      {"no columns", {"-noreset"}, "P6 0 3 255\n", job({"*b0W", "*b0W", "*b0W", "*r0C"})},
      {"maxval 1",
       {},
       "P6 2 1 1\n" + std::string("\x00\x01\x01\x01\x00\x00", 6),
       job({"*b6W", std::string("|\x00\xFF\xFF\xFF\x00\x00", 7), "*r0C", "E"})},
      {"maxval 100",
       {},
       raw_ppm(1, 2, 100, {1, 50, 99, 100, 0, 3}),
       job({"*b3W", "|\x02\x7F\xFC", "*b3W", std::string("|\xFF\x00\x07", 4), "*r0C", "E"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::RunResult result = run_in_process(c.arguments, c.image);
    ASSERT_EQ(result.status, 0) << result.err;
    // The method command ends the header here, as no case sets a gamma; 5 is its length including
    // ESC.
    const std::size_t header_end = result.out.find("\x1b*b0M") + 5;
    EXPECT_EQ(hex(result.out.substr(header_end)), hex(c.expected_after_header));
  }
}

}  // namespace
}  // namespace ppm2pcl

namespace ppm2pcl {
namespace {

// Decimal parameters carry at most 4 decimals and no trailing zeros, and keep the sign of
// values between -1 and 0.
TEST(JobOutput, DecimalParameters) {
  struct DecimalCase {
    std::int64_t ten_thousandths;
    const char* written;
  };
  // For -5 the whole part is 0, so the sign cannot come from it. INT64_MIN has no positive
  // counterpart in 64 bits, so plain negation would overflow.
  for (const DecimalCase& c :
       {DecimalCase{0, "0"}, DecimalCase{1440000, "144"}, DecimalCase{-1704000, "-170.4"},
        DecimalCase{5, "0.0005"}, DecimalCase{-5, "-0.0005"}, DecimalCase{80568000, "8056.8"},
        DecimalCase{12345678, "1234.5678"}, DecimalCase{INT64_MIN, "-922337203685477.5808"}}) {
    SCOPED_TRACE(c.written);
    std::FILE* file = std::tmpfile();
    JobOutput output(file);
    output.decimal_command("&l", c.ten_thousandths, 'U');
    // The length is read from the stream afterwards, so finish must come first for the complete
    // command to be counted.
    output.finish();
    std::string bytes(static_cast<std::size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    EXPECT_EQ(bytes, std::string("\x1b&l") + c.written + "U");
  }
}

}  // namespace
}  // namespace ppm2pcl
