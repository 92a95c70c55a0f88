// Page setup: the sheet, where the image lands on it, duplex, copies and the PJL job. Placement
// is read back through the job parser's model of a PCL 5 printer, not from our own figures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/images.h"
#include "support/job_parser.h"
#include "support/runs.h"

namespace ppm2pcl {
namespace {

using testing::hex;
using testing::raw_ppm;
using testing::run_in_process;
using testing::RunResult;

std::string image_of(int cols, int rows) {
  return raw_ppm(cols, rows, 255, testing::pattern_samples(cols, rows));
}

// The job of `arguments` on `input`, which must succeed and parse.
testing::ParsedJob job_of(const std::vector<std::string>& arguments, const std::string& input,
                          std::string* message = nullptr) {
  const RunResult result = run_in_process(arguments, input);
  EXPECT_EQ(result.status, 0) << result.err;
  if (message != nullptr) {
    *message = result.err;
  } else {
    EXPECT_EQ(result.err, "");
  }
  std::string problem;
  const auto job = testing::parse_job(result.out, &problem);
  EXPECT_TRUE(job) << problem;
  return job.value_or(testing::ParsedJob{});
}

struct PlacementCase {
  std::vector<std::string> options;
  int cols;
  int rows;
  int paper_code;
  bool landscape;
  double left;  // dots
  double top;
  double pixel_size;  // the same across and down
  bool cut;
};

void PrintTo(const PlacementCase& c, std::ostream* os) {
  for (const std::string& option : c.options) {
    *os << option << ' ';
  }
  *os << c.cols << " x " << c.rows;
}

class Placement : public ::testing::TestWithParam<PlacementCase> {};

// Every case lands where the model of the printer says, with every row as without page setup,
// whatever the compression.
TEST_P(Placement, LandsWhereThePrinterPutsIt) {
  const PlacementCase& c = GetParam();
  const std::string image = image_of(c.cols, c.rows);
  for (const char* compression : {"", "-delta", "-compact"}) {
    SCOPED_TRACE(compression);
    std::vector<std::string> arguments = c.options;
    std::vector<std::string> without{"-r", "300"};
    if (*compression != '\0') {
      arguments.emplace_back(compression);
      without.emplace_back(compression);
    }
    std::string message;
    const testing::ParsedJob job = job_of(arguments, image, &message);
    ASSERT_EQ(job.pages.size(), 1u);
    const testing::SheetPlacement& placement = job.pages[0].placement;
    EXPECT_EQ(placement.paper_code, c.paper_code);
    EXPECT_EQ(placement.landscape, c.landscape);
    EXPECT_TRUE(placement.rows_follow_orientation);
    EXPECT_NEAR(placement.left, c.left, 1e-6);
    EXPECT_NEAR(placement.top, c.top, 1e-6);
    EXPECT_NEAR(placement.pixel_width, c.pixel_size, 1e-6);
    EXPECT_NEAR(placement.pixel_height, c.pixel_size, 1e-6);
    EXPECT_EQ(job.pages[0].pixels,
              testing::scaled_rows(c.cols, c.rows, 255, testing::pattern_samples(c.cols, c.rows)));
    if (c.cut) {
      EXPECT_EQ(message, "ppm2pcl: standard input: an image of " + std::to_string(c.cols) + " by " +
                             std::to_string(c.rows) + " pixels is larger than " +
                             std::string(c.paper_code == 2 ? "letter" : "a4") +
                             " paper at 300 dpi: its right and bottom are cut off\n");
    } else {
      EXPECT_EQ(message, "");
    }
  }
}

// In dots at the job's resolution. Sheets at 300 dpi: letter 2550 x 3300, A4 2480 x 3507; at 75
// dpi A4 is 620 x 876.75, at 30 dpi letter 255 x 330 and A4 248 x 350.7. A fitted picture keeps
// 1/4 inch (75 dots) free on each side of the sheet.
INSTANTIATE_TEST_SUITE_P(
    Table, Placement,
    ::testing::Values(
        // Centred: floor((sheet - image) / 2) in each direction.
        PlacementCase{{"-paper", "letter"}, 51, 101, 2, false, 1249, 1599, 1, false},
        PlacementCase{{"-paper", "LETTER"}, 101, 51, 2, true, 1599, 1249, 1, false},
        PlacementCase{{"-p", "a4"}, 51, 101, 26, false, 1214, 1703, 1, false},
        PlacementCase{{"-p", "a4", "-r", "75"}, 20, 30, 26, false, 300, 423, 1, false},
        // The page setup counts from the sheet's top edge, also where -float leaves the job's
        // top margin alone.
        PlacementCase{{"-paper", "letter", "-float"}, 51, 101, 2, false, 1249, 1599, 1, false},
        // Larger than the sheet: cut at the right and bottom, with a warning.
        PlacementCase{{"-paper", "letter"}, 3400, 10, 2, true, 0, 1270, 1, true},
        PlacementCase{{"-paper", "a4"}, 10, 3600, 26, false, 1235, 0, 1, true},
        // Full-page renders go corner on corner, also where the renderer rounded the sheet to
        // other whole dots.
        PlacementCase{{"-paper", "auto", "-r", "30"}, 255, 330, 2, false, 0, 0, 1, false},
        PlacementCase{{"-paper", "auto", "-r", "30"}, 330, 255, 2, true, 0, 0, 1, false},
        PlacementCase{{"-paper", "auto", "-r", "30"}, 248, 351, 26, false, 0, 0, 1, false},
        PlacementCase{{"-paper", "a4", "-r", "30"}, 351, 247, 26, true, 0, 0, 1, false},
        PlacementCase{{"-paper", "auto", "-r", "30"}, 255, 420, 3, false, 0, 0, 1, false},
        // Fitted: the sheet less 1/4 inch, in the orientation of the larger picture.
        PlacementCase{{"-paper", "letter", "-fit"}, 100, 50, 2, true, 75, 487, 31.5, false},
        PlacementCase{{"-paper", "letter", "-fi"}, 10, 100, 2, false, 1117, 75, 31.5, false},
        PlacementCase{{"-paper", "letter", "-fit"}, 100, 100, 2, false, 75, 450, 24, false},
        PlacementCase{{"-paper", "letter", "-fit"}, 3000, 200, 2, true, 75, 1170, 1.05, false}));

TEST(PageSetup, AutoPutsOtherImagesOnTheSystemPaper) {
  const std::string image = image_of(40, 30);
  for (const auto& [name, code] : std::vector<std::pair<std::string, int>>{
           {"a4", 26}, {"Letter", 2}, {"tabloid", 6}, {"a0", 2}, {"legal", 3}}) {
    SCOPED_TRACE(name);
    setenv("PAPERSIZE", name.c_str(), 1);
    const testing::ParsedJob job = job_of({"-paper", "auto"}, image);
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_EQ(job.pages[0].placement.paper_code, code);
  }
  unsetenv("PAPERSIZE");
}

// A document of mixed pages, each a full-page render at 30 dpi: every side of every sheet lands
// corner on corner, backs included, and a back whose paper differs from its front's starts a new
// sheet.
TEST(PageSetup, DuplexSidesLandCornerOnCorner) {
  const std::string letter = image_of(255, 330);
  const std::string letter_landscape = image_of(330, 255);
  const std::string a4 = image_of(248, 351);
  const std::string stream = letter + letter + letter_landscape + a4 + a4 + letter;
  struct Side {
    int sheet;
    bool back;
    bool page_size;
  };
  const std::vector<Side> sides = {{1, false, true}, {1, true, false}, {2, false, true},
                                   {3, false, true}, {3, true, false}, {4, false, true}};
  for (const auto& [binding, mode] :
       std::vector<std::pair<std::string, int>>{{"long", 1}, {"short", 2}, {"LONG", 1}}) {
    for (const char* compression : {"-delta", "-compact"}) {
      SCOPED_TRACE(binding + " " + compression);
      const testing::ParsedJob job =
          job_of({"-m", "-paper", "auto", "-r", "30", "-du", binding, compression}, stream);
      EXPECT_EQ(job.duplex, mode);
      ASSERT_EQ(job.pages.size(), sides.size());
      for (std::size_t page = 0; page < sides.size(); ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        const testing::SheetPlacement& placement = job.pages[page].placement;
        EXPECT_EQ(placement.sheet, sides[page].sheet);
        EXPECT_EQ(placement.back_side, sides[page].back);
        EXPECT_EQ(job.pages[page].sent_page_size, sides[page].page_size);
        EXPECT_NEAR(placement.left, 0, 1e-6);
        EXPECT_NEAR(placement.top, 0, 1e-6);
      }
    }
  }
}

// In a stream the warning names the image by its number, and the job goes on.
TEST(PageSetup, ACutImageOfAStreamIsNamedByItsNumber) {
  std::string message;
  const testing::ParsedJob job =
      job_of({"-m", "-paper", "a4"}, image_of(4, 3) + image_of(3600, 2) + image_of(4, 3), &message);
  EXPECT_EQ(job.pages.size(), 3u);
  EXPECT_EQ(message,
            "ppm2pcl: standard input: image 2: an image of 3600 by 2 pixels is larger than a4 "
            "paper at 300 dpi: its right and bottom are cut off\n");
}

TEST(PageSetup, CopiesAreSentOnceBeforeTheFirstPage) {
  const std::string image = image_of(3, 2);
  for (const auto& [value, copies] :
       std::vector<std::pair<std::string, int>>{{"1", 1}, {"2", 2}, {"32767", 32767}}) {
    const testing::ParsedJob job = job_of({"-m", "-cop", value, "-compact"}, image + image);
    EXPECT_EQ(job.copies, copies);
    EXPECT_EQ(job.pages.size(), 2u);
  }
  EXPECT_EQ(job_of({}, image).copies, 1);
}

TEST(PageSetup, JobNameCannotAddPjlCommands) {
  const std::string image = image_of(3, 2);
  const std::string hostile =
      "my \"report\"\r\n@PJL FSDELETE NAME=\"0:\\x\"\n\x1b%-12345X@PJL RESET\t\x7f\xc3\xa9";
  struct NameCase {
    std::vector<std::string> options;
    std::vector<std::string> opening;
  };
  const std::string kept = "my report@PJL FSDELETE NAME=0:\\x%-12345X@PJL RESET";
  for (const NameCase& c :
       std::vector<NameCase>{{{"-jobname", hostile},
                              {"@PJL JOB NAME=\"" + kept + "\"", "@PJL SET RESOLUTION=300",
                               "@PJL ENTER LANGUAGE=PCL"}},
                             {{"-j", std::string(100, 'n'), "-r", "600"},
                              {"@PJL JOB NAME=\"" + std::string(80, 'n') + "\"",
                               "@PJL SET RESOLUTION=600", "@PJL ENTER LANGUAGE=PCL"}},
                             {{"-j", "\n\"", "-r", "75", "-paper", "a4", "-m"},
                              {"@PJL JOB NAME=\"\"", "@PJL ENTER LANGUAGE=PCL"}}}) {
    SCOPED_TRACE(c.opening[0]);
    const testing::ParsedJob job = job_of(c.options, image + image);
    EXPECT_EQ(job.pjl_opening, c.opening);
    ASSERT_EQ(job.pjl_closing.size(), 1u);
    EXPECT_EQ(job.pjl_closing[0], "@PJL EOJ" + c.opening[0].substr(8));
  }
}

// The whole job of a tiny image with every page setup option, byte for byte.
TEST(PageSetup, TinyJobBytes) {
  const RunResult result = run_in_process(
      {"-paper", "letter", "-duplex", "long", "-copies", "2", "-jobname", "t", "-r", "600"},
      raw_ppm(2, 1, 255, {255, 0, 0, 0, 0, 255}));
  ASSERT_EQ(result.status, 0) << result.err;
  constexpr char expected[] =
      "\x1b%-12345X@PJL JOB NAME=\"t\"\n@PJL SET RESOLUTION=600\n@PJL ENTER LANGUAGE=PCL\n"
      "\x1b"
      "E\x1b&l0E\x1b&l2X\x1b&l1S"
      "\x1b&l2A\x1b&l1O\x1b&l0E\x1b&u600D\x1b&l0U\x1b&l144Z\x1b*p3299x2549Y\x1b*r0F"
      "\x1b*t600R\x1b*r1T\x1b*r2S\x1b*v6W"
      "\x00\x03\x00\x08\x08\x08"
      "\x1b*r1A\x1b*b0Y\x1b*b0M\x1b*b6W\xff\x00\x00\x00\x00\xff\x1b*r0C\x1b"
      "E\x1b%-12345X@PJL EOJ NAME=\"t\"\n\x1b%-12345X";
  EXPECT_EQ(hex(result.out), hex(std::string(expected, sizeof expected - 1)));
}

// A fitted portrait A4 page, with its registration and cursor decimals.
TEST(PageSetup, PortraitSetupCommands) {
  const RunResult result = run_in_process({"-noreset", "-paper", "a4", "-fit"},
                                          raw_ppm(1, 3, 255, {0, 0, 0, 1, 1, 1, 2, 2, 2}));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.substr(0, 95),
            "\x1b&l0E\x1b&l26A\x1b&l0O\x1b&l0E\x1b&u300D\x1b&l-170.4U\x1b&l0Z\x1b*p"
            "680x75Y\x1b*r0F\x1b*t300R\x1b*r3T\x1b*r1S\x1b*t2685.6H\x1b*t8056.8V")
      << hex(result.out.substr(0, 100));
}

// Each bad value is refused with a message that names it, and nothing is written.
TEST(PageSetup, BadValuesAreRefused) {
  const std::string image = image_of(2, 2);
  const std::string papers =
      "executive, letter, legal, ledger, a4, a3, monarch, com10, dl, c5, b5 or auto";
  struct BadCase {
    std::vector<std::string> arguments;
    std::string message;
  };
  for (const BadCase& c : std::vector<BadCase>{
           {{"-paper", "a5"}, "-paper: unknown paper \"a5\" (" + papers + ")"},
           {{"-paper"}, "-paper: needs a paper: " + papers},
           {{"-fit"}, "-fit: needs -paper"},
           {{"-fi", "-m"}, "-fit: needs -paper"},
           {{"-duplex", "both"}, "-duplex: \"both\" is neither long nor short"},
           {{"-du"}, "-duplex: needs long or short"},
           {{"-copies", "0"}, "-copies: \"0\" is not a number from 1 to 32767"},
           {{"-copies", "32768"}, "-copies: \"32768\" is not a number from 1 to 32767"},
           {{"-copies", "3x"}, "-copies: \"3x\" is not a number from 1 to 32767"},
           {{"-copies", "-2"}, "-copies: \"-2\" is not a number from 1 to 32767"},
           {{"-copies", "99999999999"}, "-copies: \"99999999999\" is not a number from 1 to 32767"},
           {{"-cop"}, "-copies: needs a number from 1 to 32767"},
           {{"-jobname"}, "-jobname: needs a name"},
           {{"-paper", "auto", "-r", "0"}, "-paper: needs a resolution of at least 1 dpi, not 0"},
       }) {
    SCOPED_TRACE(c.message);
    const RunResult result = run_in_process(c.arguments, image);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "ppm2pcl: " + c.message + "\n");
  }
}

// The new keywords take nothing from the abbreviations of the older ones.
TEST(PageSetup, OlderAbbreviationsKeepTheirMeaning) {
  const std::string image = image_of(2, 2);
  for (const std::vector<std::string>& older :
       {std::vector<std::string>{"-c"}, {"-co"}, {"-d"}, {"-f"}, {"-m"}}) {
    SCOPED_TRACE(older[0]);
    const std::string alone = run_in_process(older, image).out;
    const std::string full = run_in_process({older[0] == "-c" || older[0] == "-co" ? "-compact"
                                             : older[0] == "-d"                    ? "-delta"
                                             : older[0] == "-f"                    ? "-float"
                                                                                   : "-multipage"},
                                            image)
                                 .out;
    EXPECT_EQ(hex(alone), hex(full));
    EXPECT_EQ(alone.find("\x1b&l2A"), std::string::npos);
  }
}

}  // namespace
}  // namespace ppm2pcl
