/*
 * Writes images, good and faulty, to temporary files, has the PPM reader read them, and compares
 * the size, maxval and samples, or the error report, with what is expected. Most tests go through
 * read_image, which reads the bytes with wide storage while an observer records the rows, then
 * calls itself for narrow storage and compares the two results. One table of faults drives both
 * the reader and a whole run of the program. The pixel limit is state that outlasts a read, so the
 * test that sets it must lift it again.
 */
#include "tesarn/ppm_reader.h"

#include <gtest/gtest.h>

#include <random>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "support/images.h"
#include "support/runs.h"
#include "tesarn/exit_request.h"

namespace ppm2pcl {
namespace {

using namespace std::string_literals;
using testing::plain_ppm;
using testing::raw_ppm;

// The outcome of one read. Samples are widened to unsigned, three to a pixel and row after row, so
// that images held wide and narrow compare directly; an empty `error` means that the image was
// accepted.
struct ReadImage {
  int cols = -1;
  int rows = -1;
  unsigned maxval = 0;
  std::vector<unsigned> samples;
  std::string error;  // the report, when the image was refused
};

// Appends the samples of row `index`, held wide or narrow, to `samples`.
void append_row(const tesarn::pixel_array& pixels, int index, int cols,
                std::vector<unsigned>& samples) {
  const auto row = static_cast<std::size_t>(index);
  const auto count = static_cast<std::size_t>(cols) * 3;
  if (pixels.narrow()) {
    std::vector<std::uint8_t> expanded(count);
    // The samples are taken through the returned pointer, not from `expanded`, and copied while
    // `expanded` still lives, so it does not matter whether the pointer leads into that buffer.
    const std::uint8_t* bytes = pixels.narrow_row(row, expanded.data());
    samples.insert(samples.end(), bytes, bytes + count);
  } else {
    samples.insert(samples.end(), pixels.row(row), pixels.row(row) + count);
  }
}

// Keeps what the reader shows of each row as it reads it.
class RowRecorder final : public tesarn::row_observer {
 public:
  // Must come before the first row: row_read is given no width and relies on `cols_`, whose
  // initial -1 would turn into an enormous sample count. An image without rows must be announced
  // too, since read_image compares these fields with the image's size in that case as well.
  void image_begun(int cols, int rows, tesarn::sample maxval) override {
    cols_ = cols;
    rows_ = rows;
    maxval_ = maxval;
  }
  void row_read(const tesarn::pixel_array& pixels, int index) override {
    // A row skipped, repeated or out of order fails here; after the last row, `next_row_` is the
    // number of rows seen.
    EXPECT_EQ(index, next_row_);
    ++next_row_;
    // The samples are copied during the call, so the later comparison with the finished image
    // shows that the row already had its final values when it was announced.
    append_row(pixels, index, cols_, samples);
  }
  int cols_ = -1;
  int rows_ = -1;
  tesarn::sample maxval_ = 0;
  int next_row_ = 0;
  std::vector<unsigned> samples;
};

// Reads the image, and checks on the way that a row observer sees every row of it, in order, as
// the image holds it, and that the image held narrow, where its maxval allows, is the same.
ReadImage read_image(const std::string& bytes,
                     tesarn::sample_storage storage = tesarn::sample_storage::wide) {
  std::FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  // C requires a repositioning between writing to a stream and reading from it; this one also puts
  // the reader at the first byte.
  std::rewind(file);
  tesarn::input_stream input(file, "img.ppm", true);
  // The reports begin with this name, and the expected texts of the refusals have "ppm2pcl: " in
  // front.
  tesarn::pm_set_program_name("ppm2pcl");
  ReadImage image;
  // The reader refuses an image by throwing an exit_request. The samples are gathered only after
  // it has returned, so a refused image leaves them empty.
  try {
    tesarn::sample maxval = 0;
    RowRecorder observed;
    const tesarn::pixel_array pixels =
        tesarn::ppm_readppm(input, &image.cols, &image.rows, &maxval, {}, &observed, storage);
    image.maxval = maxval;
    for (int row = 0; row < image.rows; ++row) {
      append_row(pixels, row, image.cols, image.samples);
    }
    // Narrow storage needs both the request and a maxval that fits a byte: 255 is held narrow,
    // while 256 stays wide even when narrow is asked for.
    EXPECT_EQ(pixels.narrow(),
              storage == tesarn::sample_storage::narrow_up_to_255 && maxval <= 255);
    EXPECT_EQ(observed.cols_, image.cols);
    EXPECT_EQ(observed.rows_, image.rows);
    EXPECT_EQ(observed.maxval_, maxval);
    EXPECT_EQ(observed.next_row_, image.rows);
    EXPECT_TRUE(observed.samples == image.samples);
  } catch (const tesarn::exit_request& request) {
    EXPECT_EQ(request.status(), 1);
    image.error = request.what();
  }
  // Only the wide read starts a second one, which ends the recursion after one step. A caller that
  // asks for narrow storage gets that read alone, without the comparison.
  if (storage == tesarn::sample_storage::wide) {
    // An image too large for memory is reported with the bytes of its storage, which differ.
    const ReadImage narrow = read_image(bytes, tesarn::sample_storage::narrow_up_to_255);
    // The wide report in the table of faults counts 12 bytes to a pixel: 2147483647 x 100000000 x
    // 12 = 2576980376400000000. Both reads must still fail; just the wording may differ.
    const bool memory_report = image.error.find("too large to hold") != std::string::npos ||
                               image.error.find("out of memory") != std::string::npos;
    EXPECT_EQ(narrow.error.empty(), image.error.empty());
    if (!memory_report) {
      EXPECT_EQ(narrow.error, image.error);
    }
    EXPECT_EQ(narrow.samples, image.samples);
  }
  return image;
}

// An image and what it must read back as. Grey values are expected three times over, and a bitmap
// has maxval 1 with its 1 bits, black, as sample 0 and its 0 bits as sample 1.
struct AcceptCase {
  const char* name;
  std::string bytes;
  int cols;
  int rows;
  unsigned maxval;
  std::vector<unsigned> samples;
};

TEST(PpmReader, AcceptsEveryFormAsRgb) {
  const std::vector<unsigned> two_pixels{255, 0, 0, 0, 0, 255};
  // 256 and 1 are the bytes 01 00 and 00 01, so a reader that swapped the two bytes of a sample
  // would exchange them.
  const std::vector<unsigned> deep{65535, 256, 1, 0, 300, 65534};
  // In "P6 1 1 255\n\n\t " the first newline ends the header, and the next three bytes are the
  // samples 10, 9 and 32 although they are white space too. In the raw PBM, 10 columns take two
  // bytes a row: 0x80 0x40 blackens pixels 0 and 9, and the six bits left over are ignored, even
  // where 0xFF sets them. Raster bytes that include zeros are built with an explicit length, since
  // a plain literal would end at the first zero.
  const AcceptCase cases[] = {
      {"raw PPM", raw_ppm(2, 1, 255, two_pixels), 2, 1, 255, two_pixels},
      {"plain PPM", plain_ppm(2, 1, 255, two_pixels), 2, 1, 255, two_pixels},
      {"raw PPM, two-byte samples", raw_ppm(2, 1, 65535, deep), 2, 1, 65535, deep},
      {"plain PPM, maxval 65535", plain_ppm(2, 1, 65535, deep), 2, 1, 65535, deep},
      {"raw PPM, maxval 256", raw_ppm(1, 1, 256, {256, 1, 0}), 1, 1, 256, {256, 1, 0}},
      {"comments and white space",
       "P6#c\n #x\r\n\t2\v\f1 # w\n255\n" + std::string("\xFF\0\0\0\0\xFF", 6), 2, 1, 255,
       two_pixels},
      {"header ends at one white space byte", "P6 1 1 255\n\n\t ", 1, 1, 255, {10, 9, 32}},
      {"bytes after the image are ignored", raw_ppm(2, 1, 255, two_pixels) + "P6 junk", 2, 1, 255,
       two_pixels},
      {"plain PPM without separators at the end", "P3 1 1 9 1 2 3", 1, 1, 9, {1, 2, 3}},
      {"raw PGM", "P5 2 1 200 \x07\xC8", 2, 1, 200, {7, 7, 7, 200, 200, 200}},
      {"raw PGM, two-byte samples", "P5 1 1 1000 \x03\xE8"s, 1, 1, 1000, {1000, 1000, 1000}},
      {"plain PGM", "P2 2 1 15 0 15", 2, 1, 15, {0, 0, 0, 15, 15, 15}},
      {"plain PBM", "P1 3 1 1 0\n1", 3, 1, 1, {0, 0, 0, 1, 1, 1, 0, 0, 0}},
      {"plain PBM without separators", "P1 3 1\n101", 3, 1, 1, {0, 0, 0, 1, 1, 1, 0, 0, 0}},
      {"raw PBM, padded rows",
       "P4 10 2\n\x80\x40\x7F\xFF",
       10,
       2,
       1,
       {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0,
        1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"maxval 1", raw_ppm(1, 1, 1, {1, 0, 1}), 1, 1, 1, {1, 0, 1}},
      {"no columns", "P6 0 5 255\n", 0, 5, 255, {}},
      {"no rows", "P6 7 0 255\n", 7, 0, 255, {}},
      {"no rows, no final white space", "P6 7 0 255", 7, 0, 255, {}},
      {"leading zeros", "P3 0001 01 00255\n1 2 3", 1, 1, 255, {1, 2, 3}},
  };
  for (const AcceptCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadImage image = read_image(c.bytes);
    // A refusal ends the whole test here, so the cases after it are not tried.
    ASSERT_EQ(image.error, "");
    EXPECT_EQ(image.cols, c.cols);
    EXPECT_EQ(image.rows, c.rows);
    EXPECT_EQ(image.maxval, c.maxval);
    EXPECT_EQ(image.samples, c.samples);
  }
}

TEST(PpmReader, ReadsARasterLargerThanOneReadBlock) {
  // 300 000 pixels in two-byte samples span several read blocks, with samples split
  // across block boundaries.
  const int cols = 1000;
  const int rows = 300;
  // At 6 bytes to a pixel the raster is 1,800,000 bytes, nearly seven blocks of 256 KiB.
  std::vector<unsigned> samples(static_cast<std::size_t>(cols) * rows * 3);
  for (std::size_t index = 0; index < samples.size(); ++index) {
    // 7919 is odd, so the values go through all 65536 before they repeat, and a byte lost or read
    // twice at a block's end shows. Index 9, for example, gives 71271 - 65536 = 5735.
    samples[index] = static_cast<unsigned>(index * 7919 % 65536);
  }
  // With the comment, the header has an odd length and a sample straddles the first block end.
  for (const std::string& prefix : {std::string(), std::string("#x\n")}) {
    const std::string bytes = raw_ppm(cols, rows, 65535, samples);
    // The comment has to follow the magic number, so the first three bytes, "P6\n", are taken off
    // and written again before it. Its own three bytes, an odd number, change whether the raster
    // starts at an even or an odd offset.
    const ReadImage image = read_image(prefix.empty() ? bytes : "P6\n" + prefix + bytes.substr(3));
    ASSERT_EQ(image.error, "");
    EXPECT_EQ(image.samples, samples);
  }
}

TEST(PpmReader, HoldsRowsAsRecordsWhenNarrow) {
  // Rows A A B B A, each longer than a read block of 256 KiB, so that rows span blocks.
  // Narrow, a row like the one above is held once.
  const int cols = 100000;
  // A row takes 300,000 bytes, against 262,144 in a block. The last A equals the first two but
  // does not follow them directly.
  const std::string pattern = "AABBA";
  for (const unsigned maxval : {255u, 100u}) {
    SCOPED_TRACE(maxval);
    std::vector<unsigned> samples;
    for (const char row : pattern) {
      for (int sample = 0; sample < 3 * cols; ++sample) {
        // Row A counts from 0 to maxval and starts over, so it reaches the highest value allowed
        // and no more. Neighbouring pixels always differ, being three steps apart in a cycle of
        // 256 or 101, which leaves no runs to hold. Row B has maxval throughout.
        samples.push_back(row == 'A' ? static_cast<unsigned>(sample) % (maxval + 1) : maxval);
      }
    }
    const std::string bytes = raw_ppm(cols, static_cast<int>(pattern.size()), maxval, samples);
    EXPECT_EQ(read_image(bytes).samples, samples);
    // read_image returns only samples, so the image is read again here to look at how the rows are
    // held.
    for (const auto storage :
         {tesarn::sample_storage::wide, tesarn::sample_storage::narrow_up_to_255}) {
      std::FILE* file = std::tmpfile();
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::rewind(file);
      tesarn::input_stream input(file, "img.ppm", true);
      int read_cols = 0;
      int read_rows = 0;
      tesarn::sample read_maxval = 0;
      const tesarn::pixel_array pixels =
          tesarn::ppm_readppm(input, &read_cols, &read_rows, &read_maxval, {}, nullptr, storage);
      std::string repeats;
      for (std::size_t row = 0; row < pattern.size(); ++row) {
        // Only the row directly above counts: the first row has none, and the final A comes after
        // a B, so both give '-'. Wide storage must answer the same as narrow.
        repeats += pixels.repeats_row_above(row) ? 'r' : '-';
      }
      EXPECT_EQ(repeats, "-r-r-");
      if (pixels.narrow()) {
        // Row A, every pixel of its own, is held as bytes, once; row B, of one colour, as a run.
        std::vector<std::uint8_t> expanded(3 * cols);
        EXPECT_EQ(pixels.narrow_row(1, expanded.data()), pixels.narrow_row(0, expanded.data()));
        EXPECT_TRUE(pixels.row_runs(0).empty());
        // Row 3 is the second B, so the run must also be found through a row that repeats the one
        // above.
        const std::span<const tesarn::pixel_run> runs = pixels.row_runs(3);
        ASSERT_EQ(runs.size(), 1u);
        // Red, green and blue are packed from the high byte down, 0x646464 for maxval 100. They
        // are equal here, so this does not test their order.
        EXPECT_EQ(runs[0].colour, maxval << 16 | maxval << 8 | maxval);
        EXPECT_EQ(runs[0].length, static_cast<std::uint32_t>(cols));
      }
    }
  }
}

// A raw PBM wide enough for records: rows blank, blank again, of alternate pixels (too many
// runs to hold as runs), of runs across bytes and 64-bit words, black, and random, with the
// padding bits of each row's last byte set. Narrow, in records, it holds the pixels that the
// bits say (read_image compares the narrow image with the wide one), as does the same image as
// plain PBM.
TEST(PpmReader, AWideBitmapHoldsItsPixelsInRecords) {
  // 301 = 37 x 8 + 5, so a row takes 38 bytes, of which the last holds five pixels and three
  // padding bits. Nor is it a multiple of 64.
  const int cols = 301;
  const int row_bytes = (cols + 7) / 8;
  std::vector<std::vector<bool>> rows(6, std::vector<bool>(cols, false));
  // The fixed seed gives the same random row on every run.
  std::mt19937 random(7);
  for (int col = 0; col < cols; ++col) {
    rows[2][static_cast<std::size_t>(col)] = col % 2 == 0;
    // Five runs: white to column 4, black 5 to 76, white 77 to 129, black 130 to 299, and one
    // white pixel. The black ones cross the 64-bit boundaries at 64, 192 and 256.
    rows[3][static_cast<std::size_t>(col)] = (col >= 5 && col < 77) || (col >= 130 && col < 300);
    rows[4][static_cast<std::size_t>(col)] = true;
    rows[5][static_cast<std::size_t>(col)] = random() % 3 == 0;
  }
  std::string raw = "P4\n" + std::to_string(cols) + " " + std::to_string(rows.size()) + "\n";
  std::string plain = "P1\n" + std::to_string(cols) + " " + std::to_string(rows.size()) + "\n";
  std::vector<unsigned> samples;
  for (const std::vector<bool>& row : rows) {
    std::string bytes(static_cast<std::size_t>(row_bytes), '\0');
    for (int col = 0; col < cols; ++col) {
      const bool black = row[static_cast<std::size_t>(col)];
      if (black) {
        // The leftmost pixel is the highest bit: column 10 is 0x80 >> 2 = 0x20 in byte 1.
        bytes[static_cast<std::size_t>(col / 8)] |= static_cast<char>(0x80 >> (col % 8));
      }
      plain += black ? "1 " : "0 ";
      samples.insert(samples.end(), 3, black ? 0u : 1u);
    }
    // Here 0xFF >> 5 = 0x07, the three lowest bits. A width divisible by 8 would make this 0xFF
    // and blacken eight real pixels.
    bytes.back() |= static_cast<char>(0xFF >> (cols % 8));  // padding bits, which mean nothing
    raw += bytes;
    plain += "\n";
  }
  EXPECT_EQ(read_image(raw).samples, samples);
  EXPECT_EQ(read_image(plain).samples, samples);
}

// Takes a copy, so the caller's string is unchanged. It must not be empty, as pop_back on an empty
// string is undefined.
std::string without_last_byte(std::string bytes) {
  bytes.pop_back();
  return bytes;
}

struct RejectCase {
  const char* name;
  std::string bytes;
  const char* cause;  // the report is "ppm2pcl: img.ppm: " and this
};

// Input that is not an image: each fault has its own message. The same table drives the whole
// run, which must leave standard output empty for every one of them.
const RejectCase reject_cases[] = {
    {"empty file", "", "empty file, not an image"},
    {"magic number alone", "P6", "premature end of file in the header, before the width"},
    {"one byte", "P", "not a PPM, PGM or PBM image (bad magic number)"},
    {"P7", "P7 1 1 255\n", "not a PPM, PGM or PBM image (bad magic number)"},
    {"PNG signature", "\x89PNG\r\n\x1a\n", "not a PPM, PGM or PBM image (bad magic number)"},
    {"header cut in the width", "P6 1", "premature end of file in the header, before the height"},
    {"header cut before the height", "P6 12 ",
     "premature end of file in the header, before the height"},
    {"header cut in the maxval", "P6 1 1 25", "premature end of file in row 1"},
    {"header cut before the maxval", "P6 1 1\n",
     "premature end of file in the header, before the maxval"},
    {"PBM header cut in the height", "P4 8 ",
     "premature end of file in the header, before the height"},
    {"comment to the end of the file", "P6 1 1 # no end", "end of file inside a header comment"},
    {"width not a number", "P6 x 1 255\n", "width is not a number"},
    {"height with a plus sign", "P6 1 +1 255\n", "height is not a number"},
    {"20-digit width", "P6 12345678901234567890 1 255\n", "width is larger than 2147483647"},
    {"width just beyond 32 bits", "P6 2147483648 1 255\n", "width is larger than 2147483647"},
    {"negative width", "P6 -1 1 255\n", "negative width"},
    {"maxval 0", "P6 1 1 0\n\0\0\0", "maxval 0 is outside 1 to 65535"},
    {"maxval 65536", "P6 1 1 65536\n", "maxval 65536 is outside 1 to 65535"},
    {"maxval 99999", "P3 1 1 99999\n1 1 1", "maxval 99999 is outside 1 to 65535"},
    {"no white space after the maxval", "P6 1 1 255#\n\1\2\3",
     "no white space after the last header field"},
    {"raw sample above maxval", raw_ppm(2, 2, 100, {1, 2, 3, 4, 5, 6, 7, 101, 9, 10, 11, 12}),
     "sample value 101 exceeds maxval 100 in row 2"},
    {"raw two-byte sample above maxval", raw_ppm(1, 1, 1000, {1000, 1001, 0}),
     "sample value 1001 exceeds maxval 1000 in row 1"},
    {"raw grey sample above maxval", "P5 1 2 9 \x09\x0A",
     "sample value 10 exceeds maxval 9 in row 2"},
    {"plain sample above maxval", "P3 1 1 255 0 256 0",
     "sample value 256 exceeds maxval 255 in row 1"},
    {"plain sample of 30 digits", "P3 1 1 255 0 0 123456789012345678901234567890",
     "sample value exceeds maxval 255 in row 1"},
    {"plain sample not a number", "P3 1 2 255 1 2 3 4 x 6", "sample is not a number in row 2"},
    {"plain sample negative", "P2 1 1 255 -1", "sample is not a number in row 1"},
    {"plain bit not 0 or 1", "P1 2 1 0 2", "bit is not 0 or 1 in row 1"},
    {"raster one byte short", without_last_byte(raw_ppm(2, 2, 255, testing::pattern_samples(2, 2))),
     "premature end of file in row 2"},
    {"two-byte raster one byte short",
     without_last_byte(raw_ppm(2, 2, 65535, testing::pattern_samples(2, 2))),
     "premature end of file in row 2"},
    {"plain raster short", "P3 2 1 255 1 2 3 4 5", "premature end of file in row 1"},
    {"raw bitmap short", "P4 9 2 \xFF\xFF\xFF", "premature end of file in row 2"},
    {"huge image in a tiny file", "P6 2147483647 2147483647 255\n",
     "an image of 2147483647 by 2147483647 pixels is too large to hold"},
    {"image beyond the address space", "P6 2147483647 100000000 255\n",
     "out of memory for an image of 2147483647 by 100000000 pixels (2576980376400000000 bytes)"},
    {"20000 by 20000 image without its raster", "P6 20000 20000 255\n\1\2\3",
     "premature end of file in row 1"},
};

// Rows are counted from 1 in the reports: in the 2 by 2 image with maxval 100, the value 101 is
// the eighth sample, and six make a row, so row 2 is named. "P6 1 1 25" cannot be told from a
// complete maxval of 25, so what is reported is the missing raster.
TEST(PpmReader, RefusesEachFaultWithItsOwnMessage) {
  for (const RejectCase& c : reject_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_image(c.bytes).error, std::string("ppm2pcl: img.ppm: ") + c.cause);
    const testing::RunResult run = testing::run_in_process({"-delta"}, c.bytes);
    EXPECT_EQ(run.status, 1);
    // Some faults lie in row 2, so no part of the job may have been written after row 1 was read.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("ppm2pcl: standard input: ") + c.cause + "\n");
  }
}

TEST(PpmReader, PixelLimitRefusesLargerImagesBeforeTheirRaster) {
  tesarn::pm_set_pixel_limit(6);
  const std::string within = read_image(raw_ppm(3, 2, 255, testing::pattern_samples(3, 2))).error;
  // There is no raster here, so a reader that looked for it before checking the limit would report
  // a premature end of file instead.
  const std::string wide = read_image("P6 7 1 255\n").error;
  // With no columns the image has no pixels, yet its 7 rows alone must exceed the limit of 6.
  const std::string tall = read_image("P6 0 7 255\n").error;
  // Lifted before the results are checked, so that the limit does not carry over into other tests
  // in the process.
  tesarn::pm_set_pixel_limit(UINT64_MAX);
  EXPECT_EQ(within, "");
  EXPECT_EQ(wide, "ppm2pcl: img.ppm: an image of 7 by 1 pixels exceeds the limit of 6 pixels");
  EXPECT_EQ(tall, "ppm2pcl: img.ppm: an image of 0 by 7 pixels exceeds the limit of 6 pixels");
}

}  // namespace
}  // namespace ppm2pcl
