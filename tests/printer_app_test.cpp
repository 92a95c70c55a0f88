// The printer application as clients use it: a server of the test's own on 127.0.0.1, a printer
// of the pcl5c driver made with IPP Create-Printer that prints to a socket printer of the test,
// and jobs sent with IPP Print-Job. Every printed job is read back with the job parser, page by
// page, against Ghostscript's render of the same document on the same paper.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "render/page_sharing.h"
#include "support/browser.h"
#include "support/child_processes.h"
#include "support/full_pages.h"
#include "support/ghostscript_pages.h"
#include "support/images.h"
#include "support/job_parser.h"
#include "support/printer_app_server.h"
#include "support/runs.h"
#include "support/test_page_check.h"

namespace ppm2pcl {
namespace {

using testing::JobAttribute;
using testing::PrintedJob;

constexpr auto job_timeout = std::chrono::seconds(300);
const std::string data = PPM2PCL_TEST_DATA_DIR;

class PrinterApp : public ::testing::Test {
 protected:
  // The server prints raw PCL too, as its administrator may allow.
  static void SetUpTestSuite() {
    // A PDF of several pages is rendered by two Ghostscript runs on any machine.
    setenv("PPM2PCL_GHOSTSCRIPT_RUNS", "2", 1);
    testing::ServerSetup setup;
    setup.options = {"raw-pcl=yes"};
    server_ = testing::start_with_pdf(PPM2PCL_PRINTER_APP, data + "/three_pages.ps", &pdf_,
                                      &problem_, setup);
  }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(server_ && problem_.empty()) << problem_;
    name_ = std::string("p") + std::to_string(++printers_);
    printer_ = std::make_unique<testing::SocketPrinter>();
    std::string problem;
    ASSERT_TRUE(server_->create_printer(name_, printer_->uri(), &problem)) << problem;
  }

  void TearDown() override {
    EXPECT_TRUE(server_->running()) << "the server went down\n" << tail_of_log();
  }

  static std::string tail_of_log() {
    const std::string log = server_->log();
    return log.substr(log.size() > 20000 ? log.size() - 20000 : 0);
  }

  // Prints `file` and returns the job's end and its bytes at the printer.
  std::pair<PrintedJob, std::string> print(const std::string& file, const std::string& format,
                                           const std::vector<JobAttribute>& attributes = {}) {
    std::string problem;
    const int job = server_->print_job(name_, file, format, attributes, &problem);
    EXPECT_NE(job, 0) << problem;
    if (job == 0) {
      return {};
    }
    const PrintedJob printed = server_->wait_for_job(name_, job, job_timeout);
    std::string bytes;
    if (printed.state == testing::job_finished) {
      const std::vector<std::string> jobs =
          printer_->jobs(++jobs_printed_, std::chrono::seconds(30));
      if (jobs.size() >= jobs_printed_) {
        bytes = jobs[jobs_printed_ - 1];
      }
    }
    return {printed, bytes};
  }

  // Prints `file` and checks that it completed and that its pages are `expected`, in order,
  // each corner on corner on `paper_code`.
  std::optional<testing::ParsedJob> print_pages(const std::string& file, const std::string& format,
                                                const std::vector<JobAttribute>& attributes,
                                                const std::vector<testing::PagePixels>& expected,
                                                int paper_code) {
    const auto [printed, bytes] = print(file, format, attributes);
    EXPECT_EQ(printed.state, testing::job_finished) << printed.message << "\n" << tail_of_log();
    std::string problem;
    auto job = testing::parse_job(bytes, &problem);
    EXPECT_TRUE(job) << problem;
    if (!job) {
      return job;
    }
    EXPECT_EQ(job->pages.size(), expected.size());
    // The job's accounting counts the sides that went out.
    EXPECT_EQ(printed.impressions, static_cast<int>(expected.size()));
    for (std::size_t index = 0; index < std::min(job->pages.size(), expected.size()); ++index) {
      SCOPED_TRACE("page " + std::to_string(index + 1));
      const testing::ParsedPage& page = job->pages[index];
      EXPECT_EQ(page.placement.paper_code, paper_code);
      EXPECT_NEAR(page.placement.left, 0, 1e-6);
      EXPECT_NEAR(page.placement.top, 0, 1e-6);
      EXPECT_TRUE(page.pixels == expected[index]);
    }
    return job;
  }

  std::string name_;
  std::unique_ptr<testing::SocketPrinter> printer_;
  std::size_t jobs_printed_ = 0;

