// Printing through CUPS as users print: a cupsd of the test's own with a queue of the driver's
// PPD and a file for a device, documents sent with lp, each job waited on through IPP, and the
// printed file read back page by page against Ghostscript's render of the same document on the
// same paper. Without cupsd, root or Ghostscript the test fails; it is never skipped.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/cups_server.h"
#include "support/full_pages.h"
#include "support/ghostscript_pages.h"
#include "support/images.h"
#include "support/job_parser.h"
#include "support/runs.h"

namespace ppm2pcl {
namespace {

// A 600-dpi job under the sanitizers takes a while.
constexpr auto job_timeout = std::chrono::seconds(300);

// The filter and PPD under test: the build's own, or those that a package installed, where
// $PPM2PCL_INSTALLED_FILTER and $PPM2PCL_INSTALLED_PPD name them (CI prints through them once).
std::string under_test(const char* variable, const char* built) {
  const char* installed = std::getenv(variable);
  return installed != nullptr && *installed != '\0' ? installed : built;
}
const std::string filter = under_test("PPM2PCL_INSTALLED_FILTER", PPM2PCL_CUPS_FILTER);
const std::string ppd = under_test("PPM2PCL_INSTALLED_PPD", PPM2PCL_CUPS_PPD);
const std::string mono_ppd = under_test("PPM2PCL_INSTALLED_MONO_PPD", PPM2PCL_CUPS_MONO_PPD);

class CupsQueue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = testing::CupsServer::start(filter, &problem_);
    if (server_) {
      pdf_ = server_->folder() + "/three_pages.pdf";
      if (!testing::write_pdf(PPM2PCL_TEST_DATA_DIR "/three_pages.ps", pdf_)) {
        problem_ = "Ghostscript (gs) is needed for this test";
      }
    }
  }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override { ASSERT_TRUE(server_ && problem_.empty()) << problem_; }

  // Prints `file` with lp on a new queue and returns the job's end and the printed bytes.
  std::pair<testing::JobOutcome, std::string> print(const std::vector<std::string>& options,
                                                    const std::string& file,
                                                    const std::string& queue_ppd = ppd) {
    const std::string queue = std::string("q_") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                              "_" + std::to_string(++queues_);
    std::string problem;
    EXPECT_TRUE(server_->add_queue(queue, queue_ppd, &problem)) << problem;
    last_queue_ = queue;
    const int job = server_->print(queue, options, file, &problem);
    EXPECT_NE(job, 0) << problem;
    if (job == 0) {
      return {};
    }
    const testing::JobOutcome outcome = server_->wait_for_job(job, job_timeout);
    return {outcome, testing::read_file(server_->device_file(queue))};
  }

  // Prints the PDF and checks every page against Ghostscript's render, `copies` times over;
  // returns the job for further checks.
  std::optional<testing::ParsedJob> print_pdf(const std::vector<std::string>& options,
                                              const std::string& paper, int resolution,
                                              int copies = 1, bool mono = false) {
    const auto [outcome, bytes] = print(options, pdf_, mono ? mono_ppd : ppd);
    EXPECT_EQ(outcome.state, testing::job_completed) << outcome.message << "\n"
                                                     << server_->error_log().substr(0, 20000);
    std::string problem;
    auto job = testing::parse_job(bytes, &problem);
    EXPECT_TRUE(job) << problem;
    if (!job) {
      return job;
    }
    // A monochrome printer's pages are Ghostscript's own black and white.
    const auto rendered = testing::ghostscript_pages(
        pdf_, paper, resolution,
        mono ? std::vector<std::string>{"-sDEVICE=pbmraw"} : std::vector<std::string>{});
    if (mono) {
      EXPECT_EQ(bytes.find("\x1b*v"), std::string::npos);
    }
    EXPECT_EQ(rendered.size(), 3u);
    EXPECT_EQ(job->pages.size(), rendered.size() * static_cast<std::size_t>(copies));
    for (std::size_t index = 0; index < job->pages.size() && !rendered.empty(); ++index) {
      SCOPED_TRACE("page " + std::to_string(index + 1));
      const testing::ParsedPage& page = job->pages[index];
      EXPECT_NEAR(page.placement.left, 0, 1e-6);
      EXPECT_NEAR(page.placement.top, 0, 1e-6);
      EXPECT_NEAR(page.placement.pixel_width, 1, 1e-9);
      EXPECT_TRUE(page.pixels == rendered[index % rendered.size()]);
    }
    return job;
  }

