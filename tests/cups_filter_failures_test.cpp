// The CUPS filter against hostile documents and failing surroundings: a document that prints
// CUPS's status language, a scratch disk that fills up, an output that cannot take the job, a
// cancel partway through, and a pipe that cannot be looked into. Whatever happens, every line on
// standard error is one of the filter's own, and what reached standard output is nothing or a
// whole job.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "render/page_sharing.h"
#include "support/child_processes.h"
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

const std::string data = PPM2PCL_TEST_DATA_DIR;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Every line is one that the filter speaks itself, holds no control character, and is bounded.
void expect_only_own_lines(const std::string& messages) {
  const std::regex own("(DEBUG|INFO|ERROR): .*|PAGE: [0-9]+ [0-9]+");
  for (const std::string& line : lines_of(messages)) {
    EXPECT_TRUE(std::regex_match(line, own)) << line.substr(0, 200);
    EXPECT_LT(line.size(), 1200u) << line.substr(0, 200);
    for (const char letter : line) {
      ASSERT_FALSE(static_cast<unsigned char>(letter) < 0x20 || letter == 0x7F)
          << line.substr(0, 200);
    }
  }
}

std::string noise_ppm(int cols, int rows, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<unsigned> samples(static_cast<std::size_t>(cols * rows * 3));
  for (unsigned& sample : samples) {
    sample = random() & 0xFF;
  }
  return testing::raw_ppm(cols, rows, 255, samples);
}

TEST(CupsFilterSafety, NoDocumentOrTitleSpeaksToCups) {
  // The title tries it too, with a line break of its own.
  const RunResult result = run_filter({"11", "mallory", "report\nSTATE: +paused\rPPD: x=y", "1",
                                       "Resolution=300dpi", data + "/talks_to_cups.ps"},
                                      {"CONTENT_TYPE=application/postscript"});
  ASSERT_EQ(result.status, 0) << result.err.substr(0, 4000);
  expect_only_own_lines(result.err);
  EXPECT_EQ(page_lines_of(result.err), page_lines(2, 1));
  EXPECT_EQ(result.err.find("\nERROR"), std::string::npos) << result.err.substr(0, 4000);
  // What the document printed is still there for the administrator, as debug lines.
  EXPECT_NE(result.err.find("DEBUG: gs: PPD: DefaultPageSize=A3\n"), std::string::npos);
  EXPECT_NE(result.err.find("DEBUG: gs: [2JPAGE: 998 40\n"), std::string::npos);
  EXPECT_NE(result.err.find("DEBUG: gs: AAAA"), std::string::npos);
  EXPECT_NE(result.err.find("A [cut]\n"), std::string::npos);
  std::string problem;
  const auto job = testing::parse_job(result.out, &problem);
  ASSERT_TRUE(job) << problem;
  EXPECT_EQ(job->pages.size(), 2u);
  EXPECT_EQ(job->pjl_opening.front(), "@PJL JOB NAME=\"reportSTATE: +pausedPPD: x=y\"");
}

