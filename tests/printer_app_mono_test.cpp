// A printer of the pcl5e driver, a monochrome PCL 5e laser, as clients print to it: every
// format becomes the 1-bit job, each page on its sheet; a PDF is Ghostscript's own
// black-and-white render, and a black-and-white raster from the client prints dot for dot.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/ghostscript_pages.h"
#include "support/images.h"
#include "support/job_parser.h"
#include "support/printer_app_server.h"
#include "support/pwg_pages.h"
#include "support/runs.h"

namespace ppm2pcl {
namespace {

using testing::JobAttribute;

constexpr auto job_timeout = std::chrono::seconds(300);
const std::string data = PPM2PCL_TEST_DATA_DIR;

class MonoPrinter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ =
        testing::start_with_pdf(PPM2PCL_PRINTER_APP, data + "/three_pages.ps", &pdf_, &problem_);
  }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(server_ && problem_.empty()) << problem_;
    name_ = "mono" + std::to_string(++printers_);
    printer_ = std::make_unique<testing::SocketPrinter>();
    std::string problem;
    ASSERT_TRUE(server_->create_printer(name_, printer_->uri(), &problem,
                                        {testing::Access::Via::local_socket, "", ""}, "pcl5e"))
        << problem;
  }

  // Prints `file`; its pages, parsed, where it printed.
  std::vector<testing::ParsedPage> print(const std::string& file, const std::string& format,
                                         const std::vector<JobAttribute>& attributes = {}) {
    std::string problem;
    const int job = server_->print_job(name_, file, format, attributes, &problem);
    EXPECT_NE(job, 0) << problem;
    const testing::PrintedJob printed = server_->wait_for_job(name_, job, job_timeout);
    EXPECT_EQ(printed.state, testing::job_finished) << printed.message;
    const std::vector<std::string> jobs = printer_->jobs(++jobs_printed_, std::chrono::seconds(30));
    if (printed.state != testing::job_finished || jobs.size() < jobs_printed_) {
      return {};
    }
    const std::string& bytes = jobs[jobs_printed_ - 1];
    EXPECT_EQ(bytes.find("\x1b*v"), std::string::npos) << "colour PCL in the job";
    const auto parsed = testing::parse_job(bytes, &problem);
    EXPECT_TRUE(parsed) << problem;
    return parsed ? parsed->pages : std::vector<testing::ParsedPage>{};
  }

  // Makes `output` from `document` with Ghostscript's device and options.
  static void render(const std::string& document, const std::string& output,
                     const std::vector<std::string>& device) {
    std::vector<std::string> words{"gs",      "-q",        "-dSAFER",
                                   "-dBATCH", "-dNOPAUSE", "-sOutputFile=" + output};
    words.insert(words.end(), device.begin(), device.end());
    words.push_back(document);
    const testing::RunResult made = testing::run_executable(words);
    ASSERT_EQ(made.status, 0) << made.err;
  }

  static std::unique_ptr<testing::PrinterAppServer> server_;
  static std::string problem_;
  static std::string pdf_;
  static int printers_;
  std::string name_;
  std::unique_ptr<testing::SocketPrinter> printer_;
  std::size_t jobs_printed_ = 0;
};

std::unique_ptr<testing::PrinterAppServer> MonoPrinter::server_;
std::string MonoPrinter::problem_;
std::string MonoPrinter::pdf_;
int MonoPrinter::printers_ = 0;