  std::string last_queue_;  // the queue of the last print()

  static std::unique_ptr<testing::CupsServer> server_;
  static std::string problem_;
  static std::string pdf_;
  static int queues_;
};

std::unique_ptr<testing::CupsServer> CupsQueue::server_;
std::string CupsQueue::problem_;
std::string CupsQueue::pdf_;
int CupsQueue::queues_ = 0;

// Several pages on the PPD's default paper, with a title that holds quotes; CUPS's page log
// counts the pages that the filter reported.
TEST_F(CupsQueue, APdfOfSeveralPagesPrintsPageForPage) {
  const auto job =
      print_pdf({"-o", "Resolution=300dpi", "-t", "A \"quoted\" title"}, "letter", 300);
  ASSERT_TRUE(job);
  ASSERT_FALSE(job->pjl_opening.empty());
  EXPECT_EQ(job->pjl_opening.front(), "@PJL JOB NAME=\"A quoted title\"");
  for (const testing::ParsedPage& page : job->pages) {
    EXPECT_EQ(page.placement.paper_code, 2);
  }
  EXPECT_EQ(testing::sheet_sides(*job),
            (std::vector<std::pair<int, bool>>{{1, false}, {2, false}, {3, false}}));
  EXPECT_NE(testing::read_file(server_->folder() + "/log/page_log").find("total 3"),
            std::string::npos);
}

// A queue of the monochrome PPD prints the PDF as the 1-bit job, each page Ghostscript's own
// black-and-white render of it, dot for dot, on both sides.
TEST_F(CupsQueue, TheMonoPpdPrintsGhostscriptsBlackAndWhite) {
  for (const auto& [resolution, sides] :
       std::vector<std::pair<int, const char*>>{{300, "one-sided"}, {600, "two-sided-long-edge"}}) {
    SCOPED_TRACE(resolution);
    const auto job = print_pdf({"-o", "Resolution=" + std::to_string(resolution) + "dpi", "-o",
                                std::string("sides=") + sides},
                               "letter", resolution, 1, true);
    ASSERT_TRUE(job);
    for (const testing::ParsedPage& page : job->pages) {
      EXPECT_TRUE(page.one_bit);
    }
  }
}

// media=A4 as CUPS maps it to the PPD's page size, at the PPD's default resolution of 600 dpi.
TEST_F(CupsQueue, A4At600DpiIsRenderedAndPlacedOnA4) {
  const auto job = print_pdf({"-o", "media=A4"}, "a4", 600);
  ASSERT_TRUE(job);
  for (const testing::ParsedPage& page : job->pages) {
    EXPECT_EQ(page.placement.paper_code, 26);
    EXPECT_EQ(page.announced_cols, 4958);
  }
}

TEST_F(CupsQueue, BothDuplexModesPrintOnBothSides) {
  for (const auto& [sides_option, duplex] : std::vector<std::pair<std::string, int>>{
           {"two-sided-long-edge", 1}, {"two-sided-short-edge", 2}}) {
    SCOPED_TRACE(sides_option);
    const auto job =
        print_pdf({"-o", "sides=" + sides_option, "-o", "Resolution=300dpi"}, "letter", 300);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->duplex, duplex);
    EXPECT_EQ(testing::sheet_sides(*job),
              (std::vector<std::pair<int, bool>>{{1, false}, {1, true}, {2, false}}));
  }
}

// Copies come out collated: the whole document, then the whole document again.
TEST_F(CupsQueue, CopiesComeOutCollated) {
  const auto job = print_pdf({"-n", "2", "-o", "Resolution=300dpi"}, "letter", 300, 2);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->copies, 1);
  EXPECT_EQ(job->pages.size(), 6u);
}

