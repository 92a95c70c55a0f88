// A document rendered by two Ghostscript runs that take its pages by turns gives the job that
// one run gives, byte for byte: the same pages in the same order, for PDFs of one, two and nine
// pages, with and without a page list, and for PostScript, which one run renders. A PDF whose
// page tree lacks a page, which Ghostscript leaves out and goes on after, is rendered by one run,
// since two by turns would put the pages after it out of order. Without Ghostscript these tests
// fail.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "conversion.h"
#include "render/document_render.h"
#include "render/page_sharing.h"
#include "support/job_parser.h"
#include "support/runs.h"
#include "tesarn/exit_request.h"

namespace ppm2pcl {
namespace {

// A folder of documents made once from thirty_pages.ps: PDFs and PostScript of 1, 2 and 9 pages.
struct Documents {
  Documents() {
    char folder_template[] = "/tmp/ppm2pcl-shared-XXXXXX";
    folder = mkdtemp(folder_template) != nullptr ? folder_template : "/nonexistent";
    for (const int pages : {1, 2, 9}) {
      for (const char* device : {"pdfwrite", "ps2write"}) {
        const std::string path = named(pages, device);
        made =
            made && testing::run_executable(
                        {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                         std::string("-sDEVICE=") + device, "-dLastPage=" + std::to_string(pages),
                         "-sOutputFile=" + path, PPM2PCL_TEST_DATA_DIR "/thirty_pages.ps"})
                            .status == 0;
      }
    }
  }
  ~Documents() { std::filesystem::remove_all(folder); }
  std::string named(int pages, const std::string& device) const {
    return folder + "/" + std::to_string(pages) + (device == "pdfwrite" ? ".pdf" : ".ps");
  }
  std::string folder;
  bool made = true;
};

const Documents& documents() {
  static const Documents made;
  return made;
}

struct RenderedJob {
  std::size_t runs = 0;
  std::string job;
  std::string failure;
};

// The document converted as the CUPS filter and the printer application convert it, at 150 dpi
// on letter.
RenderedJob rendered_job(const std::string& document, const std::string& page_list,
                         RenderSharing sharing) {
  RenderRequest request;
  request.document = document;
  request.sheet = {612, 792};
  request.resolution = 150;
  request.page_list = page_list;
  RenderedJob rendered;
  std::string problem;
  std::optional<DocumentRender> render = DocumentRender::start(
      request, [](const std::string&) {}, &problem, sharing);
  if (!render) {
    rendered.failure = problem;
    return rendered;
  }
  rendered.runs = render->runs();
  JobSettings settings;
  settings.resolution = 150;
  settings.compact = true;
  settings.multipage = true;
  testing::CapturedStream output;
  testing::CapturedStream messages;
  try {
    std::vector<tesarn::input_stream> pages = render->pages("document");
    convert_document(settings, pages, output.file(), messages.file());
  } catch (const tesarn::exit_request& request) {
    rendered.failure = request.what();
  }
  const std::optional<std::string> render_failure = render->finish();
  if (render_failure) {
    rendered.failure += *render_failure;
  }
  rendered.job = output.contents();
  return rendered;
}

// The runs of a shared render, which the tests ask for on any machine: two, for more than one
// page.
std::size_t shared_runs(std::size_t pages) {
  return pages > 1 ? 2 : 1;
}

// The number of pages of a job.
std::size_t page_count(const std::string& job) {
  std::string problem;
  const std::optional<testing::ParsedJob> parsed = testing::parse_job(job, &problem);
  EXPECT_TRUE(parsed) << problem;
  return parsed ? parsed->pages.size() : 0;
}

TEST(DocumentRender, TwoRunsByTurnsGiveTheJobOfOne) {
  ASSERT_TRUE(documents().made) << "Ghostscript (gs) is needed for these tests";
  struct Case {
    int pages;
    const char* device;
    std::string page_list;
    std::size_t printed;
  };
  const std::vector<Case> cases = {
      {1, "pdfwrite", "", 1},      {2, "pdfwrite", "", 2},       {9, "pdfwrite", "", 9},
      {9, "pdfwrite", "2-5,8", 5}, {9, "pdfwrite", "3,7-12", 4}, {9, "pdfwrite", "4-", 6},
      {1, "ps2write", "", 1},      {9, "ps2write", "", 9},       {9, "ps2write", "2-5,8", 5},
  };
  for (const Case& c : cases) {
    const std::string document = documents().named(c.pages, c.device);
    SCOPED_TRACE(document + " pages " + c.page_list);
    const RenderedJob one = rendered_job(document, c.page_list, RenderSharing::single);
    const RenderedJob shared = rendered_job(document, c.page_list, RenderSharing::shared);
    ASSERT_EQ(one.failure, "");
    ASSERT_EQ(shared.failure, "");
    EXPECT_EQ(one.runs, 1u);
    EXPECT_EQ(page_count(one.job), c.printed);
    // PostScript, and a list with an open end, are rendered by one run.
    const bool sharable = std::string(c.device) == "pdfwrite" && c.page_list != "4-";
    EXPECT_EQ(shared.runs, sharable ? shared_runs(c.printed) : 1u);
    ASSERT_FALSE(one.job.empty());
    EXPECT_TRUE(shared.job == one.job) << shared.job.size() << " bytes against " << one.job.size();
  }
}

// A PDF of five pages whose page tree holds pages 1 and 2, a branch that names a missing page
// object for page 3, and a branch with pages 4 and 5: Ghostscript renders 1, 2, 4 and 5.
std::string pdf_missing_its_third_page() {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [5 0 R 6 0 R 3 0 R 4 0 R] /Count 5 /MediaBox [0 0 612 792] >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [99 0 R] /Count 1 >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [8 0 R 9 0 R] /Count 2 >>"};
  const int parents[5] = {2, 2, 3, 4, 4};
  for (int page = 0; page < 5; ++page) {
    objects.push_back("<< /Type /Page /Parent " + std::to_string(parents[page]) +
                      " 0 R /Contents " + std::to_string(10 + page) + " 0 R >>");
  }
  for (int page = 0; page < 5; ++page) {
    // A box whose width tells the pages apart.
    const std::string drawing = "0 0 1 rg 72 72 " + std::to_string(40 * (page + 1)) + " 100 re f";
    objects.push_back("<< /Length " + std::to_string(drawing.size()) + " >>\nstream\n" + drawing +
                      "\nendstream");
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t index = 0; index < objects.size(); ++index) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
  }
  const std::size_t table = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
  return pdf;
}

// The width of each page's blue box, in points, measured along the row through its middle.
std::vector<int> box_widths(const std::string& job) {
  std::vector<int> widths;
  std::string problem;
  const std::optional<testing::ParsedJob> parsed = testing::parse_job(job, &problem);
  EXPECT_TRUE(parsed) << problem;
  if (!parsed) {
    return widths;
  }
  for (const testing::ParsedPage& page : parsed->pages) {
    // The box stands from 72 to 172 points above the bottom of the 792-point page.
    const std::size_t row = static_cast<std::size_t>((792 - 122) * 150 / 72);
    int blue = 0;
    if (row < page.pixels.size()) {
      const auto& pixels = page.pixels[row];
      for (std::size_t at = 0; at + 2 < pixels.size(); at += 3) {
        blue += pixels[at] < 64 && pixels[at + 1] < 64 && pixels[at + 2] > 192 ? 1 : 0;
      }
    }
    widths.push_back(static_cast<int>(blue * 72.0 / 150 + 0.5));
  }
  return widths;
}

TEST(DocumentRender, APdfThatLacksAPageIsRenderedByOneRunInOrder) {
  const testing::TemporaryFile document(pdf_missing_its_third_page(), ".pdf");
  const RenderedJob shared = rendered_job(document.path(), "", RenderSharing::shared);
  ASSERT_EQ(shared.failure, "");
  EXPECT_EQ(shared.runs, 1u);
  // Pages 1, 2, 4 and 5, each told by its box, in their order.
  EXPECT_EQ(box_widths(shared.job), (std::vector<int>{40, 80, 160, 200}));
}

TEST(PageSharing, ListsThePagesOfEachRun) {
  EXPECT_EQ(listed_pages(""), std::vector<int>{});
  EXPECT_EQ(listed_pages("2-4,7"), (std::vector<int>{2, 3, 4, 7}));
  EXPECT_EQ(listed_pages("3-"), std::nullopt);
  EXPECT_EQ(listed_pages("1-" + std::to_string(most_shared_pages + 1)), std::nullopt);
  EXPECT_EQ(listed_pages("1-2000,3000-6000"), std::nullopt);

  const std::vector<int> pages = {2, 3, 4, 7, 9};
  EXPECT_EQ(shared_page_list({}, 0), "odd");
  EXPECT_EQ(shared_page_list({}, 1), "even");
  EXPECT_EQ(shared_page_list(pages, 0), "2,4,9");
  EXPECT_EQ(shared_page_list(pages, 1), "3,7");
  // Of a document's pages, those that it has.
  EXPECT_EQ(shared_page_count({}, 1, 1), 0);
  EXPECT_EQ(shared_page_count({}, 1, 9), 4);
  EXPECT_EQ(shared_page_count(pages, 1, 5), 1);
  EXPECT_EQ(shared_page_count(pages, 1, 2), 0);
}

}  // namespace
}  // namespace ppm2pcl