  static std::unique_ptr<testing::PrinterAppServer> server_;
  static std::string problem_;
  static std::string pdf_;
  static int printers_;
};

std::unique_ptr<testing::PrinterAppServer> PrinterApp::server_;
std::string PrinterApp::problem_;
std::string PrinterApp::pdf_;
int PrinterApp::printers_ = 0;

bool has(const std::vector<std::string>& attributes, const std::string& name,
         const std::vector<std::string>& values) {
  for (const std::string& attribute : attributes) {
    if (attribute.rfind(name + "=", 0) == 0) {
      const std::string list = "," + attribute.substr(name.size() + 1) + ",";
      return std::all_of(values.begin(), values.end(), [&](const std::string& value) {
        return list.find("," + value + ",") != std::string::npos;
      });
    }
  }
  return false;
}

TEST_F(PrinterApp, AdvertisesWhatThePrinterTakes) {
  const std::vector<std::string> attributes = server_->printer_attributes(name_);
  const std::string all = [&] {
    std::string text;
    for (const std::string& attribute : attributes) {
      text += attribute + "\n";
    }
    return text;
  }();
  EXPECT_TRUE(
      has(attributes, "document-format-supported",
          {"application/pdf", "application/postscript", "image/jpeg", "image/png",
           "image/pwg-raster", "image/urf", "application/vnd.hp-pcl", "image/x-portable-anymap"}))
      << all;
  EXPECT_TRUE(
      has(attributes, "media-supported",
          {"na_letter_8.5x11in", "na_legal_8.5x14in", "na_executive_7.25x10.5in",
           "na_ledger_11x17in", "iso_a4_210x297mm", "iso_a3_297x420mm", "na_monarch_3.875x7.5in",
           "na_number-10_4.125x9.5in", "iso_dl_110x220mm", "iso_c5_162x229mm", "iso_b5_176x250mm"}))
      << all;
  EXPECT_TRUE(
      has(attributes, "media-source-supported", {"auto", "tray-1", "tray-2", "tray-3", "manual"}))
      << all;
  EXPECT_TRUE(has(attributes, "sides-supported",
                  {"one-sided", "two-sided-long-edge", "two-sided-short-edge"}))
      << all;
  EXPECT_TRUE(has(attributes, "print-color-mode-supported", {"auto", "color", "monochrome"}))
      << all;
  EXPECT_TRUE(has(attributes, "printer-resolution-supported", {"300dpi", "600dpi"})) << all;
  EXPECT_TRUE(has(attributes, "pwg-raster-document-type-supported", {"sgray_8", "srgb_8"})) << all;
  EXPECT_TRUE(has(attributes, "urf-supported", {"RS300-600"})) << all;
  EXPECT_TRUE(has(attributes, "printer-make-and-model", {"Generic PCL 5 Color Laser"})) << all;
  // PAPPL makes the device ID of a printer added without one from what it takes.
  EXPECT_NE(all.find("printer-device-id=MFG:Generic;MDL:PCL 5 Color Laser;CMD:"), std::string::npos)
      << all;
  EXPECT_NE(all.find("application/vnd.hp-pcl"), std::string::npos) << all;
}

// Each of the printer's icons is a PNG of the size it is listed for, served where printer-icons
// says.
TEST_F(PrinterApp, ItsIconsArePngsOfTheirSizes) {
  std::vector<std::string> icons;
  for (const std::string& attribute : server_->printer_attributes(name_)) {
    if (attribute.rfind("printer-icons=", 0) == 0) {
      std::string list = attribute.substr(14) + ",";
      for (std::size_t comma; (comma = list.find(',')) != std::string::npos;) {
        icons.push_back(list.substr(0, comma));
        list.erase(0, comma + 1);
      }
    }
  }
  ASSERT_EQ(icons.size(), 3u);
  const unsigned sizes[] = {48, 128, 512};
  for (std::size_t index = 0; index < icons.size(); ++index) {
    SCOPED_TRACE(icons[index]);
    const std::size_t path = icons[index].find('/', icons[index].find("//") + 2);
    ASSERT_NE(path, std::string::npos);
    const testing::WebReply icon = server_->web_request(icons[index].substr(path), "", {});
    ASSERT_EQ(icon.status, 200);
    ASSERT_GT(icon.body.size(), 24u);
    EXPECT_EQ(icon.body.substr(0, 8), "\x89PNG\r\n\x1a\n");
    const auto big_endian = [&](std::size_t at) {
      unsigned value = 0;
      for (std::size_t byte = 0; byte < 4; ++byte) {
        value = (value << 8) | static_cast<unsigned char>(icon.body[at + byte]);
      }
      return value;
    };
    EXPECT_EQ(big_endian(16), sizes[index]);
    EXPECT_EQ(big_endian(20), sizes[index]);
  }
  EXPECT_EQ(server_->log().find("Driver does not provide printer icons"), std::string::npos);
}

// What an IPP Everywhere client may count on: a libcups client asks for "all" and
// "media-col-database", and every printer attribute that IPP Everywhere requires of a printer's
// description and status is there, with a value of its syntax. The three lists that name the
// printer's URIs, their security and their authentication run in step. (overrides-supported is
// left out: PAPPL 1.3.1 honours no overrides of pages.)
TEST_F(PrinterApp, AnswersEveryAttributeThatIppEverywhereRequires) {
  ipp_t* request = server_->new_request(IPP_OP_GET_PRINTER_ATTRIBUTES, name_);
  const char* asked[] = {"all", "media-col-database"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                asked);
  ipp_t* response = nullptr;
  ASSERT_EQ(server_->send(request, name_, {}, nullptr, &response), IPP_STATUS_OK);
  const std::unique_ptr<ipp_t, void (*)(ipp_t*)> answer(response, ippDelete);
  constexpr ipp_tag_t keyword = IPP_TAG_KEYWORD, name = IPP_TAG_NAME, text = IPP_TAG_TEXT;
  const struct {
    const char* attribute;
    std::vector<ipp_tag_t> syntax;
  } required[] = {
      {"charset-configured", {IPP_TAG_CHARSET}},
      {"charset-supported", {IPP_TAG_CHARSET}},
      {"color-supported", {IPP_TAG_BOOLEAN}},
      {"compression-supported", {keyword}},
      {"copies-default", {IPP_TAG_INTEGER}},
      {"copies-supported", {IPP_TAG_RANGE}},
      {"document-format-default", {IPP_TAG_MIMETYPE}},
      {"document-format-supported", {IPP_TAG_MIMETYPE}},
      {"generated-natural-language-supported", {IPP_TAG_LANGUAGE}},
      {"identify-actions-default", {keyword}},
      {"identify-actions-supported", {keyword}},
      {"ipp-features-supported", {keyword}},
      {"ipp-versions-supported", {keyword}},
      {"job-creation-attributes-supported", {keyword}},
      {"job-ids-supported", {IPP_TAG_BOOLEAN}},
      {"media-bottom-margin-supported", {IPP_TAG_INTEGER}},
      {"media-col-database", {IPP_TAG_BEGIN_COLLECTION}},
      {"media-col-default", {IPP_TAG_BEGIN_COLLECTION}},
      {"media-col-ready", {IPP_TAG_BEGIN_COLLECTION}},
      {"media-col-supported", {keyword}},
      {"media-default", {keyword, name}},
      {"media-left-margin-supported", {IPP_TAG_INTEGER}},
      {"media-ready", {keyword, name}},
      {"media-right-margin-supported", {IPP_TAG_INTEGER}},
      {"media-size-supported", {IPP_TAG_BEGIN_COLLECTION}},
      {"media-source-supported", {keyword, name}},
      {"media-supported", {keyword, name}},
      {"media-top-margin-supported", {IPP_TAG_INTEGER}},
      {"media-type-supported", {keyword, name}},
      {"multiple-operation-time-out", {IPP_TAG_INTEGER}},
      {"multiple-operation-time-out-action", {keyword}},
      {"natural-language-configured", {IPP_TAG_LANGUAGE}},
      {"operations-supported", {IPP_TAG_ENUM}},
      {"orientation-requested-default", {IPP_TAG_ENUM}},
      {"orientation-requested-supported", {IPP_TAG_ENUM}},
      {"output-bin-default", {keyword}},
      {"output-bin-supported", {keyword}},
      {"page-ranges-supported", {IPP_TAG_BOOLEAN}},
      {"pdl-override-supported", {keyword}},
      {"preferred-attributes-supported", {IPP_TAG_BOOLEAN}},
      {"print-color-mode-default", {keyword}},
      {"print-color-mode-supported", {keyword}},
      {"print-content-optimize-default", {keyword}},
      {"print-content-optimize-supported", {keyword}},
      {"print-quality-default", {IPP_TAG_ENUM}},
      {"print-quality-supported", {IPP_TAG_ENUM}},
      {"print-rendering-intent-default", {keyword}},
      {"print-rendering-intent-supported", {keyword}},
      {"printer-config-change-date-time", {IPP_TAG_DATE}},
      {"printer-config-change-time", {IPP_TAG_INTEGER}},
      {"printer-current-time", {IPP_TAG_DATE}},
      {"printer-firmware-name", {name}},
      {"printer-firmware-string-version", {text}},
      {"printer-firmware-version", {IPP_TAG_STRING}},
      {"printer-geo-location", {IPP_TAG_URI, IPP_TAG_UNKNOWN}},
      {"printer-get-attributes-supported", {keyword}},
      {"printer-icons", {IPP_TAG_URI}},
      {"printer-info", {text}},
      {"printer-is-accepting-jobs", {IPP_TAG_BOOLEAN}},
      {"printer-location", {text}},
      {"printer-make-and-model", {text}},
      {"printer-more-info", {IPP_TAG_URI}},
      {"printer-name", {name}},
      {"printer-organization", {text}},
      {"printer-organizational-unit", {text}},
      {"printer-resolution-default", {IPP_TAG_RESOLUTION}},
      {"printer-resolution-supported", {IPP_TAG_RESOLUTION}},
      {"printer-state", {IPP_TAG_ENUM}},
      {"printer-state-change-date-time", {IPP_TAG_DATE}},
      {"printer-state-change-time", {IPP_TAG_INTEGER}},
      {"printer-state-message", {text}},
      {"printer-state-reasons", {keyword}},
      {"printer-supply", {IPP_TAG_STRING}},
      {"printer-supply-description", {text}},
      {"printer-supply-info-uri", {IPP_TAG_URI}},
      {"printer-up-time", {IPP_TAG_INTEGER}},
      {"printer-uri-supported", {IPP_TAG_URI}},
      {"printer-uuid", {IPP_TAG_URI}},
      {"pwg-raster-document-resolution-supported", {IPP_TAG_RESOLUTION}},
      {"pwg-raster-document-sheet-back", {keyword}},
      {"pwg-raster-document-type-supported", {keyword}},
      {"queued-job-count", {IPP_TAG_INTEGER}},
      {"sides-default", {keyword}},
      {"sides-supported", {keyword}},
      {"uri-authentication-supported", {keyword}},
      {"uri-security-supported", {keyword}},
      {"which-jobs-supported", {keyword}},
  };
  for (const auto& [attribute, syntax] : required) {
    SCOPED_TRACE(attribute);
    ipp_attribute_t* found = ippFindAttribute(response, attribute, IPP_TAG_ZERO);
    ASSERT_NE(found, nullptr) << "missing";
    EXPECT_GT(ippGetCount(found), 0);
    EXPECT_NE(std::find(syntax.begin(), syntax.end(), ippGetValueTag(found)), syntax.end())
        << ippTagString(ippGetValueTag(found));
  }
  const auto count = [&](const char* attribute) {
    return ippGetCount(ippFindAttribute(response, attribute, IPP_TAG_ZERO));
  };
  EXPECT_EQ(count("printer-uri-supported"), count("uri-security-supported"));
  EXPECT_EQ(count("printer-uri-supported"), count("uri-authentication-supported"));
  EXPECT_GT(count("media-col-database"), 0);
}

// Identify-Printer shows the client's message on the printer's panel with a PJL job of its own,
// reduced to what cannot be a PJL command, and the next job clears it first.
TEST_F(PrinterApp, IdentifyShowsAMessageOnThePanel) {
  EXPECT_TRUE(has(server_->printer_attributes(name_), "identify-actions-supported", {"display"}));
  const std::string exit_language = "\x1b%-12345X";
  // Each message, and what the panel shows of it: printable ASCII without '"', its first 16.
  const std::vector<std::pair<std::string, std::string>> messages = {
      {"Toner here", "Toner here"},
      {"a\"b\n@PJL RESET\x1b%-12345X@PJL INFO", "ab@PJL RESET%-12"},
  };
  for (const auto& [message, expected] : messages) {
    SCOPED_TRACE(message);
    ipp_t* request = server_->new_request(IPP_OP_IDENTIFY_PRINTER, name_);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "identify-actions", nullptr,
                 "display");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_TEXT, "message", nullptr, message.c_str());
    std::string answer;
    ASSERT_EQ(server_->send(request, name_, {}, &answer), IPP_STATUS_OK) << answer;
    const std::vector<std::string> connections =
        printer_->jobs(++jobs_printed_, std::chrono::seconds(30));
    ASSERT_EQ(connections.size(), jobs_printed_);
    const std::string& job = connections.back();
    // A job of its own: the exit language around PJL lines, one of which shows the message.
    ASSERT_TRUE(job.starts_with(exit_language + "@PJL\n")) << testing::hex(job);
    ASSERT_TRUE(job.ends_with("\n" + exit_language)) << testing::hex(job);
    const std::string lines =
        job.substr(exit_language.size(), job.size() - 2 * exit_language.size());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
    const std::string display = "@PJL\n@PJL RDYMSG DISPLAY = \"";
    ASSERT_TRUE(lines.starts_with(display) && lines.ends_with("\"\n")) << lines;
    const std::string shown = lines.substr(display.size(), lines.size() - display.size() - 2);
    EXPECT_LE(shown.size(), 16u);
    EXPECT_EQ(shown.find('"'), std::string::npos);
    EXPECT_TRUE(
        std::all_of(shown.begin(), shown.end(), [](char c) { return c >= ' ' && c <= '~'; }));
    EXPECT_EQ(shown, expected);
  }
  const std::string pcl = server_->folder() + "/after-identify.pcl";
  ASSERT_TRUE(testing::write_file(pcl,
                                  "\x1b"
                                  "E\x1b"
                                  "E"));
  const auto [printed, bytes] = print(pcl, "application/vnd.hp-pcl");
  EXPECT_EQ(printed.state, testing::job_finished) << printed.message;
  EXPECT_EQ(bytes, exit_language + "@PJL\n@PJL RDYMSG DISPLAY = \"\"\n" + exit_language +
                       "\x1b"
                       "E\x1b"
                       "E");
}

