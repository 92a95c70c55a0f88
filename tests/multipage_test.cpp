// -multipage: every image of a stream becomes a page of one job.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/images.h"
#include "support/job_parser.h"
#include "support/runs.h"

namespace ppm2pcl {
namespace {

using namespace std::string_literals;
using testing::hex;
using testing::InputSource;
using testing::raw_ppm;
using testing::run_in_process;
using testing::run_program;
using testing::RunResult;
using testing::TemporaryFile;

// The sample pages differ in size, depth and format, so state wrongly carried from one image of a
// stream to the next shows up as changed bytes.
const std::string colour_page = raw_ppm(5, 3, 255, testing::pattern_samples(5, 3));
const std::string deep_page =
    raw_ppm(2, 2, 65535, {0, 1, 65535, 300, 40000, 2, 7, 8, 9, 10, 11, 12});
// The maxval is 100 here, 65535 above and 15 in the plain grey page: a maxval kept from the image
// before would give other colours.
const std::string plain_page = testing::plain_ppm(3, 1, 100, {1, 50, 99, 100, 0, 3, 4, 5, 6});
const std::string grey_page = "P5 3 2 255\n\x01\x02\x03\xFD\xFE\xFF"s;
const std::string plain_grey_page = "P2 2 1 15 3 15\n";
// Ten columns take two bytes a row, the low six bits of the second being padding, so the two rows
// are A5 C0 and 0F 40.
const std::string bitmap_page = "P4 10 2\n\xA5\xC0\x0F\x40"s;
const std::string plain_bitmap_page = "P1 3 2 101 010";
// With no columns there is no raster after the header, yet the image still counts as a page.
const std::string empty_page = "P6 0 2 255\n";
// Wide enough to be held in records: rows of bytes, rows of runs, and a repeated row.
const std::string wide_page = [] {
  // The pattern gives rows 1 and 2; the loop adds rows 3 and 4, which are equal: 30 white pixels,
  // then 50 of one blue. That makes 480 + 480 samples, the 80 × 4 × 3 that raw_ppm is given below.
  std::vector<unsigned> samples = testing::pattern_samples(80, 2);
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 80; ++col) {
      const std::vector<unsigned> pixel =
          col < 30 ? std::vector<unsigned>{255, 255, 255} : std::vector<unsigned>{0, 40, 200};
      samples.insert(samples.end(), pixel.begin(), pixel.end());
    }
  }
  return raw_ppm(80, 4, 255, samples);
}();

// The page that `image` makes on its own: its job without the opening and closing commands.
std::string page_of(const std::string& image, const std::vector<std::string>& options) {
  // These two options leave out the reset and the ESC &l0E, which job_of writes once for the whole
  // job. The options passed in must not hold -multipage, since the page is the reference that a
  // multipage job is compared with.
  std::vector<std::string> arguments{"-noreset", "-float"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  const RunResult result = run_in_process(arguments, image);
  EXPECT_EQ(result.status, 0) << result.err;
  return result.out;
}

// The job that `pages` make together with the default opening and closing.
std::string job_of(const std::vector<std::string>& images,
                   const std::vector<std::string>& options) {
  // The literal is split after \x1b because E is a hexadecimal digit and would otherwise be read
  // as part of the escape.
  std::string job =
      "\x1b"
      "E\x1b&l0E";
  for (std::size_t index = 0; index < images.size(); ++index) {
    // A form feed goes between pages only, so n pages have n - 1 of them and a single page has
    // none.
    job += (index == 0 ? "" : "\x0c") + page_of(images[index], options);
  }
  return job +
         "\x1b"
         "E";
}

std::string joined(const std::vector<std::string>& images, const std::string& separator) {
  std::string stream;
  for (const std::string& image : images) {
    // The separator follows the last image too, so a joined stream also checks that white space at
    // its end does not count as another image.
    stream += image + separator;
  }
  return stream;
}

TEST(Multipage, AOneImageStreamGivesTheDefaultJob) {
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, {"-delta"}, {"-compact"}, {"-noreset", "-float", "-g", "2"}}) {
    std::vector<std::string> multipage = options;
    multipage.insert(multipage.begin(), "-multipage");
    for (const std::string& image : {colour_page, plain_page, empty_page}) {
      SCOPED_TRACE(hex(image.substr(0, 2)));
      const RunResult single = run_in_process(options, image);
      // The two newlines after the image must add neither a page nor an error.
      const RunResult stream = run_in_process(multipage, image + "\n\n");
      EXPECT_EQ(stream.status, 0) << stream.err;
      EXPECT_EQ(hex(stream.out), hex(single.out));
    }
  }
}