// The driver says what a monochrome laser is: monochrome only, black raster of 1 bit among its
// types, and one black toner of unknown level where the printer says nothing of it.
TEST_F(MonoPrinter, IsAMonochromeLaserWithOneToner) {
  std::vector<std::string> attributes;
  for (int attempt = 0; attempt < 100; ++attempt) {
    attributes = server_->printer_attributes(name_);
    if (std::find(attributes.begin(), attributes.end(), "printer-supply-description=Black Toner") !=
        attributes.end()) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  for (const char* expected :
       {"printer-make-and-model=Generic PCL 5e Laser", "print-color-mode-supported=monochrome",
        "printer-supply-description=Black Toner", "color-supported=false"}) {
    EXPECT_NE(std::find(attributes.begin(), attributes.end(), expected), attributes.end())
        << expected;
  }
  bool black_1 = false;
  for (const std::string& attribute : attributes) {
    black_1 = black_1 || (attribute.starts_with("pwg-raster-document-type-supported=") &&
                          attribute.find("black_1") != std::string::npos);
  }
  EXPECT_TRUE(black_1);
}

// At 300 dpi (draft) and 600, every page is Ghostscript's black-and-white render of it.
TEST_F(MonoPrinter, APdfIsGhostscriptsBlackAndWhite) {
  for (const auto& [quality, resolution] :
       std::vector<std::pair<const char*, int>>{{"3", 300}, {"4", 600}}) {
    SCOPED_TRACE(resolution);
    const auto rendered =
        testing::ghostscript_pages(pdf_, "letter", resolution, {"-sDEVICE=pbmraw"});
    ASSERT_EQ(rendered.size(), 3u);
    const std::vector<testing::ParsedPage> pages =
        print(pdf_, "application/pdf", {{"print-quality", quality}});
    ASSERT_EQ(pages.size(), rendered.size());
    for (std::size_t page = 0; page < pages.size(); ++page) {
      SCOPED_TRACE("page " + std::to_string(page + 1));
      EXPECT_TRUE(pages[page].one_bit);
      EXPECT_NEAR(pages[page].placement.left, 0, 1e-6);
      EXPECT_NEAR(pages[page].placement.top, 0, 1e-6);
      EXPECT_TRUE(pages[page].pixels == rendered[page]);
    }
  }
}

// PWG black_1 pages, a portrait one and a landscape one, on letter at 300 dpi (draft) one-sided
// and on A4 and letter at 600 with each duplex mode: every page dot for dot, corner on corner,
// the second on the back of the first's sheet in a duplex job.
TEST_F(MonoPrinter, BlackRasterPrintsDotForDotOnBothSides) {
  struct Case {
    const char* paper;
    int width, height;  // the paper's, in points
    int resolution;
    const char* quality;
    const char* sides;
    const char* media;
  };
  for (const Case& test :
       {Case{"letter", 612, 792, 300, "3", "one-sided", "na_letter_8.5x11in"},
        Case{"a4", 595, 842, 600, "4", "two-sided-long-edge", "iso_a4_210x297mm"},
        Case{"letter", 612, 792, 600, "4", "two-sided-short-edge", "na_letter_8.5x11in"}}) {
    SCOPED_TRACE(std::string(test.paper) + " at " + std::to_string(test.resolution) + ", " +
                 test.sides);
    const std::string folder =
        server_->folder() + "/" + test.paper + std::to_string(test.resolution) + test.sides;
    std::filesystem::create_directories(folder);
    const std::string document = folder + "/two_pages.ps";
    const std::string size = std::to_string(test.width) + " " + std::to_string(test.height);
    const std::string turned = std::to_string(test.height) + " " + std::to_string(test.width);
    ASSERT_TRUE(testing::write_file(
        document, "%!PS\n<< /PageSize [" + size +
                      "] >> setpagedevice\n"
                      "/Helvetica findfont 30 scalefont setfont 60 500 moveto (Portrait) show\n"
                      "3 setlinewidth 40 40 moveto 500 700 lineto stroke 300 200 120 80 rectfill\n"
                      "showpage\n"
                      "<< /PageSize [" +
                      turned +
                      "] >> setpagedevice\n"
                      "/Helvetica findfont 30 scalefont setfont 60 400 moveto (Landscape) show\n"
                      "50 50 300 100 rectfill showpage\n"));
    const std::string raster = folder + "/two_pages.pwg";
    render(document, raster,
           {"-sDEVICE=pwgraster", "-dcupsColorSpace=3", "-dcupsBitsPerColor=1",
            "-r" + std::to_string(test.resolution)});
    // The pages as the raster holds them.
    const std::vector<testing::PagePixels> sent = testing::black_1_pages(raster);
    ASSERT_EQ(sent.size(), 2u);
    const std::vector<testing::ParsedPage> pages =
        print(raster, "image/pwg-raster",
              {{"print-quality", test.quality}, {"sides", test.sides}, {"media", test.media}});
    ASSERT_EQ(pages.size(), 2u);
    for (std::size_t page = 0; page < pages.size(); ++page) {
      SCOPED_TRACE("page " + std::to_string(page + 1));
      const testing::SheetPlacement& at = pages[page].placement;
      EXPECT_EQ(at.landscape, page == 1);
      EXPECT_NEAR(at.left, 0, 1e-6);
      EXPECT_NEAR(at.top, 0, 1e-6);
      EXPECT_EQ(at.back_side, page == 1 && std::string(test.sides) != "one-sided");
      testing::PagePixels expected = sent[page];
      // PAPPL 1.3.1 hands over no more rows than the job's page has (A4 at 600 dpi: 7015 of
      // Ghostscript's 7017); the rows left out are white here.
      ASSERT_LE(pages[page].pixels.size(), expected.size());
      ASSERT_GE(pages[page].pixels.size() + 2, expected.size());
      for (std::size_t row = pages[page].pixels.size(); row < expected.size(); ++row) {
        EXPECT_EQ(std::count(expected[row].begin(), expected[row].end(), 255),
                  static_cast<long>(expected[row].size()));
      }
      expected.resize(pages[page].pixels.size());
      EXPECT_TRUE(pages[page].pixels == expected);
    }
  }
}

// PWG black_1 pages (as a driverless CUPS queue sends a black-and-white document) print dot for
// dot; sGray and sRGB PWG and URF, JPEG, PNG and a portable map print dithered, each page on its
// sheet.
TEST_F(MonoPrinter, EveryFormatPrintsOnItsSheet) {
  const std::string lines = server_->folder() + "/lines.ps";
  ASSERT_TRUE(testing::write_file(
      lines,
      "%!PS\n/Helvetica findfont 24 scalefont setfont 72 700 moveto (Black and white) show\n"
      "4 setlinewidth 72 72 moveto 540 720 lineto stroke 100 100 200 50 rectfill showpage\n"));
  // PAPPL 1.3.1 hands a black_1 page over as 8-bit grey at the job's resolution, black and
  // white swapped (client_black_pages.h): at 300 dpi under draft, at 600 under normal quality.
  for (const auto& [quality, resolution] :
       std::vector<std::pair<const char*, int>>{{"3", 300}, {"4", 600}}) {
    SCOPED_TRACE(resolution);
    const std::string black_1 = server_->folder() + "/lines" + std::to_string(resolution) + ".pwg";
    render(lines, black_1,
           {"-sDEVICE=pwgraster", "-dcupsColorSpace=3", "-dcupsBitsPerColor=1",
            "-r" + std::to_string(resolution), "-sPAPERSIZE=letter"});
    const auto rendered =
        testing::ghostscript_pages(lines, "letter", resolution, {"-sDEVICE=pbmraw"});
    ASSERT_EQ(rendered.size(), 1u);
    const std::vector<testing::ParsedPage> exact =
        print(black_1, "image/pwg-raster", {{"print-quality", quality}});
    ASSERT_EQ(exact.size(), 1u);
    EXPECT_TRUE(exact[0].pixels == rendered[0]);
  }

  const std::string picture = server_->folder() + "/picture.ps";
  ASSERT_TRUE(testing::write_file(
      picture,
      "%!PS\n<< /PageSize [200 150] >> setpagedevice\n0.3 0.6 0.9 setrgbcolor 0 0 200 150 "
      "rectfill\n0.8 0.2 0.1 setrgbcolor 100 0 100 150 rectfill\nshowpage\n"));
  const std::string folder = server_->folder();
  struct Document {
    std::string file;
    const char* format;
  };
  std::vector<Document> documents{
      {folder + "/grey.pwg", "image/pwg-raster"},       {folder + "/grey.urf", "image/urf"},
      {folder + "/colour.pwg", "image/pwg-raster"},     {folder + "/colour.urf", "image/urf"},
      {folder + "/picture.jpg", "image/jpeg"},          {folder + "/picture.png", "image/png"},
      {folder + "/page.ppm", "image/x-portable-anymap"}};
  render(pdf_, documents[0].file,
         {"-sDEVICE=pwgraster", "-dcupsColorSpace=18", "-dcupsBitsPerColor=8", "-r300",
          "-sPAPERSIZE=letter", "-dFIXEDMEDIA", "-dFitPage"});
  render(pdf_, documents[1].file,
         {"-sDEVICE=urf", "-dcupsColorSpace=18", "-dcupsBitsPerColor=8", "-r300",
          "-sPAPERSIZE=letter", "-dFIXEDMEDIA", "-dFitPage"});
  // A printer without colour lists srgb_8 too, as clients send sRGB whatever the printer.
  render(pdf_, documents[2].file,
         {"-sDEVICE=pwgraster", "-dcupsColorSpace=19", "-dcupsBitsPerColor=8", "-r300",
          "-sPAPERSIZE=letter", "-dFIXEDMEDIA", "-dFitPage"});
  render(pdf_, documents[3].file,
         {"-sDEVICE=urf", "-dcupsColorSpace=19", "-dcupsBitsPerColor=8", "-r300",
          "-sPAPERSIZE=letter", "-dFIXEDMEDIA", "-dFitPage"});
  render(picture, documents[4].file, {"-sDEVICE=jpeg", "-r72"});
  render(picture, documents[5].file, {"-sDEVICE=png16m", "-r72"});
  ASSERT_TRUE(testing::write_file(documents[6].file, testing::page_ppm(2550, 3300)));
  for (const Document& document : documents) {
    SCOPED_TRACE(document.format);
    const std::vector<testing::ParsedPage> pages = print(document.file, document.format);
    ASSERT_FALSE(pages.empty());
    for (const testing::ParsedPage& page : pages) {
      EXPECT_TRUE(page.one_bit);
      EXPECT_EQ(page.placement.paper_code, 2);
      const testing::SheetPlacement& at = page.placement;
      EXPECT_GE(at.left, 0);
      EXPECT_GE(at.top, 0);
      EXPECT_LE(at.left + static_cast<double>(page.announced_cols), at.sheet_width + 1);
      EXPECT_LE(at.top + static_cast<double>(page.announced_rows), at.sheet_height + 1);
      std::size_t black = 0;
      for (const auto& row : page.pixels) {
        black += static_cast<std::size_t>(std::count(row.begin(), row.end(), 0)) / 3;
      }
      EXPECT_GT(black, 0u) << "a blank page";
    }
  }
}

}  // namespace
}  // namespace ppm2pcl
