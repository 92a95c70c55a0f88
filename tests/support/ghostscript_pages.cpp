/*
 * Runs the gs program to turn a document into one PPM file per page in a temporary folder, reads
 * those files back as pixels and removes the folder. It also converts PostScript to PDF with the
 * same program.
 */
#include "support/ghostscript_pages.h"

#include <cstdlib>
#include <filesystem>

#include "support/images.h"
#include "support/runs.h"

namespace ppm2pcl::testing {

std::vector<PagePixels> ghostscript_pages(const std::string& document, const std::string& paper,
                                          int resolution, const std::vector<std::string>& options) {
  char folder_template[] = "/tmp/ppm2pcl-render-XXXXXX";
  if (mkdtemp(folder_template) == nullptr) {
    return {};
  }
  const std::string folder = folder_template;
  std::vector<PagePixels> pages;
  std::vector<std::string> words = {"gs",
                                    "-q",
                                    "-dSAFER",
                                    "-dBATCH",
                                    "-dNOPAUSE",
                                    "-sDEVICE=ppmraw",
                                    "-r" + std::to_string(resolution),
                                    "-sPAPERSIZE=" + paper,
                                    "-dFIXEDMEDIA",
                                    "-dFitPage",
                                    "-sOutputFile=" + folder + "/page%d.ppm"};
  // The caller's options must come before the document, because gs handles its arguments in order.
  words.insert(words.end(), options.begin(), options.end());
  words.push_back(document);
  const RunResult run = run_executable(words);
  // The %d in the output name counts from 1, and the first number without a file marks the end.
  // After a failed run the loop does not start, so pages written before the failure are not
  // returned.
  for (int page = 1; run.status == 0; ++page) {
    const std::string path = folder + "/page" + std::to_string(page) + ".ppm";
    if (!std::filesystem::exists(path)) {
      break;
    }
    pages.push_back(file_pixels(path));
  }
  std::filesystem::remove_all(folder);
  return pages;
}

bool write_pdf(const std::string& postscript, const std::string& pdf) {
  return run_executable({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                         "-sOutputFile=" + pdf, postscript})
             .status == 0;
}

}  // namespace ppm2pcl::testing