// The test page's source, printed by IPP as any PostScript document: on letter at 300 dpi and on
// A4 at 600, its bars, its ramp and its frame are where it draws them, and nothing is printed
// outside the printable area.
TEST_F(PrinterApp, TheTestPagePrintsItsBarsAndFrame) {
  for (const auto& [attributes, resolution] :
       std::vector<std::pair<std::vector<JobAttribute>, int>>{
           {{{"print-quality", "3"}}, 300}, {{{"media", "iso_a4_210x297mm"}}, 600}}) {
    SCOPED_TRACE(resolution);
    const auto [printed, bytes] = print(PPM2PCL_TEST_PAGE, "application/postscript", attributes);
    ASSERT_EQ(printed.state, testing::job_finished) << printed.message;
    std::string problem;
    const auto job = testing::parse_job(bytes, &problem);
    ASSERT_TRUE(job && job->pages.size() == 1) << problem;
    EXPECT_EQ(testing::test_page_problem(job->pages[0], resolution), "");
  }
}

// The 3-page PDF on letter at 300 dpi (print-quality draft), on A4 at 600 dpi, both duplex
// modes with 2 collated copies, and page-ranges: every page Ghostscript's render, exactly.
TEST_F(PrinterApp, APdfPrintsPageForPage) {
  const auto letter = testing::ghostscript_pages(pdf_, "letter", 300);
  ASSERT_EQ(letter.size(), 3u);
  print_pages(pdf_, "application/pdf", {{"print-quality", "3"}}, letter, 2);

  const auto a4 = testing::ghostscript_pages(pdf_, "a4", 600);
  ASSERT_EQ(a4.size(), 3u);
  print_pages(pdf_, "application/pdf", {{"media", "iso_a4_210x297mm"}}, a4, 26);

  const std::vector<testing::PagePixels> twice = {letter[0], letter[1], letter[2],
                                                  letter[0], letter[1], letter[2]};
  for (const char* binding : {"two-sided-long-edge", "two-sided-short-edge"}) {
    SCOPED_TRACE(binding);
    const auto job =
        print_pages(pdf_, "application/pdf",
                    {{"print-quality", "3"}, {"sides", binding}, {"copies", "2"}}, twice, 2);
    ASSERT_TRUE(job);
    EXPECT_EQ(testing::sheet_sides(*job),
              (std::vector<std::pair<int, bool>>{
                  {1, false}, {1, true}, {2, false}, {3, false}, {3, true}, {4, false}}));
  }

  print_pages(pdf_, "application/pdf", {{"print-quality", "3"}, {"page-ranges", "2-3"}},
              {letter[1], letter[2]}, 2);
}

// Page overrides: in a two-sided job of six pages on letter, pages 2 and 3 print on A4 from tray
// 2, and page 5 on one side. Each page is Ghostscript's render of it on its own paper; each run
// of pages printed alike starts a sheet, with its tray and its sides, in the one PJL job.
TEST_F(PrinterApp, PageOverridesPrintPagesOnTheirOwnPaperTrayAndSides) {
  EXPECT_TRUE(has(server_->printer_attributes(name_), "overrides-supported",
                  {"pages", "media", "media-col", "sides"}));
  std::string postscript = "%!PS\n/Helvetica findfont 96 scalefont setfont\n";
  for (int page = 1; page <= 6; ++page) {
    postscript += std::to_string(page * 0.15) + " 0.3 0.6 setrgbcolor " +
                  std::to_string(40 + page * 40) + " 100 200 300 rectfill 0 0 0 setrgbcolor 72 " +
                  std::to_string(700 - page * 60) + " moveto (" + std::to_string(page) +
                  ") show showpage\n";
  }
  const std::string source = server_->folder() + "/six_pages.ps";
  const std::string pdf = server_->folder() + "/six_pages.pdf";
  ASSERT_TRUE(testing::write_file(source, postscript));
  ASSERT_TRUE(testing::write_pdf(source, pdf));
  for (const auto& [document, format] : std::vector<std::pair<std::string, std::string>>{
           {pdf, "application/pdf"}, {source, "application/postscript"}}) {
    SCOPED_TRACE(format);
    const auto letter = testing::ghostscript_pages(document, "letter", 300);
    const auto a4 = testing::ghostscript_pages(document, "a4", 300);
    ASSERT_EQ(letter.size(), 6u);
    ASSERT_EQ(a4.size(), 6u);

    const auto [printed, bytes] =
        print(document, format,
              {{"print-quality", "3"},
               {"sides", "two-sided-long-edge"},
               {"overrides",
                "2-3 media-size-name=iso_a4_210x297mm media-source=tray-2|5 sides=one-sided"}});
    ASSERT_EQ(printed.state, testing::job_finished) << printed.message << "\n" << tail_of_log();
    EXPECT_EQ(printed.impressions, 6);
    std::string problem;
    const auto job = testing::parse_job(bytes, &problem);
    ASSERT_TRUE(job) << problem;
    ASSERT_EQ(job->pages.size(), 6u);
    EXPECT_FALSE(job->pjl_opening.empty());
    const int letter_code = 2;
    const int a4_code = 26;
    const int tray_1 = 8;  // ESC&l#H of tray-1, the job's own
    const int tray_2 = 1;
    const std::vector<int> papers{letter_code, a4_code,     a4_code,
                                  letter_code, letter_code, letter_code};
    const std::vector<int> trays{tray_1, tray_2, tray_2, tray_1, tray_1, tray_1};
    const std::vector<int> duplex{1, 1, 1, 1, 0, 1};
    for (std::size_t index = 0; index < 6; ++index) {
      SCOPED_TRACE("page " + std::to_string(index + 1));
      const testing::ParsedPage& page = job->pages[index];
      EXPECT_EQ(page.placement.paper_code, papers[index]);
      EXPECT_EQ(page.paper_source, trays[index]);
      EXPECT_EQ(page.duplex, duplex[index]);
      EXPECT_NEAR(page.placement.left, 0, 1e-6);
      EXPECT_NEAR(page.placement.top, 0, 1e-6);
      EXPECT_TRUE(page.pixels == (papers[index] == a4_code ? a4 : letter)[index]);
    }
    // Page 1 alone on its sheet, 2 and 3 back to back, then 4, 5 and 6 each on a sheet of its own.
    EXPECT_EQ(testing::sheet_sides(*job),
              (std::vector<std::pair<int, bool>>{
                  {1, false}, {2, false}, {2, true}, {3, false}, {4, false}, {5, false}}));
  }

  // An override of paper that the printer does not have fails the job, saying so.
  const PrintedJob refused =
      print(pdf, "application/pdf", {{"overrides", "2 media=na_index-3x5_3x5in"}}).first;
  EXPECT_EQ(refused.state, testing::job_aborted);
  EXPECT_NE(refused.message.find("paper that the printer does not have"), std::string::npos)
      << refused.message;
}

// print-rendering-intent: a PDF of CMYK colours, which Ghostscript converts to sRGB, prints as
// Ghostscript renders it with the same intent; "auto" is Ghostscript's own, and the intents
// differ.
TEST_F(PrinterApp, PrintRenderingIntentIsHowGhostscriptConvertsColours) {
  const std::vector<std::string> attributes = server_->printer_attributes(name_);
  EXPECT_TRUE(has(attributes, "print-rendering-intent-supported",
                  {"auto", "perceptual", "relative", "saturation", "absolute"}));
  EXPECT_TRUE(has(attributes, "print-rendering-intent-default", {"auto"}));
  EXPECT_TRUE(has(attributes, "preferred-attributes-supported", {"false"}));
  const std::string postscript = server_->folder() + "/cmyk.ps";
  ASSERT_TRUE(testing::write_file(
      postscript,
      "%!PS\n0.2 0.5 0.1 0.05 setcmykcolor 72 72 216 324 rectfill 0.9 0.1 0 0 setcmykcolor 288 "
      "396 216 324 rectfill showpage\n"));
  const std::string pdf = server_->folder() + "/cmyk.pdf";
  ASSERT_TRUE(testing::write_pdf(postscript, pdf));
  std::vector<testing::PagePixels> printed_pages;
  for (const auto& [intent, number] : std::vector<std::pair<std::string, std::string>>{
           {"auto", ""}, {"perceptual", "0"}, {"absolute", "3"}}) {
    SCOPED_TRACE(intent);
    std::vector<std::string> options;
    if (!number.empty()) {
      options.push_back("-dRenderIntent=" + number);
    }
    const auto rendered = testing::ghostscript_pages(pdf, "letter", 300, options);
    ASSERT_EQ(rendered.size(), 1u);
    const auto job =
        print_pages(pdf, "application/pdf",
                    {{"print-quality", "3"}, {"print-rendering-intent", intent}}, rendered, 2);
    ASSERT_TRUE(job && job->pages.size() == 1);
    printed_pages.push_back(job->pages[0].pixels);
  }
  EXPECT_FALSE(printed_pages[1] == printed_pages[2]) << "the intents print alike";
}

