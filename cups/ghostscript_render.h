// Ghostscript, started without a shell, renders a PDF or PostScript document as a stream of PPM
// pages on one paper at one resolution, each page fitted to the sheet.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "print_options.h"

namespace ppm2pcl::cups {

class GhostscriptRender {
 public:
  // Starts `gs` (found on $PATH) on `document`, a file name, or empty for standard input.
  // Returns nothing, with `problem` set, where Ghostscript cannot be started.
  static std::optional<GhostscriptRender> start(const std::string& document, const PpdPaper& paper,
                                                int resolution, std::string* problem);

  GhostscriptRender(GhostscriptRender&& other) noexcept;
  GhostscriptRender& operator=(GhostscriptRender&&) = delete;
  ~GhostscriptRender();

  // The pages, for reading; whoever reads them owns the stream and closes it.
  std::FILE* pages() const { return pages_; }
  pid_t process() const { return process_; }

  // Waits for Ghostscript to end, once its pages are read in full or the reading has stopped
  // and the stream is closed (a Ghostscript still writing then gets a broken pipe, and is
  // stopped if it goes on). Returns what went wrong, or nothing where it rendered the whole
  // document or only stopped because the reading did.
  std::optional<std::string> finish();

 private:
  GhostscriptRender(pid_t process, std::FILE* pages) : process_(process), pages_(pages) {}

  pid_t process_;
  std::FILE* pages_;
};

// The command line of the Ghostscript run, program name first.
std::vector<std::string> ghostscript_arguments(const std::string& document, const PpdPaper& paper,
                                               int resolution);

}  // namespace ppm2pcl::cups
