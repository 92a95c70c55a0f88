// Ghostscript's count of a PDF's pages, for sharing them out between two runs.
//
// A run that renders every other page must render the same pages that a run of the whole
// document renders. Ghostscript leaves out a page that its page tree cannot give (a missing or
// broken page object), and goes on with the next: two runs by turns would then put the pages
// out of order. The count is only given where Ghostscript finds every page of the document.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace ppm2pcl {

// How long the count may take before it is given up, and the document rendered by one run.
inline constexpr auto page_survey_timeout = std::chrono::seconds(3);

// The number of pages of the PDF `document` (a file name) where Ghostscript finds every one of
// them; nothing where it does not, where it cannot read the document, or where it takes longer
// than page_survey_timeout. Ghostscript's temporary folder is `temporary_folder`, and it reads more
// arguments (a password) from `arguments_file`, each where not empty.
std::optional<int> pdf_page_count(const std::string& document,
                                  const std::string& temporary_folder = "",
                                  const std::string& arguments_file = "");

// The PostScript that Ghostscript runs for the count, on the file named in its string
// /Document: the page count where every page is found, -1 where one is not.
inline constexpr const char* page_survey_program =
    "Document (r) file runpdfbegin pdfpagecount dup 1 1 3 -1 roll "
    "{ pdfgetpage null eq { pop -1 exit } if } for = quit";

}  // namespace ppm2pcl
