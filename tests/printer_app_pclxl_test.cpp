// Printers of the pclxl and pclxl-mono drivers, lasers that speak PCL XL (PCL 6): every format
// that a client sends prints as it does through pcl5c and pcl5e, page for page the same pixels
// on the same sheet, only in PCL XL.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/job_parser.h"
#include "support/pclxl_reader.h"
#include "support/printer_app_server.h"
#include "support/runs.h"

namespace ppm2pcl {
namespace {

using testing::JobAttribute;

constexpr auto job_timeout = std::chrono::seconds(300);
const std::string data = PPM2PCL_TEST_DATA_DIR;

class PclXlPrinters : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ =
        testing::start_with_pdf(PPM2PCL_PRINTER_APP, data + "/three_pages.ps", &pdf_, &problem_);
  }
  static void TearDownTestSuite() { server_.reset(); }

  // A printer of `driver` on a socket of its own.
  struct Printer {
    std::string name;
    std::unique_ptr<testing::SocketPrinter> socket;
    std::size_t jobs = 0;
  };

  void add(Printer& printer, const std::string& driver) {
    printer.name = driver + std::to_string(++printers_);
    printer.socket = std::make_unique<testing::SocketPrinter>();
    std::string problem;
    ASSERT_TRUE(server_->create_printer(printer.name, printer.socket->uri(), &problem,
                                        {testing::Access::Via::local_socket, "", ""}, driver))
        << problem;
  }

  // Prints `file` on `printer`; the job's bytes, where it printed.
  std::string print(Printer& printer, const std::string& file, const std::string& format,
                    const std::vector<JobAttribute>& attributes) {
    std::string problem;
    const int job = server_->print_job(printer.name, file, format, attributes, &problem);
    EXPECT_NE(job, 0) << problem;
    const testing::PrintedJob printed = server_->wait_for_job(printer.name, job, job_timeout);
    EXPECT_EQ(printed.state, testing::job_finished) << printed.message;
    const std::vector<std::string> jobs =
        printer.socket->jobs(++printer.jobs, std::chrono::seconds(30));
    return printed.state == testing::job_finished && jobs.size() >= printer.jobs
               ? jobs[printer.jobs - 1]
               : std::string();
  }

  // Prints `file` on a PCL 5 printer and on a PCL XL one: the two jobs hold the same pages.
  void print_alike(Printer& pcl5, Printer& pclxl, const std::string& file,
                   const std::string& format, const std::vector<JobAttribute>& attributes) {
    std::string problem;
    const auto expected = testing::parse_job(print(pcl5, file, format, attributes), &problem);
    ASSERT_TRUE(expected) << problem;
    const std::string bytes = print(pclxl, file, format, attributes);
    const auto job = testing::read_pclxl_job(bytes, &problem);
    ASSERT_TRUE(job) << problem;
    ASSERT_EQ(job->pages.size(), expected->pages.size());
    for (std::size_t index = 0; index < job->pages.size(); ++index) {
      SCOPED_TRACE("page " + std::to_string(index + 1));
      EXPECT_EQ(testing::page_handling_difference(*job, *expected, index), "");
      EXPECT_EQ(testing::page_difference(
                    testing::as_pcl5_page(job->pages[index], &expected->pages[index]),
                    expected->pages[index]),
                "");
    }
  }

  // The printer's attributes, once its status has come in (its supplies name a toner).
  std::vector<std::string> attributes_of(const Printer& printer) {
    std::vector<std::string> attributes;
    for (int attempt = 0; attempt < 100; ++attempt) {
      attributes = server_->printer_attributes(printer.name);
      if (std::any_of(attributes.begin(), attributes.end(), [](const std::string& attribute) {
            return attribute.starts_with("printer-supply-description=");
          })) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return attributes;
  }

  static std::unique_ptr<testing::PrinterAppServer> server_;
  static std::string problem_;
  static std::string pdf_;
  static int printers_;
};

std::unique_ptr<testing::PrinterAppServer> PclXlPrinters::server_;
std::string PclXlPrinters::problem_;
std::string PclXlPrinters::pdf_;
int PclXlPrinters::printers_ = 0;

TEST_F(PclXlPrinters, AreTheLasersThatTheirDriversName) {
  ASSERT_TRUE(server_ && problem_.empty()) << problem_;
  for (const auto& [driver, expected] :
       std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"pclxl",
            {"printer-make-and-model=Generic PCL 6 (PCL XL) Color Laser", "color-supported=true"}},
           {"pclxl-mono",
            {"printer-make-and-model=Generic PCL 6 (PCL XL) Laser", "color-supported=false",
             "print-color-mode-supported=monochrome", "printer-supply-description=Black Toner"}}}) {
    SCOPED_TRACE(driver);
    Printer printer;
    add(printer, driver);
    const std::vector<std::string> attributes = attributes_of(printer);
    for (const std::string& attribute : expected) {
      EXPECT_NE(std::find(attributes.begin(), attributes.end(), attribute), attributes.end())
          << attribute;
    }
  }
}