// A scratch file for the collated copies on a filesystem of 64 KiB: the pages it could not take
// are copied by the printer instead, so every page still prints three times, in a whole job.
TEST(CupsFilterSafety, AFullScratchDiskHasThePrinterMakeTheCopies) {
  char folder_template[] = "/tmp/ppm2pcl-scratch-XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const std::string folder = folder_template;
  const RunResult mounted =
      testing::run_executable({"mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder});
  ASSERT_EQ(mounted.status, 0) << "mounting a tmpfs needs root: " << mounted.err;
  // Unmounted however the test ends, a failed assertion included.
  const struct Unmount {
    std::string folder;
    ~Unmount() {
      testing::run_executable({"umount", folder});
      std::filesystem::remove(folder);
    }
  } unmount{folder};

  const std::string small = testing::raw_ppm(4, 2, 255, testing::pattern_samples(4, 2));
  const std::string noise = noise_ppm(300, 300, 7);  // 270 KB, raw in any job
  struct Case {
    const char* name;
    std::string stream;
    const char* sides;
    std::vector<int> document_pages;  // the page of the document each printed page is
    std::vector<int> copies;          // and how many of it the printer makes
    std::string page_lines;
    const char* copied_from;
    bool pclxl = false;  // printed on the PCL XL PPD, whose pages name their own copies
  };
  const std::vector<Case> cases = {
      {"one page", noise, "one-sided", {1}, {3}, "PAGE: 1 3\n", "page 1 on"},
      {"lost on page 2",
       small + noise + small,
       "one-sided",
       {1, 2, 3, 1, 1},
       {1, 3, 3, 1, 1},
       "PAGE: 1 1\nPAGE: 2 3\nPAGE: 3 3\nPAGE: 4 1\nPAGE: 5 1\n",
       "page 2 on"},
      // Page 2 shares its sheet with page 1, so the printer copies that sheet as a whole.
      {"lost on the back of a sheet",
       small + noise + small,
       "two-sided-long-edge",
       {1, 2, 3},
       {3, 3, 3},
       "PAGE: 1 1\nPAGE: 1 2\nPAGE: 2 3\nPAGE: 3 3\n",
       "page 1 on"},
      {"PCL XL, one page", noise, "one-sided", {1}, {3}, "PAGE: 1 3\n", "page 1 on", true},
      {"PCL XL, lost on page 2",
       small + noise + small,
       "one-sided",
       {1, 2, 3, 1, 1},
       {1, 3, 3, 1, 1},
       "PAGE: 1 1\nPAGE: 2 3\nPAGE: 3 3\nPAGE: 4 1\nPAGE: 5 1\n",
       "page 2 on",
       true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::vector<std::string> variables = {"CONTENT_TYPE=image/x-portable-pixmap",
                                          "TMPDIR=" + folder};
    if (test.pclxl) {
      variables.push_back(std::string("PPD=") + PPM2PCL_CUPS_PCLXL_PPD);
    }
    const RunResult result = run_filter(
        {"12", "u", "scan", "3", std::string("sides=") + test.sides}, variables, test.stream);
    EXPECT_EQ(result.status, 0) << result.err;
    expect_only_own_lines(result.err);
    EXPECT_NE(result.err.find("INFO: ppm2pcl-cups: scan: the scratch file for the collated copies "
                              "ran out of room (No space left on device): the printer makes the "
                              "3 copies of " +
                              std::string(test.copied_from)),
              std::string::npos)
        << result.err;
    EXPECT_EQ(page_lines_of(result.err), test.page_lines);
    std::string problem;
    std::vector<testing::ParsedPage> pages;
    if (test.pclxl) {
      const auto job = testing::read_pclxl_job(result.out, &problem);
      ASSERT_TRUE(job) << problem;
      for (const testing::PclXlPage& page : job->pages) {
        pages.push_back(testing::as_pcl5_page(page));
        pages.back().copies = page.copies;
      }
    } else {
      const auto job = testing::parse_job(result.out, &problem);
      ASSERT_TRUE(job) << problem;
      pages = job->pages;
    }
    ASSERT_EQ(pages.size(), test.document_pages.size());
    const std::vector<std::string> images = test.document_pages.size() == 1
                                                ? std::vector<std::string>{noise}
                                                : std::vector<std::string>{small, noise, small};
    for (std::size_t index = 0; index < pages.size(); ++index) {
      SCOPED_TRACE("page " + std::to_string(index + 1));
      const testing::ParsedPage& page = pages[index];
      const std::string& image = images[static_cast<std::size_t>(test.document_pages[index] - 1)];
      const testing::TemporaryFile file(image);
      EXPECT_TRUE(page.pixels == testing::file_pixels(file.path()));
      EXPECT_EQ(page.copies, test.copies[index]);
    }
  }
}

TEST(CupsFilterSafety, AnOutputThatFailsIsReportedAsSuch) {
  // More than a pipe holds, so that the backend can go away while the job is written.
  const testing::TemporaryFile file(noise_ppm(300, 300, 8));
  struct Case {
    const char* name;
    std::string document;
    const char* type;
  };
  const std::vector<Case> cases = {
      {"image", file.path(), "image/x-portable-pixmap"},
      {"PostScript", data + "/three_pages.ps", "application/postscript"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // A full disk: the cause is named, and no page is counted.
    const RunResult full = testing::run_executable(
        {"sh", "-c", "exec \"$0\" \"$@\" > /dev/full", PPM2PCL_CUPS_FILTER, "13", "u", "doc", "1",
         "Resolution=300dpi", test.document},
        {std::string("PPD=") + PPM2PCL_CUPS_PPD, std::string("CONTENT_TYPE=") + test.type});
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("ERROR: ppm2pcl-cups: standard output: No space left on device\n"),
              std::string::npos)
        << full.err;
    EXPECT_EQ(page_lines_of(full.err), "");
    EXPECT_EQ(full.err.find("Ghostscript rendered no page"), std::string::npos) << full.err;
    expect_only_own_lines(full.err);
    // A backend that goes away after the first bytes.
    const RunResult closed = testing::run_executable(
        {"bash", "-c", "\"$0\" \"$@\" | head -c 100 > /dev/null; exit ${PIPESTATUS[0]}",
         PPM2PCL_CUPS_FILTER, "14", "u", "doc", "1", "Resolution=300dpi", test.document},
        {std::string("PPD=") + PPM2PCL_CUPS_PPD, std::string("CONTENT_TYPE=") + test.type});
    EXPECT_EQ(closed.status, 1) << closed.err;
    EXPECT_NE(closed.err.find("ERROR: ppm2pcl-cups: standard output: Broken pipe\n"),
              std::string::npos)
        << closed.err;
  }
}

// Whether any process is a child of this one: a Ghostscript left behind by the filter, running
// or a zombie, comes to this process, which takes in orphans.
bool has_children() {
  siginfo_t info{};
  return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

// SIGTERM, as CUPS cancels a job, at three moments of a 30-page job at 600 dpi, in PostScript
// (one Ghostscript run) and in PDF (two runs that share its pages): the filter ends (how soon is
// bench's to measure), takes every Ghostscript with it, and leaves a job that ends as a job.
TEST(CupsFilterSafety, ACancelledJobEndsPromptlyAndWhole) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const testing::TemporaryFile pdf("", ".pdf");
  ASSERT_TRUE(testing::write_pdf(data + "/thirty_pages.ps", pdf.path()));
  struct Cancel {
    std::string document;
    const char* type;
    int runs;  // of Ghostscript, while the job renders
    int delay_ms;
  };
  std::vector<Cancel> cancels;
  for (const int delay_ms : {500, 1000, 1500}) {
    cancels.push_back({data + "/thirty_pages.ps", "application/postscript", 1, delay_ms});
    cancels.push_back({pdf.path(), "application/pdf", 2, delay_ms});
  }
  for (const auto& [document, type, runs, delay_ms] : cancels) {
    SCOPED_TRACE(std::string(type) + " " + std::to_string(delay_ms) + " ms");
    const std::string out_path = "/tmp/ppm2pcl-cancel-" + std::to_string(getpid()) + ".pcl";
    const std::string err_path = out_path + ".log";
    std::fflush(nullptr);
    const pid_t filter = fork();
    ASSERT_GE(filter, 0);
    if (filter == 0) {
      const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      setenv("PPD", PPM2PCL_CUPS_PPD, 1);
      setenv("CONTENT_TYPE", type, 1);
      // A PDF is rendered by two runs on any machine.
      setenv("PPM2PCL_GHOSTSCRIPT_RUNS", "2", 1);
      execl(PPM2PCL_CUPS_FILTER, PPM2PCL_CUPS_FILTER, "15", "u", "thirty pages", "1",
            "Resolution=600dpi", document.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // At least the delay, and then until every run has started, within a generous ceiling.
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    const auto started = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int running = 0;
    while ((running = testing::children_named(filter, "gs")) != runs &&
           std::chrono::steady_clock::now() < started) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(running, runs) << "the job's Ghostscript runs did not all start";
    ASSERT_EQ(kill(filter, SIGTERM), 0);
    const auto ceiling = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(filter, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < ceiling) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ended == 0) {
      kill(filter, SIGKILL);
      waitpid(filter, &status, 0);
    }
    ASSERT_EQ(ended, filter) << "the filter did not end within a minute of SIGTERM";
    const std::string out = testing::read_file(out_path);
    const std::string err = testing::read_file(err_path);
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    ASSERT_TRUE(WIFEXITED(status)) << err;
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_NE(err.find("INFO: ppm2pcl-cups: thirty pages: the job was cancelled after"),
              std::string::npos)
        << err;
    expect_only_own_lines(err);
    EXPECT_FALSE(has_children()) << "Ghostscript outlived the filter";
    // Nothing went out, or a job that ends with the PJL job's universal exit, and whose pages
    // all end their raster graphics.
    if (!out.empty()) {
      std::string problem;
      const auto job = testing::parse_job(out, &problem, false);
      ASSERT_TRUE(job) << problem;
      EXPECT_FALSE(job->pjl_closing.empty());
      for (const testing::ParsedPage& page : job->pages) {
        EXPECT_TRUE(page.ends_raster_graphics);
      }
    }
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// Without CONTENT_TYPE the type is read from the document where it stays for the conversion;
// a FIFO cannot be looked into that way, and is refused with the reason.
TEST(CupsFilterSafety, ADocumentWithoutATypeIsTypedWithoutLosingBytes) {
  const std::string image = testing::raw_ppm(7, 5, 255, testing::pattern_samples(7, 5));
  const RunResult from_file = run_filter({"16", "u", "photo", "1", ""}, {}, image);
  ASSERT_EQ(from_file.status, 0) << from_file.err;
  std::string problem;
  const auto job = testing::parse_job(from_file.out, &problem);
  ASSERT_TRUE(job) << problem;
  ASSERT_EQ(job->pages.size(), 1u);
  EXPECT_TRUE(job->pages[0].pixels ==
              testing::scaled_rows(7, 5, 255, testing::pattern_samples(7, 5)));

  const std::string fifo = "/tmp/ppm2pcl-fifo-" + std::to_string(getpid());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    const int descriptor = open(fifo.c_str(), O_WRONLY);
    if (descriptor >= 0) {
      // The filter may go away before it reads: the write then fails, which is fine here.
      signal(SIGPIPE, SIG_IGN);
      [[maybe_unused]] const ssize_t written = write(descriptor, image.data(), image.size());
      close(descriptor);
    }
  });
  const RunResult from_fifo = run_filter({"17", "u", "photo", "1", "", fifo});
  writer.join();
  std::filesystem::remove(fifo);
  EXPECT_EQ(from_fifo.status, 1);
  EXPECT_EQ(from_fifo.out, "");
  EXPECT_NE(from_fifo.err.find("ERROR: ppm2pcl-cups: photo: the document's type cannot be told "
                               "from a pipe without taking its bytes: name it in CONTENT_TYPE"),
            std::string::npos)
      << from_fifo.err;
}

}  // namespace
}  // namespace ppm2pcl