// An encrypted PDF prints with the document-password that comes with it, in both Ghostscript
// runs, and the password goes nowhere else: neither the server's log (at the debug level,
// where PAPPL writes every attribute of a request) nor any file of its folder. Without it, or
// with a wrong one, the job ends saying so; a password longer than 1023 octets is refused.
TEST_F(PrinterApp, AnEncryptedPdfPrintsWithItsPassword) {
  EXPECT_TRUE(has(server_->printer_attributes(name_), "document-password-supported", {"1023"}));
  const std::string password = "open \"sesame\" #1\\x";
  const std::string encrypted = server_->folder() + "/encrypted.pdf";
  const testing::RunResult made =
      testing::run_executable({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                               "-sOwnerPassword=the owner's", "-sUserPassword=" + password,
                               "-sOutputFile=" + encrypted, pdf_});
  ASSERT_EQ(made.status, 0) << made.err;
  const auto pages =
      testing::ghostscript_pages(encrypted, "letter", 300, {"-sPDFPassword=" + password});
  ASSERT_EQ(pages.size(), 3u);
  ASSERT_TRUE(testing::ghostscript_pages(encrypted, "letter", 300).empty())
      << "the document opens without its password";

  print_pages(encrypted, "application/pdf",
              {{"print-quality", "3"}, {"document-password", password}}, pages, 2);
  for (const auto& [given, cause] : std::vector<std::pair<std::string, std::string>>{
           {"", "the document is encrypted: a password is needed"},
           {"open sesame", "the password does not open the document"}}) {
    SCOPED_TRACE(given);
    std::vector<JobAttribute> attributes{{"print-quality", "3"}};
    if (!given.empty()) {
      attributes.emplace_back("document-password", given);
    }
    const PrintedJob printed = print(encrypted, "application/pdf", attributes).first;
    EXPECT_EQ(printed.state, testing::job_aborted);
    EXPECT_NE(printed.message.find(cause), std::string::npos) << printed.message;
  }
  std::string problem;
  EXPECT_EQ(server_->print_job(name_, encrypted, "application/pdf",
                               {{"document-password", std::string(1024, 'p')}}, &problem),
            0);
  EXPECT_NE(problem.find("1023"), std::string::npos) << problem;

  EXPECT_EQ(server_->log().find("sesame"), std::string::npos) << "the log shows the password";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(server_->folder())) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(testing::read_file(entry.path()).find("sesame"), std::string::npos)
          << entry.path() << " holds the password";
    }
  }
}

// The kinds of paper and the output bins are the printer's to choose from, and a job's choice
// reaches the printer as PCL 5 selects it: by the media type command's number, or by name where
// the command has none, and the output bin by its number. Plain paper and the face-down bin,
// every laser's own, send nothing unless the job names them.
TEST_F(PrinterApp, MediaTypesAndOutputBinsReachThePrinter) {
  const std::vector<std::string> attributes = server_->printer_attributes(name_);
  EXPECT_TRUE(has(attributes, "media-type-supported",
                  {"stationery", "stationery-heavyweight", "cardstock", "labels", "transparency",
                   "envelope", "stationery-letterhead"}));
  EXPECT_TRUE(has(attributes, "output-bin-supported", {"face-down", "face-up"}));
  EXPECT_TRUE(has(attributes, "output-bin-default", {"face-down"}));
  const auto attribute = [&](const std::string& name) {
    const auto found = std::find_if(attributes.begin(), attributes.end(), [&](const auto& text) {
      return text.rfind(name + "=", 0) == 0;
    });
    return found != attributes.end() ? *found : std::string();
  };
  EXPECT_NE(attribute("media-col-ready").find("media-type=stationery"), std::string::npos)
      << attribute("media-col-ready");
  // The media database lists each size with each kind of paper.
  ipp_t* request = server_->new_request(IPP_OP_GET_PRINTER_ATTRIBUTES, name_);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "media-col-database");
  ipp_t* response = nullptr;
  ASSERT_EQ(server_->send(request, name_, {testing::Access::Via::local_socket, "", ""}, nullptr,
                          &response),
            IPP_STATUS_OK);
  ipp_attribute_t* database = ippFindAttribute(response, "media-col-database", IPP_TAG_ZERO);
  ASSERT_NE(database, nullptr);
  std::set<std::string> letter_types;
  for (int index = 0; index < ippGetCount(database); ++index) {
    ipp_t* entry = ippGetCollection(database, index);
    ipp_attribute_t* type = ippFindAttribute(entry, "media-type", IPP_TAG_KEYWORD);
    ipp_t* size =
        ippGetCollection(ippFindAttribute(entry, "media-size", IPP_TAG_BEGIN_COLLECTION), 0);
    EXPECT_NE(type, nullptr) << "an entry without a media type";
    if (type != nullptr && size != nullptr &&
        ippGetInteger(ippFindAttribute(size, "x-dimension", IPP_TAG_INTEGER), 0) == 21590) {
      letter_types.insert(ippGetString(type, 0, nullptr));
    }
  }
  ippDelete(response);
  EXPECT_EQ(letter_types,
            (std::set<std::string>{"stationery", "stationery-heavyweight", "cardstock", "labels",
                                   "transparency", "envelope", "stationery-letterhead"}));

  const std::string image = server_->folder() + "/small.ppm";
  ASSERT_TRUE(testing::write_file(image, testing::raw_ppm(2, 1, 255, {255, 0, 0, 0, 0, 255})));
  struct Choice {
    std::vector<JobAttribute> attributes;
    int media_type;  // ESC&l#M, -1 for none
    std::string media_type_name;
    int output_bin;  // ESC&l#G, 0 for none
  };
  for (const Choice& choice : {
           Choice{{}, -1, "", 0},
           Choice{{{"media-type", "stationery"}, {"output-bin", "face-down"}}, 0, "", 1},
           Choice{{{"media-type", "transparency"}}, 4, "", 0},
           Choice{{{"media-type", "labels"}, {"output-bin", "face-up"}}, -1, "Labels", 2},
           Choice{{{"media-type", "stationery-heavyweight"}}, -1, "Heavy", 0},
           Choice{{{"media-type", "stationery-letterhead"}}, -1, "Letterhead", 0},
       }) {
    SCOPED_TRACE(choice.attributes.empty() ? "none" : choice.attributes[0].second);
    const auto [printed, bytes] = print(image, "image/x-portable-anymap", choice.attributes);
    EXPECT_EQ(printed.state, testing::job_finished) << printed.message;
    std::string problem;
    const auto job = testing::parse_job(bytes, &problem);
    ASSERT_TRUE(job) << problem;
    EXPECT_EQ(job->media_type, choice.media_type);
    EXPECT_EQ(job->media_type_name, choice.media_type_name);
    EXPECT_EQ(job->output_bin, choice.output_bin);
    EXPECT_EQ(job->pages.size(), 1u);
  }
}

// The same document as clients send it, PWG raster (CUPS's driverless queues, Mopria) and
// Apple raster (AirPrint), at 300 and 600 dpi: each page takes its size, resolution and colour
// space from its own header, and comes out exact.
TEST_F(PrinterApp, ClientRasterPrintsExactly) {
  for (const int resolution : {300, 600}) {
    const auto rendered = testing::ghostscript_pages(pdf_, "letter", resolution);
    ASSERT_EQ(rendered.size(), 3u);
    for (const auto& [device, format] : std::vector<std::pair<std::string, std::string>>{
             {"pwgraster", "image/pwg-raster"}, {"urf", "image/urf"}}) {
      SCOPED_TRACE(device + " at " + std::to_string(resolution));
      const std::string raster = server_->folder() + "/document." + device;
      const testing::RunResult made = testing::run_executable(
          {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=" + device,
           "-dcupsColorSpace=19", "-dcupsBitsPerColor=8", "-r" + std::to_string(resolution),
           "-sPAPERSIZE=letter", "-dFIXEDMEDIA", "-dFitPage", "-sOutputFile=" + raster, pdf_});
      ASSERT_EQ(made.status, 0) << made.err;
      print_pages(raster, format, {}, rendered, 2);
    }
  }
}