// Two collated copies of the 3-page document on both sides: the second copy starts the front of
// a sheet of its own, not the back of the last sheet of the first.
TEST_F(CupsQueue, CollatedCopiesOnBothSidesStartOnAFront) {
  const auto job = print_pdf(
      {"-n", "2", "-o", "sides=two-sided-long-edge", "-o", "Resolution=300dpi"}, "letter", 300, 2);
  ASSERT_TRUE(job);
  EXPECT_EQ(testing::sheet_sides(*job),
            (std::vector<std::pair<int, bool>>{
                {1, false}, {1, true}, {2, false}, {3, false}, {3, true}, {4, false}}));
}

// page-ranges from lp: only those pages print, in every collated copy; pages that the document
// lacks stop the job with the reason.
TEST_F(CupsQueue, PageRangesPrintOnlyThosePages) {
  const auto rendered = testing::ghostscript_pages(pdf_, "letter", 300);
  ASSERT_EQ(rendered.size(), 3u);
  struct Case {
    std::vector<std::string> options;
    std::vector<int> pages;
  };
  const std::vector<Case> cases = {
      {{"-o", "page-ranges=2-3"}, {2, 3}},
      {{"-P", "1,3"}, {1, 3}},
      {{"-n", "2", "-o", "page-ranges=2-3"}, {2, 3, 2, 3}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.options.back());
    std::vector<std::string> options = test.options;
    options.insert(options.end(), {"-o", "Resolution=300dpi"});
    const auto [outcome, bytes] = print(options, pdf_);
    EXPECT_EQ(outcome.state, testing::job_completed) << outcome.message;
    std::string problem;
    const auto job = testing::parse_job(bytes, &problem);
    ASSERT_TRUE(job) << problem;
    ASSERT_EQ(job->pages.size(), test.pages.size());
    for (std::size_t index = 0; index < test.pages.size(); ++index) {
      EXPECT_TRUE(job->pages[index].pixels ==
                  rendered[static_cast<std::size_t>(test.pages[index] - 1)])
          << "page " << index + 1;
    }
  }
  const auto [outcome, bytes] = print({"-o", "page-ranges=7-9"}, pdf_);
  EXPECT_EQ(outcome.state, testing::job_stopped);
  EXPECT_NE(outcome.message.find("no page of the document is among the pages asked for (7-9)"),
            std::string::npos)
      << outcome.message;
  EXPECT_EQ(bytes, "");
}

// print-scaling and fit-to-page on images smaller and larger than the sheet less 1/4 inch a
// side (both lie in landscape, 6300 dots across at 600 dpi).
TEST_F(CupsQueue, PrintScalingSizesImages) {
  const std::string small = server_->folder() + "/small.ppm";
  const std::string large = server_->folder() + "/large.ppm";
  for (const auto& [path, cols] : {std::pair{small, 100}, std::pair{large, 6700}}) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::string image = testing::raw_ppm(cols, 60, 255, testing::pattern_samples(cols, 60));
    std::fwrite(image.data(), 1, image.size(), file);
    std::fclose(file);
    chmod(path.c_str(), 0644);
  }
  struct Case {
    std::vector<std::string> options;
    bool small_fitted;
    bool large_fitted;
  };
  const std::vector<Case> cases = {
      {{}, false, true},
      {{"-o", "print-scaling=fit"}, true, true},
      {{"-o", "print-scaling=none"}, false, false},
      {{"-o", "fit-to-page"}, true, true},
  };
  for (const Case& test : cases) {
    for (const bool is_small : {true, false}) {
      SCOPED_TRACE((test.options.empty() ? std::string("auto") : test.options.back()) +
                   (is_small ? ", small" : ", large"));
      const auto [outcome, bytes] = print(test.options, is_small ? small : large);
      EXPECT_EQ(outcome.state, testing::job_completed) << outcome.message;
      std::string problem;
      const auto job = testing::parse_job(bytes, &problem);
      ASSERT_TRUE(job) << problem;
      ASSERT_EQ(job->pages.size(), 1u);
      const testing::SheetPlacement& placement = job->pages[0].placement;
      if (is_small ? test.small_fitted : test.large_fitted) {
        EXPECT_NEAR((is_small ? 100 : 6700) * placement.pixel_width, 6300, 1);
      } else {
        EXPECT_NEAR(placement.pixel_width, 1, 1e-9);
      }
    }
  }
}

