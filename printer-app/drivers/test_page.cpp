/*
 * Builds the test page by putting the printer's name, paper and tray as PostScript definitions
 * into the built-in source, then writes it to a temporary file. test_page only makes the text;
 * write_test_page gets the facts from PAPPL, calls it and handles the file.
 */
#include "drivers/test_page.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ppm2pcl::printer_app {

namespace {

// A PostScript hexadecimal string: whatever the text holds, it stays data.
std::string hex_string(std::string_view text) {
  constexpr char digits[] = "0123456789abcdef";
  std::string out = "<";
  for (const char letter : text) {
    // The cast keeps bytes above 0x7F from becoming negative indexes. "A4" comes out as <4134>.
    out += digits[static_cast<unsigned char>(letter) >> 4];
    out += digits[static_cast<unsigned char>(letter) & 0xf];
  }
  return out + ">";
}

}  // namespace

std::string test_page(std::string_view printer_name, std::string_view paper,
                      std::string_view tray) {
  const std::string facts = "/TestPrinterName " + hex_string(printer_name) + " def\n" +
                            "/TestPaper " + hex_string(paper) + " def\n" + "/TestTray " +
                            hex_string(tray) + " def\n";
  // After the comments, so that the file still opens as PostScript.
  constexpr std::string_view end_of_comments = "%%EndComments\n";
  std::string page(test_page_source);
  const std::size_t at = page.find(end_of_comments);
  // The definitions go in before the page's code, which can then use them. Where the source has no
  // such comment line, they go to the very front.
  page.insert(at == std::string::npos ? 0 : at + end_of_comments.size(), facts);
  return page;
}

const char* write_test_page(pappl_printer_t* printer, char* buffer, std::size_t size) {
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  const char* name = papplPrinterGetName(printer);
  const std::string page = test_page(name != nullptr ? name : "", data.media_default.size_name,
                                     data.media_default.source);
  // PAPPL puts the file's name into `buffer`, which is also what the caller gets back on success.
  const int file = papplCreateTempFile(buffer, size, "test-page", "ps");
  if (file < 0) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "Cannot write the test page: %s",
                    std::strerror(errno));
    return nullptr;
  }
  // A write that takes only part of the page counts as a failure too.
  const bool written = write(file, page.data(), page.size()) == static_cast<ssize_t>(page.size());
  close(file);
  if (!written) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "Cannot write the test page: %s",
                    std::strerror(errno));
    // Removes the incomplete file, since the caller gets no name to delete it by.
    unlink(buffer);
    return nullptr;
  }
  return buffer;
}

}  // namespace ppm2pcl::printer_app
