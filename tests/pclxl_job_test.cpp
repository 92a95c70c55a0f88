// The PCL XL writer, read back through the tests' own reader (support/pclxl_reader.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "pcl/pclxl_image_block.h"
#include "pcl/pclxl_job.h"
#include "support/delta_reference.h"
#include "support/images.h"
#include "support/job_parser.h"
#include "support/pclxl_reader.h"
#include "support/runs.h"

namespace ppm2pcl::pclxl {
namespace {

using testing::PclXlJob;
using testing::read_pclxl_job;

using Rows = std::vector<std::uint8_t>;

Rows noise(std::size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  Rows out(bytes);
  for (std::uint8_t& byte : out) {
    byte = static_cast<std::uint8_t>(random());
  }
  return out;
}

// Rows of long runs of one value, a different value on each row.
Rows runs(std::size_t row_bytes, int rows) {
  Rows out;
  for (int row = 0; row < rows; ++row) {
    out.insert(out.end(), row_bytes / 2, static_cast<std::uint8_t>(row * 7));
    out.insert(out.end(), row_bytes - row_bytes / 2, static_cast<std::uint8_t>(row * 7 + 100));
  }
  return out;
}

// The same noisy row again and again, one byte changed on each.
Rows small_changes(std::size_t row_bytes, int rows) {
  const Rows first = noise(row_bytes, 5);
  Rows out;
  for (int row = 0; row < rows; ++row) {
    Rows line = first;
    line[static_cast<std::size_t>(row * 13) % row_bytes] ^= 0x5A;
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

std::string one_page_job(const PageStart& page, const ImageStart& image, const Rows& rows,
                         int copies) {
  std::string out;
  JobWriter writer(out);
  writer.open_job("test job", 600, image.colour_space == ColorSpace::grey);
  writer.begin_page(page);
  writer.begin_image(image);
  const std::size_t row_bytes = JobWriter::row_bytes(image);
  for (int row = 0; row < image.height; ++row) {
    writer.add_row(rows.data() + static_cast<std::size_t>(row) * row_bytes);
  }
  writer.end_image();
  writer.end_page(copies);
  writer.close_job("test job");
  return out;
}

TEST(PclXlJob, EveryKindOfImageReadsBackAsWrittenOnItsPage) {
  const std::string palette4 = std::string("\x00\x00\x00\xff\x00\x00\x00\xff\x00\x00\x00\xff", 12);
  struct Case {
    const char* what;
    ImageStart image;
    PageStart page;
    int copies;
  };
  const Case cases[] = {
      {"RGB, a width that pads",
       {ColorSpace::rgb, ColorMapping::direct, ColorDepth::eight_bits, "", 150, 75, 2001, 75},
       {0, Orientation::portrait, std::nullopt, std::nullopt, DuplexSide::front, "", std::nullopt},
       1},
      {"indexed of 1 bit, landscape A4 from tray 4 to the face-up bin, copies",
       {ColorSpace::rgb, ColorMapping::indexed, ColorDepth::one_bit, palette4.substr(0, 6), 0, 0,
        20001, 100},
       {2, Orientation::landscape, std::uint8_t{4}, std::nullopt, DuplexSide::front, "",
        std::uint8_t{2}},
       3},
      {"indexed of 4 bits, the back of a long-edge sheet",
       {ColorSpace::rgb, ColorMapping::indexed, ColorDepth::four_bits, palette4, 10, 20, 4001, 90},
       {0, Orientation::portrait, std::nullopt, DuplexBinding::vertical, DuplexSide::back, "",
        std::nullopt},
       1},
      {"indexed of 8 bits, the front of a short-edge sheet",
       {ColorSpace::rgb, ColorMapping::indexed, ColorDepth::eight_bits, palette4, 0, 0, 3000, 64},
       {1, Orientation::portrait, std::nullopt, DuplexBinding::horizontal, DuplexSide::front, "",
        std::nullopt},
       1},
      {"grey of 1 bit",
       {ColorSpace::grey, ColorMapping::direct, ColorDepth::one_bit, "", 5, 5, 20000, 130},
       {0, Orientation::portrait, std::nullopt, std::nullopt, DuplexSide::front, "", std::nullopt},
       1},
      // Bands of 139 rows: blocks that the band's end would cut are planned again with the
      // rows after them.
      {"grey of 8 bits, taller than three bands",
       {ColorSpace::grey, ColorMapping::direct, ColorDepth::eight_bits, "", 0, 0, 30001, 450},
       {0, Orientation::portrait, std::nullopt, std::nullopt, DuplexSide::front, "", std::nullopt},
       1},
  };
  std::set<int> codings;
  bool later_delta_block = false;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const std::size_t row_bytes = JobWriter::row_bytes(test.image);
    // Noise, runs and small changes by turns, a third of the rows each, so that a page has
    // blocks of each coding.
    Rows rows = noise(row_bytes * static_cast<std::size_t>(test.image.height), 1);
    const Rows run_rows = runs(row_bytes, test.image.height);
    const Rows changed = small_changes(row_bytes, test.image.height);
    const std::size_t third = row_bytes * static_cast<std::size_t>(test.image.height / 3);
    std::copy_n(run_rows.begin(), third, rows.begin() + static_cast<long>(third));
    std::copy_n(changed.begin(), third, rows.begin() + static_cast<long>(2 * third));
    if (test.image.mapping == ColorMapping::indexed && test.image.depth == ColorDepth::eight_bits) {
      for (std::uint8_t& index : rows) {
        index %= 4;  // the palette has four colours
      }
    }
    std::string problem;
    const std::optional<PclXlJob> job =
        read_pclxl_job(one_page_job(test.page, test.image, rows, test.copies), &problem);
    ASSERT_TRUE(job) << problem;
    EXPECT_NE(job->pjl.find("@PJL JOB NAME=\"test job\""), std::string::npos);
    EXPECT_EQ(job->resolution_x, 600);
    ASSERT_EQ(job->pages.size(), 1u);
    const testing::PclXlPage& page = job->pages[0];
    EXPECT_EQ(page.media_size, test.page.media_size);
    EXPECT_EQ(page.orientation, static_cast<int>(test.page.orientation));
    EXPECT_EQ(page.media_source, test.page.media_source ? *test.page.media_source : -1);
    EXPECT_EQ(page.media_destination,
              test.page.media_destination ? *test.page.media_destination : -1);
    EXPECT_EQ(page.duplex, test.page.duplex.has_value());
    if (test.page.duplex) {
      EXPECT_EQ(page.duplex_binding, static_cast<int>(*test.page.duplex));
      EXPECT_EQ(page.duplex_side, static_cast<int>(test.page.side));
    }
    EXPECT_EQ(page.copies, test.copies);
    ASSERT_EQ(page.images.size(), 1u);
    const testing::PclXlImage& image = page.images[0];
    EXPECT_EQ(image.x, test.image.x);
    EXPECT_EQ(image.y, test.image.y);
    EXPECT_EQ(image.width, test.image.width);
    EXPECT_EQ(image.destination_width, test.image.width);
    EXPECT_EQ(image.destination_height, test.image.height);
    EXPECT_EQ(image.rows, rows);
    codings.insert(image.compressions.begin(), image.compressions.end());
    for (std::size_t block = 1; block < image.compressions.size(); ++block) {
      later_delta_block = later_delta_block ||
                          image.compressions[block] == static_cast<int>(CompressMode::delta_row);
    }
    // Each block within its bound, but for a block of one row.
    for (std::size_t block = 0; block < image.block_bytes.size(); ++block) {
      EXPECT_TRUE(image.block_bytes[block] <= image_block_bytes || image.block_heights[block] == 1)
          << "block " << block << ": " << image.block_bytes[block] << " bytes";
    }
  }
  // Every coding was used, and a delta-row block followed another block of its image, so that
  // the reader checked it against both seed rows.
  EXPECT_EQ(codings, (std::set<int>{0, 1, 3}));
  EXPECT_TRUE(later_delta_block);
}

TEST(PclXlImageBlock, EachCodingIsChosenWhereItIsShortest) {
  constexpr std::size_t row_bytes = 3 * 401;
  constexpr int count = 16;
  const struct {
    const char* what;
    Rows rows;
    CompressMode mode;
  } cases[] = {
      {"noise", noise(row_bytes * count, 2), CompressMode::none},
      {"runs", runs(row_bytes, count), CompressMode::run_length},
      {"small changes", small_changes(row_bytes, count), CompressMode::delta_row},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const ImageBlock block = encode_image_block(test.rows.data(), row_bytes, count, nullptr);
    EXPECT_EQ(block.mode, test.mode);
    CodingRoom padded;
    CodingRoom coded;
    const std::size_t lengths[] = {
        uncompressed_block(test.rows.data(), row_bytes, count, &coded),
        run_length_block(test.rows.data(), row_bytes, count, &padded, &coded),
        delta_row_block(test.rows.data(), row_bytes, count, nullptr, &coded).value_or(SIZE_MAX)};
    EXPECT_EQ(block.data.size(), *std::min_element(std::begin(lengths), std::end(lengths)));
  }
}

// The length of PackBits of `bytes`: a run of 3 to 128 equal bytes as a run, anything else
// as literal bytes, at most 128 to a header.
std::size_t packbits_length(const Rows& bytes) {
  std::size_t length = 0;
  std::size_t literal = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t run = 1;
    while (at + run < bytes.size() && run < 128 && bytes[at + run] == bytes[at]) {
      ++run;
    }
    if (run >= 3) {
      length += (literal + 127) / 128 + literal + 2;
      literal = 0;
      at += run;
    } else {
      ++literal;
      ++at;
    }
  }
  return length + (literal + 127) / 128 + literal;
}

// The bytes of an image in blocks of up to 16 rows (fewer where 16 would be more than a block
// may hold), each in the shortest coding: a plan that any planner can match. Each block costs
// its header as well: StartLine, BlockHeight, CompressMode, ReadImage and the data's length. A
// delta-row block's first row replaces every byte, and a row holds its count too.
std::size_t fixed_block_bytes(const Rows& rows, std::size_t row_bytes, int height) {
  constexpr std::size_t header = 5 + 5 + 4 + 1 + 5;
  const std::size_t padded = padded_row_bytes(row_bytes);
  const int block_rows =
      static_cast<int>(std::clamp<std::size_t>(image_block_bytes / padded, 1, 16));
  std::size_t total = 0;
  for (int first = 0; first < height; first += block_rows) {
    const int count = std::min(block_rows, height - first);
    Rows padded_rows;
    std::size_t delta = 0;
    testing::Bytes seed(row_bytes);
    for (int row = first; row < first + count; ++row) {
      const testing::Bytes line(rows.begin() + static_cast<long>(row * row_bytes),
                                rows.begin() + static_cast<long>((row + 1) * row_bytes));
      if (row == first) {
        for (std::size_t index = 0; index < row_bytes; ++index) {
          seed[index] = static_cast<std::uint8_t>(~line[index]);
        }
      }
      delta += 2 + testing::reference_delta_encoding(line, seed).size();
      seed = line;
      padded_rows.insert(padded_rows.end(), line.begin(), line.end());
      padded_rows.insert(padded_rows.end(), padded - row_bytes, 0);
    }
    total += header + std::min({padded * static_cast<std::size_t>(count),
                                packbits_length(padded_rows), delta});
  }
  return total;
}

// Each image's blocks, planned, take no more bytes than blocks of 16 rows in the shortest
// coding each: a planner that forgot what a block's header costs, or a coding that came out
// longer than it counted, shows.
TEST(PclXlJob, NoImageTakesMoreThanBlocksOfTheShortestCodingEach) {
  const struct {
    const char* what;
    std::size_t row_bytes;
    int height;
    Rows rows;
  } cases[] = {
      {"noise", 2400, 200, noise(2400 * 200, 9)},
      {"runs", 2400, 200, runs(2400, 200)},
      {"small changes", 2400, 200, small_changes(2400, 200)},
      // Run length costs a noisy row a few bytes more than none, less than a block's header.
      {"noise and runs by turns, row by row", 400, 200,
       [] {
         const Rows noisy = noise(400 * 200, 6);
         Rows rows = runs(400, 200);
         for (std::size_t row = 0; row < 200; row += 2) {
           std::copy_n(noisy.begin() + static_cast<long>(row * 400), 400,
                       rows.begin() + static_cast<long>(row * 400));
         }
         return rows;
       }()},
      {"mostly white, with a mark on every 20th row", 7200, 400,
       [] {
         Rows rows(7200 * 400, 0xFF);
         for (std::size_t row = 0; row < 400; row += 20) {
           std::fill_n(rows.begin() + static_cast<long>(row * 7200 + 300), 40, 0);
         }
         return rows;
       }()},
      {"a photograph above text, taller than three bands", 30000, 450,
       [] {
         Rows rows = noise(30000 * 150, 4);
         const Rows text = small_changes(30000, 300);
         rows.insert(rows.end(), text.begin(), text.end());
         return rows;
       }()},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const ImageStart image{ColorSpace::grey,
                           ColorMapping::direct,
                           ColorDepth::eight_bits,
                           "",
                           0,
                           0,
                           static_cast<int>(test.row_bytes),
                           test.height};
    const PageStart page{0,  Orientation::portrait, std::nullopt, std::nullopt, DuplexSide::front,
                         "", std::nullopt};
    std::string problem;
    const std::optional<PclXlJob> job =
        read_pclxl_job(one_page_job(page, image, test.rows, 1), &problem);
    ASSERT_TRUE(job) << problem;
    const testing::PclXlImage& read = job->pages.at(0).images.at(0);
    ASSERT_EQ(read.rows, test.rows);
    std::size_t planned = 0;
    for (const std::size_t bytes : read.block_bytes) {
      planned += 5 + 5 + 4 + 1 + (bytes < 256 ? 2 : 5) + bytes;
    }
    EXPECT_LE(planned, fixed_block_bytes(test.rows, test.row_bytes, test.height));
  }
}

// A valid job, patched as a printer would refuse it.
TEST(PclXlReader, RefusesWhatAPrinterWouldRefuse) {
  const ImageStart image{
      ColorSpace::rgb, ColorMapping::direct, ColorDepth::eight_bits, "", 0, 0, 8, 4};
  const PageStart page{0,  Orientation::portrait, std::nullopt, std::nullopt, DuplexSide::front,
                       "", std::nullopt};
  const std::string job = one_page_job(page, image, noise(8 * 3 * 4, 3), 1);
  std::string problem;
  ASSERT_TRUE(read_pclxl_job(job, &problem)) << problem;
  const auto patched = [&](std::string from, std::string to) {
    std::string bytes = job;
    const std::size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << "the job holds no such bytes";
    return bytes.replace(at, from.size(), to);
  };
  // Orientation 0 (0xC0 0x00 0xF8 0x28), MediaSize 0 (0xC0 0x00 0xF8 0x25), SourceHeight 4
  // (0xC1 0x04 0x00 0xF8 0x6B).
  const std::string orientation("\xc0\x00\xf8\x28", 4);
  const struct {
    const char* what;
    std::string bytes;
    const char* problem;
  } cases[] = {
      {"a wrong type", patched(orientation, std::string("\xc1\x00\x00\xf8\x28", 5)),
       "Orientation has the wrong type"},
      {"a missing attribute", patched(orientation, ""), "missing Orientation"},
      {"fewer rows than the block holds",
       patched(std::string("\xc1\x04\x00\xf8\x6b", 5), std::string("\xc1\x02\x00\xf8\x6b", 5)),
       "data past the image"},
      {"a job cut short", job.substr(0, job.size() / 2), "the stream ends"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_FALSE(read_pclxl_job(test.bytes, &problem));
    EXPECT_NE(problem.find(test.problem), std::string::npos) << problem;
  }
}

// An image of `colours` colours (256 or more: every pixel its own), `cols` by `rows` pixels.
std::string image_of(int cols, int rows, int colours) {
  return testing::raw_ppm(cols, rows, 255, testing::samples_of_colours(cols, rows, colours));
}

// The job of `options` on `input` in PCL 5 and, with -pclxl, in PCL XL, each read back; where
// either run fails or is not read, `problem` says why.
struct BothJobs {
  std::optional<testing::ParsedJob> pcl5;
  std::optional<PclXlJob> pclxl;
  std::string problem;
};

BothJobs both_jobs(const std::vector<std::string>& options, const std::string& input) {
  BothJobs jobs;
  const testing::RunResult pcl5 = testing::run_in_process(options, input);
  std::vector<std::string> pclxl_options = options;
  pclxl_options.push_back("-pclxl");
  const testing::RunResult pclxl = testing::run_in_process(pclxl_options, input);
  if (pcl5.status != 0 || pclxl.status != 0) {
    jobs.problem = "exit status " + std::to_string(pcl5.status) + " and " +
                   std::to_string(pclxl.status) + ": " + pcl5.err + pclxl.err;
    return jobs;
  }
  jobs.pcl5 = testing::parse_job(pcl5.out, &jobs.problem);
  if (jobs.pcl5) {
    jobs.pclxl = read_pclxl_job(pclxl.out, &jobs.problem);
  }
  return jobs;
}

// Each page of the PCL XL job equals the page of the PCL 5 job: its paper and orientation, its
// corner and the size of its pixels on the sheet, its pixels, its sheet and side, its duplex
// binding in portrait and landscape, its copies.
TEST(PclXlJob, EveryPageEqualsThePageOfThePcl5Job) {
  const std::string tall = image_of(300, 200, 1000);
  const std::string wide = image_of(410, 150, 3);
  const std::string two = image_of(250, 90, 2);
  const std::string sixteen = image_of(123, 77, 16);
  const std::string many = image_of(90, 300, 200);
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::string input;
  } cases[] = {
      {"letter, portrait", {"-paper", "letter"}, tall},
      {"A4 at 600 dpi", {"-paper", "a4", "-resolution", "600"}, tall},
      {"landscape", {"-paper", "letter"}, wide},
      {"scaled to the sheet", {"-paper", "a4", "-fit"}, wide},
      {"palettes of each depth, two-sided",
       {"-compact", "-multipage", "-paper", "auto", "-duplex", "long"},
       two + wide + sixteen + many + tall},
      {"monochrome, short-edge binding, copies",
       {"-mono", "-multipage", "-paper", "legal", "-duplex", "short", "-copies", "3"},
       tall + wide + two},
      {"monochrome scaled", {"-mono", "-paper", "letter", "-fit"}, wide},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const BothJobs jobs = both_jobs(test.options, test.input);
    ASSERT_TRUE(jobs.pcl5 && jobs.pclxl) << jobs.problem;
    const std::optional<testing::ParsedJob>& expected = jobs.pcl5;
    const std::optional<PclXlJob>& job = jobs.pclxl;
    ASSERT_EQ(job->pages.size(), expected->pages.size());
    const std::vector<std::pair<int, bool>> sides = testing::sheet_sides(*expected);
    int sheet = 0;
    for (std::size_t index = 0; index < job->pages.size(); ++index) {
      SCOPED_TRACE("page " + std::to_string(index + 1));
      const testing::PclXlPage& page = job->pages[index];
      testing::ParsedPage printed = testing::as_pcl5_page(page, &expected->pages[index]);
      // A scaled page's size on the sheet is a whole number of dots in PCL XL, and of
      // decipoints in PCL 5: the two agree to within a dot.
      const testing::SheetPlacement& want = expected->pages[index].placement;
      if (!page.images.empty() && (want.pixel_width != 1 || want.pixel_height != 1)) {
        const testing::PclXlImage& image = page.images[0];
        EXPECT_NEAR(image.destination_width, want.pixel_width * image.width, 1.0);
        EXPECT_NEAR(image.destination_height, want.pixel_height * image.height, 1.0);
        printed.placement.pixel_width = want.pixel_width;
        printed.placement.pixel_height = want.pixel_height;
      }
      EXPECT_EQ(testing::page_difference(printed, expected->pages[index]), "");
      const bool back = page.duplex && page.duplex_side == 1;
      sheet += back ? 0 : 1;
      EXPECT_EQ(std::make_pair(sheet, back), sides[index]);
      EXPECT_EQ(testing::page_handling_difference(*job, *expected, index), "");
      EXPECT_EQ(page.copies, expected->pages[index].copies);
    }
  }
}

// An RGB page with white around its ink sends only the ink, at its place: on the sheet, the
// page of the PCL 5 job. Held as samples (one image), as bytes and runs (-multipage), and at
// maxval 65535, where white is 65535 and 65534 is not.
TEST(PclXlJob, AnRgbPageSendsOnlyItsInk) {
  constexpr int cols = 400, rows = 300, ink_cols = 300, ink_rows = 200, left = 37, top = 21;
  const std::vector<unsigned> samples =
      testing::samples_in_white(cols, rows, testing::samples_of_colours(ink_cols, ink_rows, 1000),
                                ink_cols, ink_rows, left, top);
  std::vector<unsigned> deep = samples;
  for (unsigned& sample : deep) {
    sample *= 257;
  }
  deep[3 * (static_cast<std::size_t>(rows - 1) * cols + cols - 1)] = 65534;  // the last pixel
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::string image;
    int width, height;
  } cases[] = {
      {"samples",
       {"-paper", "letter"},
       testing::raw_ppm(cols, rows, 255, samples),
       ink_cols,
       ink_rows},
      {"bytes and runs",
       {"-paper", "letter", "-multipage"},
       testing::raw_ppm(cols, rows, 255, samples),
       ink_cols,
       ink_rows},
      {"maxval 65535",
       {"-paper", "letter"},
       testing::raw_ppm(cols, rows, 65535, deep),
       cols - left,
       rows - top},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const BothJobs jobs = both_jobs(test.options, test.image);
    ASSERT_TRUE(jobs.pcl5 && jobs.pclxl) << jobs.problem;
    const std::optional<testing::ParsedJob>& expected = jobs.pcl5;
    const std::optional<PclXlJob>& job = jobs.pclxl;
    const testing::PclXlImage& ink = job->pages.at(0).images.at(0);
    EXPECT_EQ(std::make_pair(ink.width, ink.height), std::make_pair(test.width, test.height));
    EXPECT_EQ(std::make_pair(ink.x, ink.y),
              std::make_pair(static_cast<int>(expected->pages[0].placement.left) + left,
                             static_cast<int>(expected->pages[0].placement.top) + top));
    EXPECT_EQ(testing::page_difference(testing::as_pcl5_page(job->pages[0], &expected->pages[0]),
                                       expected->pages[0]),
              "");
  }
}

// A failure after the first page ends the job whole: the pages before it, and the end of the
// session and of the PJL job; one before it leaves the output empty.
TEST(PclXlJob, AFailureEndsAWholeJob) {
  const std::string good = image_of(40, 30, 1000);
  const testing::RunResult later = testing::run_in_process(
      {"-pclxl", "-multipage", "-jobname", "cut"}, good + "P6\n40 30\n255\n" + good.substr(20, 99));
  EXPECT_EQ(later.status, 1);
  EXPECT_NE(later.err.find("image 2: premature end of file"), std::string::npos) << later.err;
  std::string problem;
  const std::optional<PclXlJob> job = read_pclxl_job(later.out, &problem);
  ASSERT_TRUE(job) << problem;
  EXPECT_EQ(job->pages.size(), 1u);
  EXPECT_NE(later.out.find("@PJL EOJ NAME=\"cut\""), std::string::npos);
  const testing::RunResult first = testing::run_in_process({"-pclxl"}, "P6\n40 30\n255\n");
  EXPECT_EQ(first.status, 1);
  EXPECT_TRUE(first.out.empty());
  // A page that PCL XL's 16-bit coordinates cannot place.
  const testing::RunResult large =
      testing::run_in_process({"-pclxl", "-resolution", "5000", "-paper", "a3"}, good);
  EXPECT_EQ(large.status, 1);
  EXPECT_NE(large.err.find("larger than PCL XL can place"), std::string::npos) << large.err;
}

// "-p" and "-pa" stay "-paper"; "-pc" is "-pclxl". Without -pclxl the job is PCL 5.
TEST(PclXlJob, ItsKeywordTakesNoAbbreviationOfAnOlderOne) {
  const std::string image = image_of(20, 10, 5);
  const std::string paper = testing::run_in_process({"-paper", "a4"}, image).out;
  EXPECT_EQ(testing::run_in_process({"-p", "a4"}, image).out, paper);
  EXPECT_EQ(testing::run_in_process({"-pa", "a4"}, image).out, paper);
  std::string problem;
  EXPECT_TRUE(read_pclxl_job(testing::run_in_process({"-pc"}, image).out, &problem)) << problem;
  EXPECT_FALSE(read_pclxl_job(paper, &problem));
}

}  // namespace
}  // namespace ppm2pcl::pclxl
