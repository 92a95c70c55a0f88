// Ghostscript's own renders of the test documents, for comparing with what a job rebuilds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ppm2pcl::testing {

using PagePixels = std::vector<std::vector<std::uint8_t>>;  // rows of red, green, blue bytes

// The pages of `document` (PDF or PostScript) as Ghostscript renders them on `paper` (its own
// name: "letter", "a4") at `resolution`, each page fitted to the sheet, with Ghostscript's
// `options` besides; empty where it fails.
std::vector<PagePixels> ghostscript_pages(const std::string& document, const std::string& paper,
                                          int resolution,
                                          const std::vector<std::string>& options = {});

// Writes the PostScript document `postscript` as the PDF `pdf`; false where Ghostscript fails.
bool write_pdf(const std::string& postscript, const std::string& pdf);

}  // namespace ppm2pcl::testing