// A PDF two-sided with two collated copies, client raster (PWG and Apple's, in colour for a
// colour printer and in grey for a monochrome one), a JPEG and a PNG through PAPPL's filters,
// and a portable map: each as the PCL 5 driver prints it.
TEST_F(PclXlPrinters, EveryFormatPrintsAsThroughThePcl5Drivers) {
  ASSERT_TRUE(server_ && problem_.empty()) << problem_;
  for (const auto& [pcl5_driver, pclxl_driver] : std::vector<std::pair<std::string, std::string>>{
           {"pcl5c", "pclxl"}, {"pcl5e", "pclxl-mono"}}) {
    SCOPED_TRACE(pclxl_driver);
    const bool grey = pclxl_driver == "pclxl-mono";
    std::vector<std::pair<std::string, std::string>> documents = {{pdf_, "application/pdf"}};
    for (const auto& [device, format] :
         std::vector<std::pair<std::string, std::string>>{{"pwgraster", "image/pwg-raster"},
                                                          {"urf", "image/urf"},
                                                          {"jpeg", "image/jpeg"},
                                                          {"png16m", "image/png"},
                                                          {"ppmraw", "image/x-portable-anymap"}}) {
      const std::string file = server_->folder() + "/" + pclxl_driver + "." + device;
      const testing::RunResult made = testing::run_executable(
          {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=" + device,
           grey ? "-dcupsColorSpace=18" : "-dcupsColorSpace=19", "-dcupsBitsPerColor=8", "-r150",
           "-sPAPERSIZE=letter", "-dFIXEDMEDIA", "-dFitPage", "-sOutputFile=" + file,
           "-dLastPage=1", pdf_});
      ASSERT_EQ(made.status, 0) << made.err;
      documents.emplace_back(file, format);
    }
    Printer pcl5;
    Printer pclxl;
    add(pcl5, pcl5_driver);
    add(pclxl, pclxl_driver);
    for (const auto& [file, format] : documents) {
      SCOPED_TRACE(format);
      std::vector<JobAttribute> attributes = {{"print-quality", "3"}};
      if (format == "application/pdf") {
        attributes = {{"print-quality", "3"},
                      {"sides", "two-sided-long-edge"},
                      {"copies", "2"},
                      {"output-bin", "face-up"}};
      }
      print_alike(pcl5, pclxl, file, format, attributes);
    }
  }
}

// Page overrides through pclxl and pclxl-mono: the runs of pages printed alike, each a PCL XL
// stream of its own in the one PJL job, which never enters PCL 5; page for page, tray for tray and
// side for side as the PCL 5 drivers print them. The last run, from page 4 on, lies past the
// document's end and prints no sheet.
TEST_F(PclXlPrinters, PageOverridesPrintAsThroughThePcl5Drivers) {
  ASSERT_TRUE(server_ && problem_.empty()) << problem_;
  const std::vector<JobAttribute> attributes = {
      {"print-quality", "3"},
      {"sides", "two-sided-long-edge"},
      {"overrides", "2-3 media-size-name=iso_a4_210x297mm media-source=tray-2|1 sides=one-sided"}};
  for (const auto& [pcl5_driver, pclxl_driver] : std::vector<std::pair<std::string, std::string>>{
           {"pcl5c", "pclxl"}, {"pcl5e", "pclxl-mono"}}) {
    SCOPED_TRACE(pclxl_driver);
    Printer pcl5;
    Printer pclxl;
    add(pcl5, pcl5_driver);
    add(pclxl, pclxl_driver);
    std::string problem;
    const auto expected =
        testing::parse_job(print(pcl5, pdf_, "application/pdf", attributes), &problem);
    ASSERT_TRUE(expected) << problem;
    const std::string bytes = print(pclxl, pdf_, "application/pdf", attributes);
    EXPECT_EQ(bytes.find("ENTER LANGUAGE=PCL\n"), std::string::npos);
    const auto job = testing::read_pclxl_job(bytes, &problem);
    ASSERT_TRUE(job) << problem;
    ASSERT_EQ(job->pages.size(), 3u);
    ASSERT_EQ(expected->pages.size(), 3u);
    // Page 1 on letter from the job's tray, one-sided; 2 and 3 back to back on A4 from tray 2.
    const std::vector<int> media_sizes{0, 2, 2};
    const std::vector<int> trays{3, 4, 4};
    for (std::size_t index = 0; index < job->pages.size(); ++index) {
      SCOPED_TRACE("page " + std::to_string(index + 1));
      EXPECT_EQ(job->pages[index].media_size, media_sizes[index]);
      EXPECT_EQ(job->pages[index].media_source, trays[index]);
      EXPECT_EQ(testing::page_handling_difference(*job, *expected, index), "");
      EXPECT_EQ(testing::page_difference(
                    testing::as_pcl5_page(job->pages[index], &expected->pages[index]),
                    expected->pages[index]),
                "");
    }
  }
}

}  // namespace
}  // namespace ppm2pcl