TEST(Multipage, EveryImageOfAStreamIsAPage) {
  // The expected job is built from separate runs of each image, so nothing may pass from page to
  // page. Formats alternate, and the colour, plain and wide pages come back later, after other
  // images.
  const std::vector<std::string> images = {
      colour_page, bitmap_page, deep_page,         grey_page, plain_page, plain_grey_page,
      empty_page,  colour_page, plain_bitmap_page, wide_page, plain_page, wide_page};
  // Raw images may follow each other directly; plain ones need white space after their last
  // number.
  const std::vector<std::string> touching = {colour_page, bitmap_page, deep_page, grey_page};
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, {"-delta"}, {"-compact"}}) {
    SCOPED_TRACE(options.empty() ? "plain" : options[0]);
    std::vector<std::string> arguments = options;
    // The shortest abbreviation, -m, stands for -multipage here.
    arguments.insert(arguments.begin(), "-m");
    const std::string expected = job_of(images, options);
    const TemporaryFile file(joined(images, "\n"));
    std::vector<std::string> with_file = arguments;
    with_file.push_back(file.path());
    // The same images are read from a named file and from a pipe, with different white space
    // between them; both must give the same job.
    for (const RunResult& result :
         {run_program(with_file), run_program(arguments, joined(images, " \t\r\n"),
                                              testing::OutputTarget::capture, InputSource::pipe)}) {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(hex(result.out), hex(expected));
    }
    // Without separators the reader must stop exactly at the end of each raster, which the header
    // alone fixes: 45 bytes for the 5 × 3 colour page, 4 for the bitmap. One byte too many would
    // spoil the next magic number.
    const RunResult direct = run_in_process(arguments, joined(touching, ""));
    EXPECT_EQ(hex(direct.out), hex(job_of(touching, options)));
    const auto parsed = testing::parse_job(direct.out);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->pages.size(), touching.size());
    EXPECT_EQ(parsed->form_feeds, 3);
  }
}

TEST(Multipage, WithoutTheOptionOnlyTheFirstImageIsRead) {
  // The bytes after the first image are ignored, even the junk, which -multipage would report as a
  // bad image.
  const RunResult result = run_in_process({}, colour_page + grey_page + "junk");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(hex(result.out), hex(run_in_process({}, colour_page).out));
}

TEST(Multipage, ABadLaterImageEndsTheJobCleanlyAndIsNamed) {
  // Rows are 15 bytes, so cutting 4 of the 45 leaves two whole rows and 11 bytes of the third:
  // hence "row 3" in the message.
  const std::string truncated = colour_page.substr(0, colour_page.size() - 4);
  const struct {
    const char* name;
    std::string bad;
    std::string cause;
  } faults[] = {
      {"truncated", truncated, "premature end of file in row 3"},
      {"wrong magic number", "P7 2 2 255\n", "not a PPM, PGM or PBM image (bad magic number)"},
      {"trailing junk", "junk", "not a PPM, PGM or PBM image (bad magic number)"},
  };
  const std::vector<std::string> before = {grey_page, colour_page};
  for (const auto& fault : faults) {
    // Images are numbered from 1. Number 2 puts the fault after the grey page alone, number 3
    // after the grey and the colour page.
    for (std::size_t number = 2; number <= 3; ++number) {
      SCOPED_TRACE(std::string(fault.name) + ", image " + std::to_string(number));
      const std::vector<std::string> good(before.begin(),
                                          before.begin() + static_cast<long>(number - 1));
      for (const std::vector<std::string>& options :
           {std::vector<std::string>{"-multipage"}, {"-multipage", "-compact"}}) {
        const RunResult result = run_in_process(options, joined(good, "\n") + fault.bad);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "ppm2pcl: standard input: image " + std::to_string(number) + ": " +
                                  fault.cause + "\n");
        // The earlier pages are all there, and the job closes with the printer reset.
        const std::vector<std::string> page_options(options.begin() + 1, options.end());
        // The first option, -multipage, is dropped for the single-page runs. Equality also shows
        // that the bad image leaves no trace, not even a form feed after the last good page.
        EXPECT_EQ(hex(result.out), hex(job_of(good, page_options)));
        const auto parsed = testing::parse_job(result.out);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->pages.size(), number - 1);
      }
    }
  }
  // The first image keeps the rule of a single image: nothing at all is written.
  const RunResult first = run_in_process({"-multipage"}, truncated);
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(first.out, "");
  // The message has no image number when the first image fails, just as without -multipage.
  EXPECT_EQ(first.err, "ppm2pcl: standard input: premature end of file in row 3\n");
  // A named file is named, with the image.
  const TemporaryFile file(colour_page + "P7");
  const RunResult named = run_program({"-multipage", "-noreset", file.path()});
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.err, "ppm2pcl: " + file.path() +
                           ": image 2: not a PPM, PGM or PBM image (bad magic number)\n");
  // With -noreset no reset closes the job, so its last five bytes are the end of the first page's
  // raster, ESC *r0C: the page is finished although the next image is bad.
  EXPECT_EQ(hex(named.out.substr(named.out.size() - 5)), hex("\x1b*r0C"s));
}

}  // namespace
}  // namespace ppm2pcl
