// The CUPS filter as CUPS runs it: job id, user, title, copies, options and the file as
// arguments, the queue's PPD in $PPD and the document's type in $CONTENT_TYPE; the job on
// standard output and what CUPS logs on standard error. Ghostscript renders the PDF and
// PostScript documents; without it these tests fail.
#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "pcl/paper.h"
#include "print_options.h"
#include "support/filter_runs.h"
#include "support/ghostscript_pages.h"
#include "support/images.h"
#include "support/job_parser.h"
#include "support/pclxl_reader.h"
#include "support/runs.h"

namespace ppm2pcl {
namespace {

using testing::page_lines;
using testing::page_lines_of;
using testing::run_filter;
using testing::RunResult;

const std::string filter = PPM2PCL_CUPS_FILTER;
const std::string ppd_path = PPM2PCL_CUPS_PPD;
const std::string mono_ppd_path = PPM2PCL_CUPS_MONO_PPD;
const std::string pclxl_ppd_path = PPM2PCL_CUPS_PCLXL_PPD;
const std::string pclxl_mono_ppd_path = PPM2PCL_CUPS_PCLXL_MONO_PPD;

// The documents of these tests, made once in a folder of their own.
struct Documents {
  Documents() {
    // A PDF of several pages is rendered by two Ghostscript runs on any machine, one core or
    // more, as on the machines that CUPS runs on.
    setenv("PPM2PCL_GHOSTSCRIPT_RUNS", "2", 1);
    char folder_template[] = "/tmp/ppm2pcl-filter-XXXXXX";
    folder = mkdtemp(folder_template) != nullptr ? folder_template : "";
    pdf = folder + "/three_pages.pdf";
    made = !folder.empty() && testing::write_pdf(PPM2PCL_TEST_DATA_DIR "/three_pages.ps", pdf);
  }
  ~Documents() { std::filesystem::remove_all(folder); }
  std::string folder;
  std::string pdf;
  bool made = false;
};

const Documents& documents() {
  static const Documents made;
  return made;
}

TEST(CupsFilter, EachPpdPassesCupstestppdAndOffersThePapersOfPaper) {
  // cupstestppd looks for the filter under a root of our choosing.
  const std::string root = documents().folder + "/root";
  std::filesystem::create_directories(root + "/usr/lib/cups/filter");
  std::filesystem::copy_file(filter, root + "/usr/lib/cups/filter/ppm2pcl-cups",
                             std::filesystem::copy_options::overwrite_existing);
  for (const std::string& path : {ppd_path, mono_ppd_path, pclxl_ppd_path, pclxl_mono_ppd_path}) {
    SCOPED_TRACE(path);
    const RunResult check = testing::run_executable({"cupstestppd", "-R", root, path});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("PASS"), std::string::npos) << check.out;

    ppd_file_t* ppd = ppdOpenFile(path.c_str());
    ASSERT_NE(ppd, nullptr);
    ASSERT_EQ(ppd->num_sizes, static_cast<int>(std::size(cups::ppd_papers)));
    for (const cups::PpdPaper& expected : cups::ppd_papers) {
      SCOPED_TRACE(expected.keyword);
      const ppd_size_t* size = ppdPageSize(ppd, expected.keyword);
      ASSERT_NE(size, nullptr);
      EXPECT_EQ(size->width, static_cast<float>(expected.width_points));
      EXPECT_EQ(size->length, static_cast<float>(expected.height_points));
      // A quarter inch in on every side.
      EXPECT_EQ(size->left, 18);
      EXPECT_EQ(size->bottom, 18);
      EXPECT_EQ(size->right, size->width - 18);
      EXPECT_EQ(size->top, size->length - 18);
      EXPECT_NE(ppdFindChoice(ppdFindOption(ppd, "PageRegion"), expected.keyword), nullptr);
      // The PPD's size is the sheet of the paper that the printer is told of.
      const Paper* paper = find_paper(expected.paper);
      ASSERT_NE(paper, nullptr);
      EXPECT_TRUE(fills_sheet(*paper, false, expected.width_points * 300 / 72,
                              expected.height_points * 300 / 72, 300));
    }
    for (const auto& [option, choices] :
         std::vector<std::pair<const char*, std::vector<const char*>>>{
             {"Resolution", {"300dpi", "600dpi"}},
             {"Duplex", {"None", "DuplexNoTumble", "DuplexTumble"}},
             {"MediaType",
              {"stationery", "stationery-heavyweight", "cardstock", "labels", "transparency",
               "envelope", "stationery-letterhead"}},
             {"OutputBin", {"face-down", "face-up"}}}) {
      ppd_option_t* found = ppdFindOption(ppd, option);
      ASSERT_NE(found, nullptr) << option;
      EXPECT_EQ(found->num_choices, static_cast<int>(choices.size())) << option;
      for (const char* choice : choices) {
        EXPECT_NE(ppdFindChoice(found, choice), nullptr) << option << " " << choice;
      }
    }
    ppdClose(ppd);
  }
}

TEST(CupsFilter, OptionsComeFromTheJobThenFromThePpd) {
  struct Case {
    const char* copies;
    const char* options;
    const char* paper;
    int resolution;
    Duplex duplex;
    bool collate;
  };
  const Case cases[] = {
      {"1", "", "Letter", 600, Duplex::none, true},
      {"1", "media=A4", "A4", 600, Duplex::none, true},
      {"1", "media=iso_b5_176x250mm", "ISOB5", 600, Duplex::none, true},
      {"1", "PageSize=Legal Resolution=300dpi", "Legal", 300, Duplex::none, true},
      {"1", "media=Tabloid sides=two-sided-long-edge", "Tabloid", 600, Duplex::long_edge, true},
      {"1", "sides=two-sided-short-edge", "Letter", 600, Duplex::short_edge, true},
      {"1", "Duplex=DuplexTumble media=EnvDL", "EnvDL", 600, Duplex::short_edge, true},
      {"3", "noCollate", "Letter", 600, Duplex::none, false},
      {"3", "Collate=False", "Letter", 600, Duplex::none, false},
      {"3", "multiple-document-handling=separate-documents-uncollated-copies", "Letter", 600,
       Duplex::none, false},
      {"3", "multiple-document-handling=separate-documents-collated-copies", "Letter", 600,
       Duplex::none, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.options);
    std::string problem;
    const auto options =
        cups::read_print_options("title", test.copies, test.options, ppd_path.c_str(), &problem);
    ASSERT_TRUE(options) << problem;
    EXPECT_STREQ(options->paper->keyword, test.paper);
    EXPECT_EQ(options->resolution, test.resolution);
    EXPECT_EQ(options->duplex, test.duplex);
    EXPECT_EQ(options->copies, std::atoi(test.copies));
    EXPECT_EQ(options->collate, test.collate);
    const JobSettings settings = cups::conversion_settings(*options, true);
    EXPECT_TRUE(settings.compact && settings.multipage);
    EXPECT_EQ(settings.copies, test.collate ? 0 : options->copies);
    EXPECT_EQ(settings.document_copies, test.collate ? options->copies : 1);
  }
  for (const char* copies : {"0", "-1", "x", "2x", "", "32768"}) {
    std::string problem;
    EXPECT_FALSE(cups::read_print_options("t", copies, "", ppd_path.c_str(), &problem)) << copies;
    EXPECT_NE(problem.find("copies must be a count of 1 to 32767"), std::string::npos);
  }
}

// Two collated copies of a 3-page PDF on both sides: the second copy starts on a sheet of its
// own, every page is Ghostscript's render pixel for pixel, corner on corner, and the PJL job
// carries the title without its quotes.
TEST(CupsFilter, CollatedCopiesOfAPdfPrintPageForPageOnBothSides) {
  ASSERT_TRUE(documents().made) << "Ghostscript (gs) is needed for this test";
  const RunResult result = run_filter({"7", "alice", "He said \"print\"", "2",
                                       "Duplex=DuplexNoTumble Resolution=300dpi", documents().pdf},
                                      {"CONTENT_TYPE=application/pdf"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(page_lines_of(result.err), page_lines(6, 1));
  std::string problem;
  const auto job = testing::parse_job(result.out, &problem);
  ASSERT_TRUE(job) << problem;
  ASSERT_FALSE(job->pjl_opening.empty());
  EXPECT_EQ(job->pjl_opening.front(), "@PJL JOB NAME=\"He said print\"");
  EXPECT_EQ(job->duplex, 1);
  EXPECT_EQ(job->copies, 1);
  const auto rendered = testing::ghostscript_pages(documents().pdf, "letter", 300);
  ASSERT_EQ(rendered.size(), 3u);
  ASSERT_EQ(job->pages.size(), 6u);
  const std::vector<std::pair<int, bool>> sides{{1, false}, {1, true}, {2, false},
                                                {3, false}, {3, true}, {4, false}};
  for (std::size_t index = 0; index < job->pages.size(); ++index) {
    SCOPED_TRACE("page " + std::to_string(index + 1));
    const testing::ParsedPage& page = job->pages[index];
    EXPECT_EQ(page.placement.paper_code, 2);
    EXPECT_EQ(std::make_pair(page.placement.sheet, page.placement.back_side), sides[index]);
    EXPECT_NEAR(page.placement.left, 0, 1e-6);
    EXPECT_NEAR(page.placement.top, 0, 1e-6);
    EXPECT_TRUE(page.pixels == rendered[index % 3]);
  }
}

TEST(CupsFilter, ThePclXlPpdsPrintThePagesOfThePcl5OnesInPclXl) {
  ASSERT_TRUE(documents().made) << "Ghostscript (gs) is needed for this test";
  const std::pair<std::string, std::string> printers[] = {{ppd_path, pclxl_ppd_path},
                                                          {mono_ppd_path, pclxl_mono_ppd_path}};
  for (const auto& [pcl5_ppd, pclxl_ppd] : printers) {
    SCOPED_TRACE(pclxl_ppd);
    // Two collated copies of three pages on both sides, on labels.
    const std::vector<std::string> arguments = {
        "7",
        "alice",
        "labels",
        "2",
        "Duplex=DuplexNoTumble Resolution=300dpi media-type=labels OutputBin=face-up",
        documents().pdf};
    const RunResult pcl5 =
        run_filter(arguments, {"CONTENT_TYPE=application/pdf", "PPD=" + pcl5_ppd});
    const RunResult pclxl =
        run_filter(arguments, {"CONTENT_TYPE=application/pdf", "PPD=" + pclxl_ppd});
    ASSERT_EQ(pclxl.status, 0) << pclxl.err;
    EXPECT_EQ(page_lines_of(pclxl.err), page_lines(6, 1));
    std::string problem;
    const auto expected = testing::parse_job(pcl5.out, &problem);
    ASSERT_TRUE(expected) << problem;
    const auto job = testing::read_pclxl_job(pclxl.out, &problem);
    ASSERT_TRUE(job) << problem;
    EXPECT_NE(job->pjl.find("@PJL JOB NAME=\"labels\""), std::string::npos);
    ASSERT_EQ(job->pages.size(), expected->pages.size());
    ASSERT_EQ(job->pages.size(), 6u);
    const std::vector<std::pair<int, bool>> sides = testing::sheet_sides(*expected);
    for (std::size_t index = 0; index < job->pages.size(); ++index) {
      SCOPED_TRACE("page " + std::to_string(index + 1));
      const testing::PclXlPage& page = job->pages[index];
      EXPECT_EQ(page.media_type, "Labels");
      EXPECT_EQ(page.duplex_side, sides[index].second ? 1 : 0);
      EXPECT_EQ(testing::page_handling_difference(*job, *expected, index), "");
      EXPECT_EQ(page.copies, 1);
      EXPECT_EQ(testing::page_difference(testing::as_pcl5_page(page, &expected->pages[index]),
                                         expected->pages[index]),
                "");
    }
  }
}

TEST(CupsFilter, UncollatedCopiesAreMadeByThePrinter) {
  ASSERT_TRUE(documents().made) << "Ghostscript (gs) is needed for this test";
  const RunResult result = run_filter(
      {"8", "bob", "report", "3", "noCollate media=A4 Resolution=300dpi", documents().pdf},
      {"CONTENT_TYPE=application/pdf"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(page_lines_of(result.err), page_lines(3, 3));
  std::string problem;
  const auto job = testing::parse_job(result.out, &problem);
  ASSERT_TRUE(job) << problem;
  EXPECT_EQ(job->copies, 3);
  ASSERT_EQ(job->pages.size(), 3u);
  for (const testing::ParsedPage& page : job->pages) {
    EXPECT_EQ(page.placement.paper_code, 26);
  }
}

// A Ghostscript of the test's own, in `folder`, that renders as the real one does, except that
// the run of a PDF's odd pages stops partway through page 3 and fails: a letter or A4 page at
// 300 dpi is 25 to 27 MB, and the cut comes 30 MB in.
void write_ghostscript_failing_on_page_3(const std::string& folder) {
  const RunResult found = testing::run_executable({"sh", "-c", "command -v gs"});
  const std::string real_gs = found.out.substr(0, found.out.find('\n'));
  std::filesystem::create_directories(folder);
  std::ofstream script(folder + "/gs");
  script << "#!/bin/sh\n"
            "case \" $* \" in\n"
            "  *\" -sPageList=odd \"*) '"
         << real_gs
         << "' \"$@\" | head -c 30000000; exit 1 ;;\n"
            "esac\n"
            "exec '"
         << real_gs << "' \"$@\"\n";
  script.close();
  std::filesystem::permissions(folder + "/gs", std::filesystem::perms::owner_all);
}

// A document that Ghostscript gives up on after two pages: those two go out as a whole job,
// and the filter fails, naming the cause. In PostScript, rendered by one run; in PDF, by two
// that share its pages, where the run of the odd pages fails on page 3 and page 2 comes from
// the other.
TEST(CupsFilter, GhostscriptStoppingPartwayClosesThePagesAlreadyOut) {
  ASSERT_TRUE(documents().made);
  const std::string failing_gs = documents().folder + "/failing_gs";
  write_ghostscript_failing_on_page_3(failing_gs);
  struct Case {
    std::string title, document;
    std::vector<std::string> variables;
  };
  const std::vector<Case> cases = {
      {"broken.ps",
       PPM2PCL_TEST_DATA_DIR "/fails_on_page_3.ps",
       {"CONTENT_TYPE=application/postscript"}},
      {"broken.pdf",
       documents().pdf,
       {"CONTENT_TYPE=application/pdf",
        "PATH=" + failing_gs + ":" + std::string(std::getenv("PATH"))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const RunResult result =
        run_filter({"9", "carol", c.title, "1", "Resolution=300dpi", c.document}, c.variables);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(page_lines_of(result.err), page_lines(2, 1));
    EXPECT_NE(result.err.find("ERROR: ppm2pcl-cups: " + c.title +
                              ": Ghostscript failed with exit status 1 after 2 pages"),
              std::string::npos)
        << result.err;
    std::string problem;
    const auto job = testing::parse_job(result.out, &problem);
    ASSERT_TRUE(job) << problem;
    EXPECT_EQ(job->pages.size(), 2u);
    EXPECT_FALSE(job->pjl_closing.empty());
  }
}

TEST(CupsFilter, APortableMapPrintsAsItIs) {
  const std::vector<unsigned> samples = testing::pattern_samples(7, 5);
  const std::string image = testing::raw_ppm(7, 5, 255, samples);
  const testing::TemporaryFile file(image);
  // From a file, and from standard input as a later filter would get it.
  for (const bool from_file : {true, false}) {
    SCOPED_TRACE(from_file ? "file" : "standard input");
    std::vector<std::string> arguments{"10", "dave", "photo.ppm", "1", "media=A4"};
    if (from_file) {
      arguments.push_back(file.path());
    }
    const RunResult result =
        run_filter(arguments, {"CONTENT_TYPE=image/x-portable-pixmap"}, from_file ? "" : image);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(page_lines_of(result.err), page_lines(1, 1));
    std::string problem;
    const auto job = testing::parse_job(result.out, &problem);
    ASSERT_TRUE(job) << problem;
    ASSERT_EQ(job->pages.size(), 1u);
    EXPECT_EQ(job->pages[0].placement.paper_code, 26);
    EXPECT_TRUE(job->pages[0].pixels == testing::scaled_rows(7, 5, 255, samples));
  }
}

// The kind of paper and the output bin reach the printer as PCL 5 selects them, by the PPD's
// options or IPP's names: the media type command's number, or the name where it has none, and
// the output bin's number. Plain paper and the face-down bin, the PPD's defaults, send nothing
// unless the job names them.
TEST(CupsFilter, TheKindOfPaperAndTheOutputBinReachThePrinter) {
  const testing::TemporaryFile file(testing::raw_ppm(2, 1, 255, {255, 0, 0, 0, 0, 255}));
  struct Case {
    const char* options;
    int media_type;  // ESC&l#M, -1 for none
    const char* media_type_name;
    int output_bin;  // ESC&l#G, 0 for none
  };
  for (const Case& test : {Case{"", -1, "", 0}, Case{"MediaType=stationery", 0, "", 0},
                           Case{"media-type=transparency OutputBin=face-up", 4, "", 2},
                           Case{"MediaType=labels output-bin=face-down", -1, "Labels", 1},
                           Case{"MediaType=cardstock", -1, "Cardstock", 0},
                           Case{"media-type=envelope", -1, "Envelope", 0}}) {
    SCOPED_TRACE(test.options);
    const RunResult result = run_filter({"10", "dave", "photo.ppm", "1", test.options, file.path()},
                                        {"CONTENT_TYPE=image/x-portable-pixmap"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string problem;
    const auto job = testing::parse_job(result.out, &problem);
    ASSERT_TRUE(job) << problem;
    EXPECT_EQ(job->media_type, test.media_type);
    EXPECT_EQ(job->media_type_name, test.media_type_name);
    EXPECT_EQ(job->output_bin, test.output_bin);
    EXPECT_EQ(job->pages.size(), 1u);
  }
}

// page-ranges: only those pages print, in the order of the document, in every collated copy,
// and PAGE: counts the pages that print. Ghostscript renders only those of a PDF; of a stream
// of images, the filter takes them by number.
TEST(CupsFilter, PageRangesPrintOnlyThosePages) {
  ASSERT_TRUE(documents().made) << "Ghostscript (gs) is needed for this test";
  const auto rendered = testing::ghostscript_pages(documents().pdf, "letter", 300);
  ASSERT_EQ(rendered.size(), 3u);
  std::vector<std::string> images;
  std::string stream;
  for (int image = 0; image < 3; ++image) {
    images.push_back(testing::raw_ppm(3 + image, 2, 255, testing::pattern_samples(3 + image, 2)));
    stream += images.back();
  }
  struct Case {
    const char* ranges;
    const char* copies;
    std::vector<int> pages;  // the document's pages, in the order they print
  };
  const std::vector<Case> cases = {
      {"2-3", "1", {2, 3}},
      {"3,1", "1", {1, 3}},
      {"2-", "1", {2, 3}},
      {"2-3", "2", {2, 3, 2, 3}},
  };
  for (const bool pdf : {true, false}) {
    for (const Case& test : cases) {
      SCOPED_TRACE(std::string(pdf ? "PDF " : "images ") + test.ranges + " x" + test.copies);
      std::vector<std::string> arguments{
          "18", "u", "doc", test.copies,
          std::string("Resolution=300dpi page-ranges=") + test.ranges};
      if (pdf) {
        arguments.push_back(documents().pdf);
      }
      const RunResult result = run_filter(
          arguments,
          {pdf ? "CONTENT_TYPE=application/pdf" : "CONTENT_TYPE=image/x-portable-pixmap"},
          pdf ? "" : stream);
      ASSERT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(page_lines_of(result.err), page_lines(static_cast<int>(test.pages.size()), 1));
      std::string problem;
      const auto job = testing::parse_job(result.out, &problem);
      ASSERT_TRUE(job) << problem;
      ASSERT_EQ(job->pages.size(), test.pages.size());
      for (std::size_t index = 0; index < test.pages.size(); ++index) {
        const auto page = static_cast<std::size_t>(test.pages[index] - 1);
        if (pdf) {
          EXPECT_TRUE(job->pages[index].pixels == rendered[page]) << "page " << index + 1;
        } else {
          const testing::TemporaryFile file(images[page]);
          EXPECT_TRUE(job->pages[index].pixels == testing::file_pixels(file.path()))
              << "page " << index + 1;
        }
      }
    }
    // Pages that the document does not have: no job, and the reason.
    SCOPED_TRACE(pdf ? "PDF 7-9" : "images 7-9");
    std::vector<std::string> arguments{"19", "u", "doc", "1", "page-ranges=7-9"};
    if (pdf) {
      arguments.push_back(documents().pdf);
    }
    const RunResult none = run_filter(
        arguments, {pdf ? "CONTENT_TYPE=application/pdf" : "CONTENT_TYPE=image/x-portable-pixmap"},
        pdf ? "" : stream);
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("ERROR: ppm2pcl-cups: doc: no page of the document is among the pages "
                            "asked for (7-9)\n"),
              std::string::npos)
        << none.err;
  }
}

// print-scaling and fit-to-page size an image on its sheet: "auto", the default, fits only an
// image larger than the sheet less 1/4 inch a side. Both images are wider than tall, so they lie
// in landscape, where at 600 dpi letter paper less the margins is 6300 dots across: 100 × 60 is
// smaller, 6700 × 60 larger even than the sheet.
TEST(CupsFilter, PrintScalingSizesAnImageOnItsSheet) {
  const std::string small = testing::raw_ppm(100, 60, 255, testing::pattern_samples(100, 60));
  const std::string large = testing::raw_ppm(6700, 60, 255, testing::pattern_samples(6700, 60));
  struct Case {
    const char* option;
    bool small_fitted;
    bool large_fitted;
  };
  const std::vector<Case> cases = {
      {"", false, true},
      {"print-scaling=auto", false, true},
      {"print-scaling=auto-fit", false, true},
      {"print-scaling=fit", true, true},
      {"print-scaling=fill", true, true},
      {"fit-to-page", true, true},
      {"print-scaling=none", false, false},
  };
  for (const Case& test : cases) {
    for (const bool is_small : {true, false}) {
      SCOPED_TRACE(std::string(test.option) + (is_small ? ", small" : ", large"));
      const RunResult result =
          run_filter({"20", "u", "photo", "1", std::string("Resolution=600dpi ") + test.option},
                     {"CONTENT_TYPE=image/x-portable-pixmap"}, is_small ? small : large);
      ASSERT_EQ(result.status, 0) << result.err;
      std::string problem;
      const auto job = testing::parse_job(result.out, &problem);
      ASSERT_TRUE(job) << problem;
      ASSERT_EQ(job->pages.size(), 1u);
      const testing::SheetPlacement& placement = job->pages[0].placement;
      const bool fitted = is_small ? test.small_fitted : test.large_fitted;
      // An image placed as it is and cut at the sheet's edge is a warning for the user.
      EXPECT_EQ(result.err.find("INFO: ppm2pcl-cups: photo: image 1: an image of 6700 by 60 "
                                "pixels is larger than letter paper at 600 dpi: its right and "
                                "bottom are cut off\n") != std::string::npos,
                !is_small && !fitted)
          << result.err;
      EXPECT_TRUE(placement.landscape);
      if (fitted) {
        EXPECT_NEAR((is_small ? 100 : 6700) * placement.pixel_width, 6300, 1);
      } else {
        EXPECT_NEAR(placement.pixel_width, 1, 1e-9);
      }
    }
  }
}

// Every failure: status 1, nothing on standard output, and a line that says why.
TEST(CupsFilter, FailuresEndWithAReasonAndNoJob) {
  ASSERT_TRUE(documents().made) << "Ghostscript (gs) is needed for this test";
  const testing::TemporaryFile empty("", ".pdf");
  const testing::TemporaryFile damaged("%PDF-1.4\n1 0 obj << /Type /Catalog >> nonsense\n", ".pdf");
  const testing::TemporaryFile cut_image("P6\n4 4\n255\n\x01\x02\x03");
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> variables;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"1", "u", "t"}, {}, "Usage: ppm2pcl-cups job-id user title copies options [file]"},
      {{"1", "u", "t", "0", "", documents().pdf},
       {},
       "ERROR: ppm2pcl-cups: copies must be a count of 1 to 32767, not \"0\""},
      {{"1", "u", "t", "1", "", documents().pdf},
       {"PPD=/nonexistent.ppd"},
       "ERROR: ppm2pcl-cups: /nonexistent.ppd: "},
      {{"1", "u", "t", "1", "", "/nonexistent.pdf"},
       {},
       "ERROR: ppm2pcl-cups: t: No such file or directory"},
      {{"1", "u", "t", "1", "", documents().pdf},
       {"CONTENT_TYPE=application/pdf", "PATH=/nonexistent"},
       "ERROR: ppm2pcl-cups: t: Ghostscript (gs) is not installed"},
      {{"1", "u", "empty.pdf", "1", "", empty.path()},
       {"CONTENT_TYPE=application/pdf"},
       "ERROR: ppm2pcl-cups: empty.pdf: Ghostscript rendered no page: the document is empty or "
       "damaged"},
      {{"1", "u", "damaged.pdf", "1", "", damaged.path()},
       {"CONTENT_TYPE=application/pdf"},
       "ERROR: ppm2pcl-cups: damaged.pdf: Ghostscript rendered no page"},
      {{"1", "u", "cut.ppm", "1", "", cut_image.path()},
       {"CONTENT_TYPE=image/x-portable-pixmap"},
       "ERROR: ppm2pcl-cups: cut.ppm: premature end of file in row 1"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.message);
    // A case's own PPD replaces the one run_filter sets.
    const RunResult result = run_filter(test.arguments, test.variables);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(test.message), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace ppm2pcl