// JPEG and PNG go through PAPPL's own filters, which scale and place them; a PPM is read as
// ppm2pcl reads it, and raw PCL goes to the printer as it is.
TEST_F(PrinterApp, ImagesAndPclPrint) {
  const std::string picture = server_->folder() + "/picture.ps";
  {
    std::FILE* file = std::fopen(picture.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(
        "%!PS\n<< /PageSize [200 150] >> setpagedevice\n1 0 0 setrgbcolor 0 0 200 150 "
        "rectfill\n0 0 1 setrgbcolor 100 0 100 150 rectfill\nshowpage\n",
        file);
    std::fclose(file);
  }
  for (const auto& [device, format] : std::vector<std::pair<std::string, std::string>>{
           {"jpeg", "image/jpeg"}, {"png16m", "image/png"}}) {
    SCOPED_TRACE(format);
    const std::string image = server_->folder() + "/picture." + device;
    ASSERT_EQ(
        testing::run_executable({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                 "-sDEVICE=" + device, "-r72", "-sOutputFile=" + image, picture})
            .status,
        0);
    for (const bool monochrome : {false, true}) {
      SCOPED_TRACE(monochrome ? "monochrome" : "color");
      const auto [printed, bytes] = print(
          image, format,
          {{"print-quality", "3"}, {"print-color-mode", monochrome ? "monochrome" : "color"}});
      EXPECT_EQ(printed.state, testing::job_finished) << printed.message;
      std::string problem;
      const auto job = testing::parse_job(bytes, &problem);
      ASSERT_TRUE(job) << problem;
      ASSERT_EQ(job->pages.size(), 1u);
      EXPECT_EQ(printed.impressions, 1);
      EXPECT_EQ(job->pages[0].placement.paper_code, 2);
      bool red = false;
      bool blue = false;
      bool all_grey = true;
      for (const std::vector<std::uint8_t>& row : job->pages[0].pixels) {
        for (std::size_t at = 0; at + 2 < row.size(); at += 3) {
          red = red || (row[at] > 200 && row[at + 1] < 60 && row[at + 2] < 60);
          blue = blue || (row[at] < 60 && row[at + 1] < 60 && row[at + 2] > 200);
          all_grey = all_grey && row[at] == row[at + 1] && row[at + 1] == row[at + 2];
        }
      }
      EXPECT_EQ(red && blue, !monochrome);
      EXPECT_EQ(all_grey, monochrome);
    }
  }

  const std::vector<unsigned> samples = testing::pattern_samples(90, 40);
  const std::string ppm = server_->folder() + "/pattern.ppm";
  {
    const std::string bytes = testing::raw_ppm(90, 40, 255, samples);
    std::FILE* file = std::fopen(ppm.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  for (const std::string& format :
       {std::string("image/x-portable-anymap"), std::string("application/octet-stream")}) {
    SCOPED_TRACE(format);
    const auto [printed, bytes] = print(ppm, format, {{"print-quality", "3"}});
    EXPECT_EQ(printed.state, testing::job_finished) << printed.message;
    std::string problem;
    const auto job = testing::parse_job(bytes, &problem);
    ASSERT_TRUE(job) << problem;
    ASSERT_EQ(job->pages.size(), 1u);
    EXPECT_TRUE(job->pages[0].pixels == testing::scaled_rows(90, 40, 255, samples));
  }

  const std::string pcl_job =
      "\x1b"
      "E\x1b*r1A\x1b*b3W\x01\x02\x03\x1b*r0C\x1b"
      "E";
  const std::string pcl = server_->folder() + "/raw.pcl";
  {
    std::FILE* file = std::fopen(pcl.c_str(), "wb");
    std::fwrite(pcl_job.data(), 1, pcl_job.size(), file);
    std::fclose(file);
  }
  const auto [printed, bytes] = print(pcl, "application/vnd.hp-pcl");
  EXPECT_EQ(printed.state, testing::job_finished) << printed.message;
  EXPECT_EQ(bytes, pcl_job);
}

// A full-page render prints as the page under the default print-scaling: 1:1, corner on corner,
// pixel for pixel as ppm2pcl -paper auto puts it; so does a small image, placed as it is.
TEST_F(PrinterApp, AFullPageRenderPrintsAsThePage) {
  for (const testing::FullPage& page : testing::full_pages()) {
    SCOPED_TRACE(page.what);
    const std::string image = testing::page_ppm(page.cols, page.rows);
    const std::string path = server_->folder() + "/page.ppm";
    ASSERT_TRUE(testing::write_file(path, image));
    const auto [printed, bytes] = print(path, "image/x-portable-anymap",
                                        {{"printer-resolution", std::to_string(page.resolution)}});
    EXPECT_EQ(printed.state, testing::job_finished) << printed.message;
    EXPECT_EQ(testing::difference_from_ppm2pcl(bytes, image, page), "");
  }
}

// A damaged PDF aborts its job with the reason, and the next job prints.
TEST_F(PrinterApp, ADamagedDocumentAbortsItsJobAlone) {
  const std::string damaged = server_->folder() + "/damaged.pdf";
  {
    std::FILE* file = std::fopen(damaged.c_str(), "w");
    std::fputs("%PDF-1.4\n1 0 obj << /Type /Catalog >> nonsense\n", file);
    std::fclose(file);
  }
  std::string problem;
  const int job = server_->print_job(name_, damaged, "application/pdf", {}, &problem);
  ASSERT_NE(job, 0) << problem;
  const PrintedJob failed = server_->wait_for_job(name_, job, job_timeout);
  EXPECT_EQ(failed.state, testing::job_aborted);
  EXPECT_NE(failed.message.find("Ghostscript rendered no page"), std::string::npos)
      << failed.message;
  // The printer heard nothing of it, or no more than a connection without a byte: a job that
  // follows, a reset alone, comes after whatever the damaged one sent, and every connection
  // before the reset's is empty.
  const std::string reset = server_->folder() + "/reset.pcl";
  ASSERT_TRUE(testing::write_file(reset,
                                  "\x1b"
                                  "E"));
  const int marker = server_->print_job(name_, reset, "application/vnd.hp-pcl", {}, &problem);
  ASSERT_NE(marker, 0) << problem;
  EXPECT_EQ(server_->wait_for_job(name_, marker, job_timeout).state, testing::job_finished);
  std::vector<std::string> connections;
  const auto ceiling = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    connections = printer_->jobs(jobs_printed_ + 1, std::chrono::seconds(1));
  } while ((connections.size() <= jobs_printed_ || !connections.back().ends_with("\x1b"
                                                                                 "E")) &&
           std::chrono::steady_clock::now() < ceiling);
  ASSERT_GT(connections.size(), jobs_printed_) << "the reset after the damaged job never came";
  for (std::size_t index = jobs_printed_; index + 1 < connections.size(); ++index) {
    EXPECT_EQ(connections[index], "");
  }
  jobs_printed_ = connections.size();
  const auto letter = testing::ghostscript_pages(pdf_, "letter", 300);
  print_pages(pdf_, "application/pdf", {{"print-quality", "3"}}, letter, 2);
}

// Hostile documents, each as a client might send it: random bytes in every format, PWG raster
// pages that lie in their headers, image bombs and a page the size of a wall. Each job ends
// within seconds, aborted with its cause named or printed where the document is sound, and the
// next job prints.
// A JPEG of `width` by `height` pixels of a gradient, baseline or progressive, made with
// libjpeg in memory.
std::string jpeg_image(int width, int height, bool progressive) {
  jpeg_compress_struct encoder{};
  jpeg_error_mgr errors{};
  encoder.err = jpeg_std_error(&errors);
  jpeg_create_compress(&encoder);
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&encoder, &bytes, &size);
  encoder.image_width = static_cast<JDIMENSION>(width);
  encoder.image_height = static_cast<JDIMENSION>(height);
  encoder.input_components = 3;
  encoder.in_color_space = JCS_RGB;
  jpeg_set_defaults(&encoder);
  if (progressive) {
    jpeg_simple_progression(&encoder);
  }
  jpeg_start_compress(&encoder, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
  while (encoder.next_scanline < encoder.image_height) {
    for (std::size_t at = 0; at < row.size(); ++at) {
      row[at] = static_cast<JSAMPLE>((at * 7 + encoder.next_scanline * 3) % 256);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&encoder, rows, 1);
  }
  jpeg_finish_compress(&encoder);
  jpeg_destroy_compress(&encoder);
  std::string image(reinterpret_cast<const char*>(bytes), size);
  std::free(bytes);
  return image;
}

// `jpeg` with the size that its frame header (SOF0 or SOF2) claims changed.
std::string claiming_size(std::string jpeg, std::uint16_t width, std::uint16_t height) {
  for (std::size_t at = 2; at + 9 < jpeg.size(); ++at) {
    const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
    if (static_cast<unsigned char>(jpeg[at]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
      jpeg[at + 5] = static_cast<char>(height >> 8);
      jpeg[at + 6] = static_cast<char>(height & 0xFF);
      jpeg[at + 7] = static_cast<char>(width >> 8);
      jpeg[at + 8] = static_cast<char>(width & 0xFF);
      break;
    }
  }
  return jpeg;
}

TEST_F(PrinterApp, AHostileDocumentEndsItsOwnJob) {
  const auto write = [&](const std::string& name, const std::string& bytes) {
    const std::string path = server_->folder() + "/" + name;
    EXPECT_TRUE(testing::write_file(path, bytes));
    return path;
  };
  std::string noise(20000, '\0');
  std::mt19937 random(24);
  for (char& byte : noise) {
    byte = static_cast<char>(random());
  }
  // A PWG raster page of Ghostscript's, then the same with a header that lies.
  const std::string page_ps = server_->folder() + "/small.ps";
  write("small.ps",
        "%!PS\n<< /PageSize [72 72] >> setpagedevice 0 0 1 setrgbcolor 0 0 36 36 "
        "rectfill showpage\n");
  const std::string sound_pwg = server_->folder() + "/sound.pwg";
  ASSERT_EQ(
      testing::run_executable({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pwgraster",
                               "-dcupsColorSpace=19", "-dcupsBitsPerColor=8", "-r72",
                               "-sOutputFile=" + sound_pwg, page_ps})
          .status,
      0);
  const std::string pwg = testing::read_file(sound_pwg);
  ASSERT_GT(pwg.size(), 4u + 1796u);
  const auto patched = [&](std::vector<std::pair<std::size_t, std::uint32_t>> fields) {
    std::string bytes = pwg;
    for (const auto& [offset, value] : fields) {
      for (int shift = 0; shift < 4; ++shift) {
        bytes[4 + offset + static_cast<std::size_t>(shift)] =
            static_cast<char>(value >> (24 - 8 * shift));
      }
    }
    return bytes;
  };
  constexpr std::size_t width = 372, bits_per_colour = 384, bits_per_pixel = 388,
                        bytes_per_line = 392, colour_space = 400;
  // A PNG that claims 30000 by 30000 pixels; its image data never comes.
  std::string bomb = "\x89PNG\r\n\x1a\n";
  {
    std::string header = "IHDR";
    for (const std::uint32_t side : {30000u, 30000u}) {
      for (int shift = 24; shift >= 0; shift -= 8) {
        header.push_back(static_cast<char>(side >> shift));
      }
    }
    header += std::string("\x08\x00\x00\x00\x00", 5);
    bomb += std::string("\0\0\0\x0d", 4) + header;
    const std::uint32_t crc = testing::crc32(header);
    for (int shift = 24; shift >= 0; shift -= 8) {
      bomb.push_back(static_cast<char>(crc >> shift));
    }
  }
  const std::string wall = server_->folder() + "/wall.pdf";
  write("wall.ps",
        "%!PS\n<< /PageSize [14400 14400] >> setpagedevice 0 0 1 setrgbcolor 0 0 "
        "7200 7200 rectfill showpage\n");
  ASSERT_TRUE(testing::write_pdf(server_->folder() + "/wall.ps", wall));

  struct Hostile {
    const char* what;
    std::string file;
    const char* format;
    const char* cause;  // a part of the job's message; nullptr where the job prints
  };
  const std::vector<Hostile> documents = {
      {"random bytes as PNG", write("noise.png", noise), "image/png", "noise.png: not a PNG image"},
      {"random bytes as JPEG", write("noise.jpg", noise), "image/jpeg",
       "noise.jpg: not a JPEG image"},
      {"random bytes as URF", write("noise.urf", noise), "image/urf",
       "noise.urf: not an Apple raster (URF) document"},
      {"random bytes as PWG raster", write("noise.pwg", noise), "image/pwg-raster",
       "noise.pwg: not a PWG raster document"},
      {"random bytes as PDF", write("noise.pdf", noise), "application/pdf",
       "noise.pdf: Ghostscript rendered no page"},
      {"random bytes as PostScript", write("noise.ps", noise), "application/postscript",
       "noise.ps: Ghostscript rendered no page"},
      {"random bytes as a portable map", write("noise.ppm", "P6\n" + noise),
       "image/x-portable-anymap", "noise.ppm: width is not a number"},
      {"a PWG page of width 0", write("zero.pwg", patched({{width, 0}, {bytes_per_line, 0}})),
       "image/pwg-raster", "zero.pwg: page 1: a raster page of width 0"},
      {"a PWG page of width 2147483647", write("wide.pwg", patched({{width, 2147483647u}})),
       "image/pwg-raster", "wide.pwg: page 1: a raster page of 2147483647 by 72 pixels is larger"},
      {"a PWG page of 16 bits a pixel",
       write("deep.pwg",
             patched({{bits_per_colour, 16}, {bits_per_pixel, 16}, {colour_space, 18}})),
       "image/pwg-raster", "deep.pwg: page 1: raster pages of 16 bits a pixel cannot be printed"},
      {"a PWG page of 32 bits a pixel",
       write("cmyk.pwg", patched({{bits_per_pixel, 32}, {colour_space, 6}})), "image/pwg-raster",
       "cmyk.pwg: page 1: raster pages of 32 bits a pixel cannot be printed"},
      {"a PWG header without its page", write("headless.pwg", pwg.substr(0, 4 + 1796)),
       "image/pwg-raster", "headless.pwg: the document ends inside page 1"},
      {"a PNG of 30000 by 30000 pixels", write("bomb.png", bomb), "image/png",
       "bomb.png: an image of 30000 by 30000 pixels is larger than"},
      // A progressive JPEG keeps the whole image's coefficients while it decodes: 805 MB here.
      {"a progressive JPEG claiming 16384 by 8192 pixels",
       write("claims.jpg", claiming_size(jpeg_image(16, 16, true), 16384, 8192)), "image/jpeg",
       "claims.jpg: the JPEG image needs more memory to decode than"},
      {"a JPEG cut to 60% of its bytes",
       write("cut.jpg",
             [] {
               const std::string whole = jpeg_image(256, 256, false);
               return whole.substr(0, whole.size() * 6 / 10);
             }()),
       "image/jpeg", "cut.jpg: the JPEG image is cut short"},
      {"a portable map claiming 99999 by 99999 pixels",
       write("huge.ppm", "P6\n99999 99999\n255\n" + noise), "image/x-portable-anymap",
       "huge.ppm: out of memory for an image of 99999 by 99999 pixels"},
      {"a PDF page of 200 by 200 inches", wall, "application/pdf", nullptr},
  };
  for (const Hostile& document : documents) {
    SCOPED_TRACE(document.what);
    std::string problem;
    const auto sent = std::chrono::steady_clock::now();
    const int job = server_->print_job(name_, document.file, document.format,
                                       {{"print-quality", "3"}}, &problem);
    ASSERT_NE(job, 0) << problem;
    const PrintedJob ended = server_->wait_for_job(name_, job, std::chrono::seconds(10));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(10));
    if (document.cause == nullptr) {
      EXPECT_EQ(ended.state, testing::job_finished) << ended.message;
    } else {
      EXPECT_EQ(ended.state, testing::job_aborted) << ended.message;
      EXPECT_NE(ended.message.find(document.cause), std::string::npos) << ended.message;
      EXPECT_EQ(ended.message.find("tesarn"), std::string::npos) << ended.message;
      EXPECT_EQ(ended.message.find("chk-"), std::string::npos) << ended.message;
    }
    ASSERT_TRUE(server_->running()) << tail_of_log();
  }
  const std::string pcl = write("after.pcl",
                                "\x1b"
                                "E\x1b"
                                "E");
  const auto [printed, bytes] = print(pcl, "application/vnd.hp-pcl");
  EXPECT_EQ(printed.state, testing::job_finished) << printed.message;
}

// A printer that hangs up in the middle of a job aborts it with the printer named as the cause,
// not the document.
TEST_F(PrinterApp, APrinterThatHangsUpIsNamedAsTheCause) {
  testing::SocketPrinter dropping(true, 4096);
  const std::string name = name_ + "dropping";
  std::string problem;
  ASSERT_TRUE(server_->create_printer(name, dropping.uri(), &problem)) << problem;
  const int job = server_->print_job(name, data + "/thirty_pages.ps", "application/postscript",
                                     {{"print-quality", "3"}}, &problem);
  ASSERT_NE(job, 0) << problem;
  const PrintedJob failed = server_->wait_for_job(name, job, job_timeout);
  EXPECT_EQ(failed.state, testing::job_aborted);
  EXPECT_NE(failed.message.find("cannot write to the printer"), std::string::npos)
      << failed.message << "\n"
      << tail_of_log();
}

// A printer that refuses connections leaves the job waiting; once it listens, the job prints,
// with nothing lost.
TEST_F(PrinterApp, AJobWaitsForAPrinterThatComesBack) {
  testing::SocketPrinter late(false);
  const std::string name = name_ + "late";
  std::string problem;
  ASSERT_TRUE(server_->create_printer(name, late.uri(), &problem)) << problem;
  const int job =
      server_->print_job(name, pdf_, "application/pdf", {{"print-quality", "3"}}, &problem);
  ASSERT_NE(job, 0) << problem;
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_LT(server_->wait_for_job(name, job, std::chrono::seconds(0)).state, testing::job_canceled);
  late.listen();
  const PrintedJob printed = server_->wait_for_job(name, job, job_timeout);
  EXPECT_EQ(printed.state, testing::job_finished) << printed.message;
  const std::vector<std::string> jobs = late.jobs(1, std::chrono::seconds(30));
  ASSERT_EQ(jobs.size(), 1u);
  const auto parsed = testing::parse_job(jobs[0], &problem);
  ASSERT_TRUE(parsed) << problem;
  EXPECT_EQ(parsed->pages.size(), 3u);
}

// A job cancelled while it prints, in PostScript (one Ghostscript run) and in PDF (two runs that
// share its pages): the printer gets a closed PCL job, or nothing, and every Ghostscript ends.
TEST_F(PrinterApp, ACancelledJobLeavesAClosedJobOrNothing) {
  const std::string long_pdf = server_->folder() + "/thirty_pages.pdf";
  ASSERT_TRUE(testing::write_pdf(data + "/thirty_pages.ps", long_pdf));
  struct Document {
    std::string path;
    const char* format;
    int runs;  // of Ghostscript, while the job renders
  };
  const Document documents[] = {
      {data + "/thirty_pages.ps", "application/postscript", 1},
      {long_pdf, "application/pdf", 2},
  };
  for (const auto& [document, format, runs] : documents) {
    SCOPED_TRACE(format);
    const std::size_t earlier_jobs = printer_->jobs(0, std::chrono::seconds(0)).size();
    std::string problem;
    const int job = server_->print_job(name_, document, format, {}, &problem);
    ASSERT_NE(job, 0) << problem;
    // Every run starts, within a generous ceiling.
    const auto started = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int running = 0;
    while ((running = testing::children_named(server_->pid(), "gs")) != runs &&
           std::chrono::steady_clock::now() < started) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(running, runs) << "the job's Ghostscript runs did not all start";
    EXPECT_TRUE(server_->cancel_job(name_, job));
    const PrintedJob printed = server_->wait_for_job(name_, job, job_timeout);
    EXPECT_EQ(printed.state, testing::job_canceled) << printed.message;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (testing::children_named(server_->pid(), "gs") > 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(testing::children_named(server_->pid(), "gs"), 0)
        << "a Ghostscript run outlived its cancelled job by a minute";
    const std::vector<std::string> jobs =
        printer_->jobs(earlier_jobs + 1, std::chrono::seconds(10));
    if (jobs.size() > earlier_jobs && !jobs.back().empty()) {
      const auto parsed = testing::parse_job(jobs.back(), &problem, false);
      ASSERT_TRUE(parsed) << problem;
      EXPECT_FALSE(parsed->pjl_closing.empty());
      EXPECT_LT(parsed->pages.size(), 30u);
    }
  }
}

// Jobs cancelled while they wait and while they print, many times over, with Get-Jobs and
// Get-Job-Attributes between: every job ends, and the server answers throughout and prints the
// next job (PAPPL can hand a cancelled job over without its document).
TEST_F(PrinterApp, JobsCancelledAtAnyMomentLeaveTheServerUp) {
  const std::string long_document = data + "/thirty_pages.ps";
  const std::string short_document = server_->folder() + "/short.pcl";
  ASSERT_TRUE(testing::write_file(short_document,
                                  "\x1b"
                                  "E\x1b"
                                  "E"));
  const testing::Access anyone{};
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    std::string problem;
    std::vector<int> jobs;
    jobs.push_back(server_->print_job(name_, long_document, "application/postscript",
                                      {{"print-quality", "3"}}, &problem));
    for (int waiting = 0; waiting < 3; ++waiting) {
      jobs.push_back(
          server_->print_job(name_, waiting % 2 == 0 ? pdf_ : short_document,
                             waiting % 2 == 0 ? "application/pdf" : "application/vnd.hp-pcl",
                             {{"print-quality", "3"}}, &problem));
    }
    ASSERT_EQ(std::count(jobs.begin(), jobs.end(), 0), 0) << problem;
    // The waiting ones first or the printing one first, at moments that move from round to
    // round.
    std::this_thread::sleep_for(std::chrono::milliseconds(40 * round));
    if (round % 2 == 0) {
      std::reverse(jobs.begin(), jobs.end());
    }
    std::vector<bool> cancelled;
    for (const int job : jobs) {
      cancelled.push_back(server_->cancel_job(name_, job));
      EXPECT_EQ(server_->send(server_->new_request(IPP_OP_GET_JOBS, name_), name_, anyone),
                IPP_STATUS_OK);
    }
    // A cancel that succeeded is a cancel, even where it met the job's start.
    for (std::size_t index = 0; index < jobs.size(); ++index) {
      const PrintedJob ended = server_->wait_for_job(name_, jobs[index], job_timeout);
      EXPECT_GE(ended.state, testing::job_canceled);
      if (cancelled[index]) {
        EXPECT_EQ(ended.state, testing::job_canceled)
            << "job " << jobs[index] << ": " << ended.message;
      }
    }
    ASSERT_TRUE(server_->running()) << tail_of_log();
  }
  std::string problem;
  const int last =
      server_->print_job(name_, short_document, "application/vnd.hp-pcl", {}, &problem);
  ASSERT_NE(last, 0) << problem;
  EXPECT_EQ(server_->wait_for_job(name_, last, job_timeout).state, testing::job_finished);
}

// What a printer lists, it prints: each driver's printer prints a PWG raster page of each type
// in its pwg-raster-document-type-supported.
TEST_F(PrinterApp, EveryDriverPrintsEachRasterTypeItLists) {
  const std::string page = server_->folder() + "/types.ps";
  ASSERT_TRUE(testing::write_file(
      page,
      "%!PS\n0.8 0.2 0.1 setrgbcolor 72 72 200 200 rectfill 0.5 setgray 300 300 100 100 "
      "rectfill showpage\n"));
  const std::map<std::string, std::string> colour_spaces = {{"black_1", "-dcupsColorSpace=3"},
                                                            {"sgray_8", "-dcupsColorSpace=18"},
                                                            {"srgb_8", "-dcupsColorSpace=19"}};
  for (const char* driver : {"pcl5c", "pcl5e", "pclxl", "pclxl-mono"}) {
    const std::string name = name_ + "-" + driver;
    testing::SocketPrinter device;
    std::string problem;
    ASSERT_TRUE(server_->create_printer(name, device.uri(), &problem,
                                        {testing::Access::Via::local_socket, "", ""}, driver))
        << problem;
    std::vector<std::string> types;
    for (const std::string& attribute : server_->printer_attributes(name)) {
      const std::string key = "pwg-raster-document-type-supported=";
      if (attribute.starts_with(key)) {
        std::istringstream list(attribute.substr(key.size()));
        for (std::string type; std::getline(list, type, ',');) {
          types.push_back(type);
        }
      }
    }
    EXPECT_FALSE(types.empty()) << driver;
    for (const std::string& type : types) {
      SCOPED_TRACE(std::string(driver) + ", " + type);
      ASSERT_EQ(colour_spaces.count(type), 1u) << "a type that the test cannot make";
      const std::string raster = server_->folder() + "/" + name + "-" + type + ".pwg";
      ASSERT_EQ(testing::run_executable(
                    {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pwgraster",
                     colour_spaces.at(type),
                     type == "black_1" ? "-dcupsBitsPerColor=1" : "-dcupsBitsPerColor=8", "-r300",
                     "-sPAPERSIZE=letter", "-sOutputFile=" + raster, page})
                    .status,
                0);
      const int job = server_->print_job(name, raster, "image/pwg-raster", {}, &problem);
      ASSERT_NE(job, 0) << problem;
      const PrintedJob printed = server_->wait_for_job(name, job, job_timeout);
      EXPECT_EQ(printed.state, testing::job_finished) << printed.message;
      EXPECT_EQ(printed.impressions, 1);
    }
  }
}

// A printer prints the jobs that wait for it in the order they came, and lists them so.
TEST_F(PrinterApp, APrinterPrintsTheJobsThatWaitOldestFirst) {
  const std::string image = server_->folder() + "/" + name_ + ".ppm";
  ASSERT_TRUE(testing::write_file(image, testing::raw_ppm(2, 1, 255, {255, 0, 0, 0, 0, 255})));
  const testing::Access root{testing::Access::Via::local_socket, "", ""};
  ASSERT_EQ(server_->send(server_->new_request(IPP_OP_PAUSE_PRINTER, name_), name_, root),
            IPP_STATUS_OK);
  std::vector<int> jobs;
  for (int job = 0; job < 4; ++job) {
    std::string problem;
    jobs.push_back(server_->print_job(name_, image, "image/x-portable-anymap",
                                      {{"job-name", "waiting-" + std::to_string(job)}}, &problem));
    ASSERT_NE(jobs.back(), 0) << problem;
  }
  ipp_t* request = server_->new_request(IPP_OP_GET_JOBS, name_);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
  ipp_t* response = nullptr;
  ASSERT_EQ(server_->send(request, name_, root, nullptr, &response), IPP_STATUS_OK);
  std::vector<int> listed;
  for (ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER); id != nullptr;
       id = ippFindNextAttribute(response, "job-id", IPP_TAG_INTEGER)) {
    listed.push_back(ippGetInteger(id, 0));
  }
  ippDelete(response);
  EXPECT_EQ(listed, jobs);
  ASSERT_EQ(server_->send(server_->new_request(IPP_OP_RESUME_PRINTER, name_), name_, root),
            IPP_STATUS_OK);
  for (const int job : jobs) {
    EXPECT_EQ(server_->wait_for_job(name_, job, job_timeout).state, testing::job_finished);
  }
  std::string order;
  for (const std::string& connection : printer_->jobs(1, std::chrono::seconds(30))) {
    for (std::size_t at = connection.find("@PJL JOB NAME=\"waiting-"); at != std::string::npos;
         at = connection.find("@PJL JOB NAME=\"waiting-", at + 1)) {
      order += connection[at + 23];
    }
  }
  EXPECT_EQ(order, "0123");
}

// A printer added while a job prints is in the state file once the job has ended.
TEST_F(PrinterApp, APrinterAddedWhileAJobPrintsIsKept) {
  std::string problem;
  const int job = server_->print_job(name_, data + "/thirty_pages.ps", "application/postscript",
                                     {{"print-quality", "3"}}, &problem);
  ASSERT_NE(job, 0) << problem;
  // The printer is added once the job prints, within a generous ceiling.
  const auto ceiling = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int job_state = 0;
  while (job_state != IPP_JSTATE_PROCESSING && job_state < IPP_JSTATE_CANCELED &&
         std::chrono::steady_clock::now() < ceiling) {
    ipp_t* request = server_->new_request(IPP_OP_GET_JOB_ATTRIBUTES, name_);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ipp_t* response = nullptr;
    server_->send(request, name_, {}, nullptr, &response);
    job_state = ippGetInteger(ippFindAttribute(response, "job-state", IPP_TAG_ENUM), 0);
    ippDelete(response);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(job_state, IPP_JSTATE_PROCESSING) << "the job did not start printing";
  const std::string added = name_ + "added";
  testing::SocketPrinter other;
  ASSERT_TRUE(server_->create_printer(added, other.uri(), &problem)) << problem;
  const std::string state = server_->folder() + "/printers.state";
  EXPECT_EQ(server_->wait_for_job(name_, job, job_timeout).state, testing::job_finished);
  bool kept = false;
  for (int wait = 0; wait < 50 && !kept; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kept = testing::read_file(state).find("name=\"" + added + "\"") != std::string::npos;
  }
  EXPECT_TRUE(kept) << testing::read_file(state);
}

// The web interface in a real browser: the home page and the printer's page show the
// application and its version in their header, and the printer's name and state (its other
// pages need a login: printer_app_security_test.cpp), and the server still runs afterwards. A
// screenshot of the home page is left in the test's output folder.
TEST_F(PrinterApp, TheWebPagesShowThePrinter) {
  const std::string profile = server_->folder() + "/browser";
  const std::string base = "http://127.0.0.1:" + std::to_string(server_->port());
  const auto browse = [&](const std::vector<std::string>& what, const std::string& path) {
    return testing::browse(profile, what, base + path);
  };
  for (const auto& [path, shown] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"/", {name_, "Idle", "Generic PCL 5 Color Laser", "ppm2pcl printer application 1.0"}},
           {"/" + name_, {name_, "Idle", "Media", "ppm2pcl printer application 1.0"}}}) {
    SCOPED_TRACE(path);
    const testing::RunResult page = browse({"--dump-dom"}, path);
    ASSERT_EQ(page.status, 0) << "chromium is needed for this test: " << page.err;
    for (const std::string& text : shown) {
      EXPECT_NE(page.out.find(text), std::string::npos) << text << "\n" << page.out;
    }
  }
  std::filesystem::create_directories(PPM2PCL_TEST_OUTPUT_DIR);
  const std::string screenshot = std::string(PPM2PCL_TEST_OUTPUT_DIR) + "/printer_app_home.png";
  std::filesystem::remove(screenshot);
  const testing::RunResult shot =
      browse({"--screenshot=" + screenshot, "--window-size=1200,900"}, "/");
  EXPECT_EQ(shot.status, 0) << shot.err;
  EXPECT_GT(std::filesystem::exists(screenshot) ? std::filesystem::file_size(screenshot) : 0, 0u);
  EXPECT_TRUE(server_->running());
}

