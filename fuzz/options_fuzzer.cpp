// Fuzz target: the CUPS filter's reading of a job's options. The input holds a copies argument,
// an option string as CUPS passes it and a title, split at zero bytes; the first byte says
// whether the driver's PPD is read too (bit 0), and whether the document is rendered (bit 1). Every
// job that is taken must ask for a paper of the PPD, 300 or 600 dpi, 1 to 32767 copies made one way
// or the other, page ranges in order, the conversion of a document, and a PJL job name that cannot
// be a PJL command; every job that is refused must say why.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "print_options.h"

namespace {

std::string next_part(std::string_view& rest) {
  const std::size_t end = rest.find('\0');
  const std::string part(rest.substr(0, end));
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return part;
}

bool harmless(const std::string& name) {
  if (name.size() > 80) {
    return false;
  }
  for (const char letter : name) {
    if (letter < 0x20 || letter > 0x7E || letter == '"') {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const bool with_ppd = (data[0] & 1) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string copies = next_part(rest);
  const std::string options = next_part(rest);
  const std::string title(rest);

  namespace cups = ppm2pcl::cups;
  std::string problem;
  const auto read = cups::read_print_options(title, copies.c_str(), options.c_str(),
                                             with_ppd ? PPM2PCL_CUPS_PPD : nullptr, &problem);
  if (!read) {
    if (problem.empty()) {
      std::abort();
    }
    return 0;
  }
  bool known_paper = false;
  for (const cups::PpdPaper& paper : cups::ppd_papers) {
    known_paper = known_paper || read->paper == &paper;
  }
  const bool rendered = (data[0] & 2) != 0;
  const ppm2pcl::JobSettings settings = cups::conversion_settings(*read, rendered);
  // Page ranges come in the order of the document, apart, each from its first page to its last;
  // a rendered document's pages are chosen by the renderer, and an image's scaling is its own.
  int after = 0;
  for (const ppm2pcl::PageRange& range : read->page_ranges) {
    if (range.first <= after || range.last < range.first) {
      std::abort();
    }
    after = range.last == ppm2pcl::open_end ? ppm2pcl::open_end - 1 : range.last + 1;
  }
  if (rendered ? (!settings.page_ranges.empty() || settings.fit)
               : (settings.page_ranges.size() != read->page_ranges.size() ||
                  settings.fit != (read->scaling != cups::Scaling::none))) {
    std::abort();
  }
  const int made = read->collate ? settings.document_copies : settings.copies;
  if (!known_paper || (read->resolution != 300 && read->resolution != 600) || read->copies < 1 ||
      read->copies > 32767 || !settings.compact || !settings.multipage ||
      settings.paper == nullptr || settings.resolution != read->resolution ||
      (read->copies > 1 && made != read->copies) || !settings.job_name ||
      !harmless(*settings.job_name)) {
    std::abort();
  }
  return 0;
}
