// -compact jobs: the palette, indexed rows, the choice of method for every row, and whole jobs
// that must rebuild the image exactly.
#include <gtest/gtest.h>

#include <array>

#include <random>
#include <string>
#include <vector>

#include "pcl/compact_row.h"
#include "pcl/delta_row_full.h"
#include "pcl/indexed_row.h"
#include "pcl/packbits_row.h"
#include "pcl/run_length_row.h"
#include "support/images.h"
#include "support/job_parser.h"
#include "support/method3_decoder.h"
#include "support/row_decoders.h"
#include "support/runs.h"

namespace ppm2pcl {
namespace {

using namespace std::string_literals;
using testing::Bytes;
using testing::hex;
using testing::raw_ppm;
using testing::run_in_process;

// The palette of an image of one row whose pixels are given as colours.
ColourPalette palette_of(const std::vector<Colour>& pixels, Bytes& row_bytes) {
  // Each colour is split into red, green and blue samples from its high byte down. The top shift
  // is not masked, so a colour must fit in 24 bits: 0xFF0000 gives 255, 0, 0.
  std::vector<unsigned> samples;
  for (Colour colour : pixels) {
    samples.insert(samples.end(), {colour >> 16, colour >> 8 & 0xFF, colour & 0xFF});
  }
  Pixmap image;
  // The caller gets the same samples as bytes, three a pixel, because packing needs the row again
  // after the palette is found.
  row_bytes.assign(samples.begin(), samples.end());
  const std::string ppm = raw_ppm(static_cast<int>(pixels.size()), 1, 255, samples);
  // The cast only satisfies fmemopen's signature: the stream is opened for reading, so the string
  // is not written. The string must outlive the reading of the pixels below.
  std::FILE* file = fmemopen(const_cast<char*>(ppm.data()), ppm.size(), "rb");
  tesarn::input_stream stream(file, "palette", true);
  image.pixels = tesarn::ppm_readppm(stream, &image.cols, &image.rows, &image.maxval);
  Bytes scratch(row_bytes.size());
  const std::optional<ColourPalette> palette =
      find_palette(image, SampleScale(255), scratch.data());
  // A fatal assertion cannot be used in a function that returns a value, so a missing palette is
  // recorded as a failure here and an empty ColourPalette lets the caller go on.
  EXPECT_TRUE(palette);
  return palette.value_or(ColourPalette{});
}

TEST(CompactJob, PaletteOrdersColoursByCountThenValueAndPacksIndices) {
  constexpr Colour white = 0xFFFFFF;
  constexpr Colour red = 0xFF0000;
  constexpr Colour blue = 0x0000FF;
  struct Case {
    const char* name;
    std::vector<Colour> pixels;
    std::vector<Colour> palette;
    int bits;
    std::string packed;
  };
  // Indices fill each byte from its high bit, and the unused low bits of the last byte are zero.
  // Nine pixels at 1 bit give 01100000 1, hence 60 80. In the tie, red, blue, white become indices
  // 1, 0, 2, or 01 00 10 and two padding bits, hence 48. In the last case colour 5 occurs twice
  // and takes index 0, so the row reads 1 2 3 4 0 0.
  const Case cases[] = {
      {"two colours, the common one first",
       {white, red, red, white, white, white, white, white, red},
       {white, red},
       1,
       "60 80"},
      {"a tie goes to the lower value", {red, blue, white}, {blue, red, white}, 2, "48"},
      {"five colours take 4 bits", {1, 2, 3, 4, 5, 5}, {5, 1, 2, 3, 4}, 4, "12 34 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes row_bytes;
    const ColourPalette palette = palette_of(c.pixels, row_bytes);
    EXPECT_EQ(palette.bits_per_index, c.bits);
    // Only the first palette.size entries count as the palette, so the comparison stops there.
    EXPECT_EQ(std::vector<Colour>(palette.colours.begin(),
                                  palette.colours.begin() + static_cast<long>(palette.size)),
              c.palette);
    const int cols = static_cast<int>(c.pixels.size());
    // The whole buffer is compared below, so this checks the computed row length as well as the
    // packed bits.
    Bytes packed(indexed_row_length(cols, palette.bits_per_index));
    pack_indexed_row(row_bytes.data(), cols, palette, packed.data());
    EXPECT_EQ(hex(packed), c.packed);
  }
}

TEST(CompactJob, TinyJobByteForByte) {
  // White, red, white: white is index 0, red index 1, one bit a pixel: the row is 40.
  const testing::RunResult result =
      run_in_process({"-compact"}, raw_ppm(3, 1, 255, {255, 255, 255, 255, 0, 0, 255, 255, 255}));
  ASSERT_EQ(result.status, 0) << result.err;
  // The literals are split after \x1b because a hex escape swallows every hex digit that follows,
  // and E is one. The s suffix covers the joined literal and keeps the zero byte after *v6W, where
  // a plain C string would end.
  EXPECT_EQ(hex(result.out),
            hex("\x1b"
                "E\x1b&l0E\x1b*r3F\x1b*t300R\x1b*r1T\x1b*r3S\x1b*v6W\x00\x01\x01\x08\x08\x08"
                "\x1b*v255a255b255c0I\x1b*v255a0b0c1I\x1b*r1A\x1b*b0Y\x1b*b0M\x1b*b1W\x40"
                "\x1b*r0C\x1b"
                "E"s));
}

// The full cost of sending `row` with each method on its own, the method command included.
std::size_t cheapest_single_method(const Bytes& row, const Bytes& seed, RasterMethod announced) {
  // Method 1 writes a count and a value for each run, so a row without repeats doubles in length.
  // The encoders overwrite this buffer in turn; only their lengths are used.
  Bytes out(2 * row.size() + 1);
  std::size_t shortened = row.size();
  // Trailing zeros need not be sent with methods 0 to 2, since the rest of the row is filled with
  // zeros: 5 0 0 counts as one byte, and a row of zeros as none. The delta row below gets the full
  // length, because a zero over a non-zero seed byte is a change that must be sent.
  while (shortened > 0 && row[shortened - 1] == 0) {
    --shortened;
  }
  // The order must follow the numeric values of RasterMethod, because the loop below casts the
  // index to the method.
  const std::size_t lengths[] = {
      shortened,
      encode_run_length_row(row.data(), shortened, out.data()),
      encode_packbits_row(row.data(), shortened, out.data()),
      encode_delta_row_full(row.data(), seed.data(), row.size(), out.data()),
  };
  std::size_t cheapest = SIZE_MAX;
  for (int method = 0; method < 4; ++method) {
    cheapest = std::min(
        cheapest, transfer_cost(static_cast<RasterMethod>(method), lengths[method], announced));
  }
  return cheapest;
}

// Undoes one prepared row as a printer would. Every method takes the row's full length from the
// seed, but only the delta row uses the seed's contents.
std::optional<Bytes> decode(const PreparedRow& sent, const Bytes& seed) {
  const Bytes data(sent.bytes, sent.bytes + sent.length);
  switch (sent.method) {
    case RasterMethod::unencoded: {
      Bytes row = data;
      row.resize(seed.size(), 0);
      return row;
    }
    case RasterMethod::run_length:
      return testing::decode_method1(data, seed.size());
    case RasterMethod::tiff_packbits:
      return testing::decode_method2(data, seed.size());
    case RasterMethod::delta_row:
      return testing::decode_method3(data, seed);
  }
  // Reached only for a method value outside the four. An empty optional equals no row, so the
  // caller's comparison then fails.
  return std::nullopt;
}

TEST(CompactJob, EveryRowTakesTheCheapestMethodAndRebuildsExactly) {
  // The fixed seed makes every run of the test see the same rows, so a trial number in a failure
  // message can be reproduced.
  std::mt19937 random(161226);
  for (int trial = 0; trial < 400; ++trial) {
    const std::size_t n = 1 + random() % 700;
    CompactRowStage stage(n);
    Bytes seed(n, 0);
    RasterMethod announced = RasterMethod::unencoded;
    // A run of rows through one stage, each a variation of the one before.
    for (int row_number = 0; row_number < 8; ++row_number) {
      Bytes row = seed;
      const int style = static_cast<int>(random() % 4);
      for (std::size_t index = 0; index < n; ++index) {
        // The styles favour different methods: about 2% of the bytes scattered, about half of
        // them, blocks of 40 bytes with 80 untouched between them, or everything past the middle.
        const bool change = style == 0   ? random() % 50 == 0
                            : style == 1 ? random() % 2 == 0
                            : style == 2 ? (index / 40) % 3 == 0
                                         : index > n / 2;
        if (change) {
          // Style 2 writes one value throughout its blocks, which makes long runs; in row 0 that
          // value is 0. The other styles draw from 0 to 3, so a changed byte can keep its old
          // value or become zero.
          row[index] = style == 2 ? static_cast<std::uint8_t>(row_number * 7)
                                  : static_cast<std::uint8_t>(random() % 4);
        }
      }
      SCOPED_TRACE("trial " + std::to_string(trial) + " row " + std::to_string(row_number));
      const std::size_t cheapest = cheapest_single_method(row, seed, announced);
      const PreparedRow sent = stage.prepare_compact_row(row.data(), n, announced);
      // Costs are compared, not methods, so the stage may choose either of two methods that tie.
      ASSERT_EQ(transfer_cost(sent.method, sent.length, announced), cheapest);
      ASSERT_EQ(decode(sent, seed), row);
      // The seed becomes the row just sent whatever its method, and the announced method carries
      // over too. The stage is not passed a seed, so it has to keep its own in step with this one.
      seed = row;
      announced = sent.method;
    }
  }
}

// An image of `cols` columns in which exactly `colours` colours occur, in a scattered order,
// with samples in 0..maxval (maxval 1 allows at most 8 colours).
std::vector<unsigned> image_with_colours(int cols, int rows, unsigned maxval, int colours,
                                         unsigned seed) {
  std::mt19937 random(seed);
  std::vector<unsigned> samples;
  const int count = cols * rows;
  for (int pixel = 0; pixel < count; ++pixel) {
    // The first pixels take each colour number once, which guarantees that all of them occur; the
    // rest are drawn at random. The image therefore needs at least as many pixels as colours.
    const auto colour =
        static_cast<unsigned>(pixel < colours ? pixel : static_cast<int>(random() % colours));
    // Distinct colours for distinct numbers, after scaling to 8 bits too.
    const unsigned levels = std::min(maxval + 1, 256u);
    // The number is written in base levels, lowest digit in red. With maxval 1, colour 5 becomes
    // 1, 0, 1. The last digit is not reduced, so the number must stay below levels cubed.
    const unsigned parts[3] = {colour % levels, colour / levels % levels, colour / levels / levels};
    for (unsigned part : parts) {
      // Above maxval 255 the 256 levels are spread over the whole range: at 65535, part 2 becomes
      // 514.
      samples.push_back(levels == maxval + 1 ? part : part * maxval / 255);
    }
  }
  return samples;
}

struct JobCase {
  int cols;
  int rows;
  unsigned maxval;
  int colours;
  int bits;  // expected bits an index, 0 for 24-bit direct
};

// Runs one case from generated samples to parsed job and compares the pixels with the scaled
// input. A fatal assertion leaves only this function, so the caller's remaining cases still run.
void expect_exact_compact_job(const JobCase& c) {
  SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows) + ", maxval " +
               std::to_string(c.maxval) + ", " + std::to_string(c.colours) + " colours");
  const std::vector<unsigned> samples =
      image_with_colours(c.cols, c.rows, c.maxval, c.colours, static_cast<unsigned>(c.cols));
  const std::string image = raw_ppm(c.cols, c.rows, c.maxval, samples);
  const testing::RunResult result = run_in_process({"-compact"}, image);
  ASSERT_EQ(result.status, 0) << result.err;
  std::string problem;
  const auto job = testing::parse_job(result.out, &problem);
  ASSERT_TRUE(job) << problem;
  ASSERT_EQ(job->pages.size(), 1u);
  EXPECT_EQ(job->pages[0].bits_per_index, c.bits);
  const auto expected = testing::scaled_rows(c.cols, c.rows, c.maxval, samples);
  // The counts must agree first, since the loop indexes the parsed rows by the expected ones.
  ASSERT_EQ(job->pages[0].pixels.size(), expected.size());
  for (std::size_t row = 0; row < expected.size(); ++row) {
    ASSERT_EQ(hex(job->pages[0].pixels[row]), hex(expected[row])) << "row " << row;
  }
  // -delta changes nothing once -compact is given.
  EXPECT_EQ(hex(run_in_process({"-delta", "-compact"}, image).out), hex(result.out));
}

TEST(CompactJob, JobsRebuildTheImageForEveryColourCount) {
  // Each index width is tried at the smallest and largest colour count that uses it, and 257 is
  // the first count too large for a palette. The 23 by 13 image has 299 pixels, enough for all
  // 257.
  const std::pair<int, int> colours_and_bits[] = {{1, 1},  {2, 1},  {3, 2},   {4, 2},  {5, 4},
                                                  {16, 4}, {17, 8}, {256, 8}, {257, 0}};
  for (const auto& [colours, bits] : colours_and_bits) {
    expect_exact_compact_job({23, 13, 255, colours, bits});
  }
}

TEST(CompactJob, JobsRebuildTheImageForEveryWayAnIndexSplitsAByte) {
  // Seventeen widths leave every possible number of pixels in the last byte at 1 bit an index, and
  // so at the wider indices too.
  for (int cols = 1; cols <= 17; ++cols) {
    for (const auto& [colours, bits] : {std::pair{2, 1}, {3, 2}, {5, 4}, {17, 8}}) {
      // The row count is the colours divided by the columns, rounded up, plus 4, so every colour
      // fits: 17 colours in 5 columns give 8 rows, or 40 pixels.
      expect_exact_compact_job({cols, (colours + cols - 1) / cols + 4, 255, colours, bits});
    }
  }
}

TEST(CompactJob, JobsRebuildTheImageForEveryMaxval) {
  // The colour count alone decides the index width, whatever the maxval: 300 colours go direct at
  // both 255 and 65535, while 3 colours at 65535 still take 2 bits.
  const JobCase cases[] = {
      {9, 5, 1, 8, 4},       {9, 5, 15, 16, 4},   {20, 20, 100, 200, 8},
      {30, 20, 255, 300, 0}, {9, 5, 65535, 3, 2}, {30, 20, 65535, 300, 0},
  };
  for (const JobCase& c : cases) {
    expect_exact_compact_job(c);
  }
}

// Rows like the one before are written from the buffers of that row and counted as its runs
// again. A text-like page: a white row with one red pixel (40 times, 38 of them repeats) and a
// blue row (3 times): red comes before blue in the palette only if every repeat is counted.
TEST(CompactJob, RowsLikeTheOneBeforeCountAndRebuildExactly) {
  // Wide enough for a -multipage page to hold its rows as runs. Red comes before blue in the
  // palette only when every repeated row is counted: 320 pixels against 210.
  const int cols = 70;
  // That is 40 rows of A and 3 of B. Counting each group of equal rows once would give 16 red
  // pixels against 70 blue and swap the two in the palette.
  const std::string rows = "ABBB" + std::string(39, 'A');
  for (const unsigned maxval : {255u, 100u}) {
    std::vector<unsigned> samples;
    for (const char row : rows) {
      for (int col = 0; col < cols; ++col) {
        const bool red = row == 'A' && col >= 3 && col < 11;
        const std::vector<unsigned> pixel = row == 'B' ? std::vector<unsigned>{0, 0, maxval}
                                            : red      ? std::vector<unsigned>{maxval, 0, 0}
                                                  : std::vector<unsigned>{maxval, maxval, maxval};
        samples.insert(samples.end(), pixel.begin(), pixel.end());
      }
    }
    const std::string image = raw_ppm(cols, static_cast<int>(rows.size()), maxval, samples);
    const auto expected =
        testing::scaled_rows(cols, static_cast<int>(rows.size()), maxval, samples);
    // A -multipage stream holds its pages a byte a sample, a single image a Sample a sample.
    for (const std::vector<std::string>& options :
         std::vector<std::vector<std::string>>{{},
                                               {"-delta"},
                                               {"-compact"},
                                               {"-multipage"},
                                               {"-multipage", "-delta"},
                                               {"-multipage", "-compact"}}) {
      // The last word is the row format, so the palette check below runs for -compact both with
      // and without -multipage.
      const std::string option = options.empty() ? "" : options.back();
      std::string trace = "maxval " + std::to_string(maxval);
      for (const std::string& word : options) {
        trace += " " + word;
      }
      SCOPED_TRACE(trace);
      const testing::RunResult result = run_in_process(options, image);
      ASSERT_EQ(result.status, 0) << result.err;
      std::string problem;
      const auto job = testing::parse_job(result.out, &problem);
      ASSERT_TRUE(job) << problem;
      ASSERT_EQ(job->pages.size(), 1u);
      EXPECT_TRUE(job->pages[0].pixels == expected);
      // White leads with 62 pixels in each of 40 rows, 2480 in all.
      if (option == "-compact") {
        const std::array<std::uint8_t, 3> white{255, 255, 255};
        const std::array<std::uint8_t, 3> red{255, 0, 0};
        const std::array<std::uint8_t, 3> blue{0, 0, 255};
        EXPECT_EQ(job->pages[0].palette.at(0), white);
        EXPECT_EQ(job->pages[0].palette.at(1), red);
        EXPECT_EQ(job->pages[0].palette.at(2), blue);
      }
    }
  }
}

TEST(CompactJob, ImagesWithoutPixelsAreDirectColour) {
  // These headers have no pixel data after them, and none is due, since one dimension is zero.
  for (const std::string& image : {"P6 0 3 255\n"s, "P6 4 0 255\n"s}) {
    const testing::RunResult result = run_in_process({"-compact"}, image);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto job = testing::parse_job(result.out);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->pages.at(0).bits_per_index, 0);
    // Character 3 is the column count: the image of no columns keeps its 3 empty rows, while the
    // one of no rows has none.
    EXPECT_EQ(job->pages[0].rows.size(), image[3] == '0' ? 3u : 0u);
  }
}

}  // namespace
}  // namespace ppm2pcl