// The printer's page says why a job ended without printing, under its row in the jobs list, with
// the job's name withheld from a viewer who may not see it, as Get-Jobs does; and the header's
// icon is the
// project's own, the small one of the printer's icons.
TEST_F(PrinterApp, ThePrintersPageSaysWhyAJobEndedUnderOurIcon) {
  const std::string cut = server_->folder() + "/cut-short.ppm";
  ASSERT_TRUE(testing::write_file(cut, "P6\n4 4\n255\n" + std::string(20, '\x7f')));
  const PrintedJob printed = print(cut, "image/x-portable-anymap").first;
  ASSERT_EQ(printed.state, testing::job_aborted) << printed.message;
  ASSERT_NE(printed.message.find("cut-short.ppm: premature end of file"), std::string::npos)
      << printed.message;

  const std::string profile = server_->folder() + "/browser";
  const std::string url = "http://127.0.0.1:" + std::to_string(server_->port()) + "/" + name_;
  const testing::RunResult page = testing::browse(profile, {"--dump-dom"}, url);
  ASSERT_EQ(page.status, 0) << "chromium is needed for this test: " << page.err;
  EXPECT_NE(page.out.find("<tr class=\"job-reason\"><td></td><td colspan=\"5\">Aborted: withheld: "
                          "premature end of file"),
            std::string::npos)
      << page.out;
  EXPECT_EQ(page.out.find("cut-short"), std::string::npos) << "the page shows the job's name";
  EXPECT_NE(page.out.find("src=\"/navicon.png\""), std::string::npos);
  std::filesystem::create_directories(PPM2PCL_TEST_OUTPUT_DIR);
  const std::string screenshot =
      std::string(PPM2PCL_TEST_OUTPUT_DIR) + "/printer_app_job_reason.png";
  std::filesystem::remove(screenshot);
  const testing::RunResult shot =
      testing::browse(profile, {"--screenshot=" + screenshot, "--window-size=1200,900"}, url);
  EXPECT_EQ(shot.status, 0) << shot.err;
  EXPECT_TRUE(std::filesystem::exists(screenshot));
  std::cout << "screenshot: " << screenshot << "\n";

  // Over IPP as well, to another user: the job's message, without the name of its document.
  ipp_t* request = server_->new_request(IPP_OP_GET_JOBS, name_);
  ippDeleteAttribute(request, ippFindAttribute(request, "requesting-user-name", IPP_TAG_NAME));
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               "another");
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "completed");
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "job-state-message");
  ipp_t* response = nullptr;
  ASSERT_EQ(server_->send(request, name_, {}, nullptr, &response), IPP_STATUS_OK);
  ipp_attribute_t* message = ippFindAttribute(response, "job-state-message", IPP_TAG_TEXT);
  const std::string to_another = message != nullptr ? ippGetString(message, 0, nullptr) : "";
  ippDelete(response);
  EXPECT_EQ(to_another.rfind("withheld: premature end of file", 0), 0u) << to_another;

  const testing::WebReply icon = server_->web_request("/navicon.png", "", {});
  EXPECT_EQ(icon.status, 200);
  EXPECT_TRUE(icon.body == testing::read_file(PPM2PCL_NAVICON)) << "the header's icon is not ours";
}

