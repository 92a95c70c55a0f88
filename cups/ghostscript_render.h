// Ghostscript, started without a shell, renders a PDF or PostScript document as a stream of PPM
// pages on one paper at one resolution, each page fitted to the sheet.
//
// Its output streams are the filter's own pipes: the pages on one, and on the other its
// messages together with whatever the document prints. A thread passes each line of the second
// on to CUPS as a DEBUG line, reduced to text that cannot be a line of its own, so that no
// document can speak to the scheduler.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "print_options.h"

namespace ppm2pcl::cups {

class GhostscriptRender {
 public:
  // Starts `gs` (found on $PATH) on `document`, a file name, or empty for standard input, to
  // render the pages of `page_list` ("1-3,5,7-", as page_ranges_text writes it; empty for every
  // page). Returns nothing, with `problem` set, where Ghostscript cannot be started.
  static std::optional<GhostscriptRender> start(const std::string& document, const PpdPaper& paper,
                                                int resolution, const std::string& page_list,
                                                std::string* problem);

  GhostscriptRender(GhostscriptRender&& other) noexcept;
  GhostscriptRender& operator=(GhostscriptRender&&) = delete;
  ~GhostscriptRender();

  // The pages, for reading; whoever reads them owns the stream and closes it.
  std::FILE* pages() const { return pages_; }
  pid_t process() const { return process_; }

  // Waits for Ghostscript to end, once its pages are read in full or the reading has stopped
  // and the stream is closed (a Ghostscript still writing then gets a broken pipe, and is
  // stopped if it goes on; where the run was asked to stop, at once). Returns what went wrong,
  // or nothing where it rendered the whole document or only stopped because the reading did.
  // Its last messages have been passed on when this returns.
  std::optional<std::string> finish();

 private:
  GhostscriptRender(pid_t process, std::FILE* pages, int messages);
  void stop() noexcept;

  pid_t process_;
  std::FILE* pages_;
  std::thread messages_;  // passes Ghostscript's messages on
};

// Passes every line that can be read from `descriptor` to CUPS as "DEBUG: gs: <line>", reduced
// by status_text, until the end of the input; closes the descriptor.
void pass_on_messages(int descriptor);

// The command line of the Ghostscript run, program name first.
std::vector<std::string> ghostscript_arguments(const std::string& document, const PpdPaper& paper,
                                               int resolution, const std::string& page_list);

}  // namespace ppm2pcl::cups
