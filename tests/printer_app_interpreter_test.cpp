// The printer application's jobs as a real PCL interpreter prints them
// (support/pcl_interpreter.h): through each of the four drivers, a PDF printed two-sided with
// page overrides of paper, tray and sides renders with no error, each page as the job holds it
// (the printer application's own tests hold the job's pages to Ghostscript's render of the
// document), on its sheet, at its place.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/job_parser.h"
#include "support/pcl_interpreter.h"
#include "support/pclxl_reader.h"
#include "support/printer_app_server.h"

namespace ppm2pcl::testing {
namespace {

const std::string interpreter = PPM2PCL_PCL_INTERPRETER;

TEST(PclInterpreter, PrintsThePrinterApplicationsJobsOfEachDriver) {
  std::string pdf;
  std::string problem;
  const std::unique_ptr<PrinterAppServer> server =
      start_with_pdf(PPM2PCL_PRINTER_APP, PPM2PCL_TEST_DATA_DIR "/three_pages.ps", &pdf, &problem);
  ASSERT_TRUE(server) << problem;
  for (const std::string driver : {"pcl5c", "pcl5e", "pclxl", "pclxl-mono"}) {
    SCOPED_TRACE(driver);
    SocketPrinter socket;
    ASSERT_TRUE(server->create_printer(driver, socket.uri(), &problem,
                                       {Access::Via::local_socket, "", ""}, driver))
        << problem;
    const int id = server->print_job(
        driver, pdf, "application/pdf",
        {{"print-quality", "3"},
         {"sides", "two-sided-long-edge"},
         {"output-bin", "face-up"},
         {"overrides",
          "2-3 media-size-name=iso_a4_210x297mm media-source=tray-2|1 sides=one-sided"}},
        &problem);
    ASSERT_NE(id, 0) << problem;
    const PrintedJob printed = server->wait_for_job(driver, id, std::chrono::seconds(300));
    ASSERT_EQ(printed.state, job_finished) << printed.message;
    const std::vector<std::string> jobs = socket.jobs(1, std::chrono::seconds(30));
    ASSERT_EQ(jobs.size(), 1u);
    std::vector<PlacedImage> expected;
    if (driver.starts_with("pclxl")) {
      const std::optional<PclXlJob> job = read_pclxl_job(jobs[0], &problem);
      ASSERT_TRUE(job) << problem;
      ASSERT_EQ(job->pages.size(), 3u);
      expected = printed_pages(*job);
    } else {
      const std::optional<ParsedJob> job = parse_job(jobs[0], &problem);
      ASSERT_TRUE(job) << problem;
      ASSERT_EQ(job->pages.size(), 3u);
      expected = printed_pages(*job, std::nullopt);
    }
    EXPECT_EQ(interpretation_difference(interpreter, jobs[0], 300, expected), "");
  }
}

}  // namespace
}  // namespace ppm2pcl::testing