// A second server does not take the socket of a live one: started where the first one's socket
// is, by PAPPL's rule or by PPM2PCL_PRINTER_APP_SOCKET, it stops at once, naming the socket, and
// the first one goes on answering. The same variable leads a sub-command to that server.
TEST_F(PrinterApp, ASecondServerDoesNotTakeTheSocketOfALiveOne) {
  const std::string program = PPM2PCL_PRINTER_APP;
  for (const std::string& variable : {"SNAP_COMMON=" + server_->folder(),
                                      "PPM2PCL_PRINTER_APP_SOCKET=" + server_->socket_path()}) {
    SCOPED_TRACE(variable);
    const testing::RunResult second = testing::run_executable(
        // A server that took the socket would run on: it is stopped after a while.
        {"timeout", "20", program, "server", "-o", "server-port=0", "-o",
         "listen-hostname=127.0.0.1", "-o", "state-file=" + server_->folder() + "/second.state"},
        {variable, "ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_NE(second.status, 0);
    EXPECT_NE(
        (second.out + second.err).find("a server already answers on " + server_->socket_path()),
        std::string::npos)
        << second.out << second.err;
  }
  const testing::RunResult listed = testing::run_executable(
      {program, "printers"},
      {"PPM2PCL_PRINTER_APP_SOCKET=" + server_->socket_path(), "ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find(name_), std::string::npos) << listed.out;
  std::string problem;
  EXPECT_TRUE(server_->create_printer(name_ + "-after", printer_->uri(), &problem)) << problem;
}

}  // namespace
}  // namespace ppm2pcl