// A full-page render prints as the page under the default print-scaling: 1:1, corner on corner,
// pixel for pixel as ppm2pcl -paper auto puts it; so does a small image, placed as it is.
TEST_F(CupsQueue, AFullPageRenderPrintsAsThePage) {
  for (const testing::FullPage& page : testing::full_pages()) {
    SCOPED_TRACE(page.what);
    const std::string image = testing::page_ppm(page.cols, page.rows);
    const std::string path = server_->folder() + "/page.ppm";
    ASSERT_TRUE(testing::write_file(path, image));
    const auto [outcome, bytes] =
        print({"-o", "Resolution=" + std::to_string(page.resolution) + "dpi"}, path);
    EXPECT_EQ(outcome.state, testing::job_completed) << outcome.message;
    EXPECT_EQ(testing::difference_from_ppm2pcl(bytes, image, page), "");
  }
}

TEST_F(CupsQueue, APortableMapPrintsAsItIs) {
  const std::string image = PPM2PCL_EXAMPLES_DIR "/chart.ppm";
  const auto [outcome, bytes] = print({"-o", "Resolution=300dpi"}, image);
  EXPECT_EQ(outcome.state, testing::job_completed) << outcome.message;
  std::string problem;
  const auto job = testing::parse_job(bytes, &problem);
  ASSERT_TRUE(job) << problem;
  ASSERT_EQ(job->pages.size(), 1u);
  EXPECT_TRUE(job->pages[0].pixels == testing::file_pixels(image));
}

// A PDF that Ghostscript can make no page of: the job must not complete. CUPS stops a job whose
// filter failed, and shows the filter's reason.
TEST_F(CupsQueue, APdfWithoutPagesDoesNotComplete) {
  const std::string damaged = server_->folder() + "/damaged.pdf";
  {
    std::FILE* file = std::fopen(damaged.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("%PDF-1.4\n1 0 obj << /Type /Catalog >> nonsense\n", file);
    std::fclose(file);
  }
  const auto [outcome, bytes] = print({}, damaged);
  EXPECT_EQ(outcome.state, testing::job_stopped);
  EXPECT_NE(outcome.message.find("Ghostscript rendered no page"), std::string::npos)
      << outcome.message;
  EXPECT_EQ(bytes, "");
}

// A document that prints CUPS's status language (a new default page size for the queue's PPD, a
// paused queue, printer attributes, pages that were never printed): the scheduler hears none of
// it, and counts the pages that were in its page log.
TEST_F(CupsQueue, ADocumentCannotSpeakToTheScheduler) {
  const auto [outcome, bytes] =
      print({"-o", "Resolution=300dpi"}, PPM2PCL_TEST_DATA_DIR "/talks_to_cups.ps");
  EXPECT_EQ(outcome.state, testing::job_completed) << outcome.message;
  std::string problem;
  const auto job = testing::parse_job(bytes, &problem);
  ASSERT_TRUE(job) << problem;
  EXPECT_EQ(job->pages.size(), 2u);
  // The scheduler updates a queue's PPD and state once the job is done, and writes its line in
  // the page log then: the checks wait for that line, within a generous ceiling.
  const auto ceiling = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (server_->page_log().find(last_queue_ + " ") == std::string::npos &&
         std::chrono::steady_clock::now() < ceiling) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(server_->page_log().find(last_queue_ + " "), std::string::npos)
      << "the job's line never came to the page log";
  const std::string kept_ppd = server_->queue_ppd(last_queue_);
  EXPECT_NE(kept_ppd.find("*DefaultPageSize: Letter"), std::string::npos);
  EXPECT_EQ(kept_ppd.find("*DefaultPageSize: A3"), std::string::npos);
  const std::string status = server_->queue_status(last_queue_);
  EXPECT_NE(status.find("enabled"), std::string::npos) << status;
  EXPECT_EQ(status.find("disabled"), std::string::npos) << status;
  // One line for the job: "queue user job [date] total pages ...".
  std::string counted;
  std::istringstream log(server_->page_log());
  for (std::string line; std::getline(log, line);) {
    if (line.rfind(last_queue_ + " ", 0) == 0) {
      counted += line + "\n";
    }
  }
  EXPECT_NE(counted.find("] total 2 "), std::string::npos) << server_->page_log();
}

}  // namespace
}  // namespace ppm2pcl
