// Ghostscript, started without a shell, renders a PDF or PostScript document as a stream of PPM
// pages on one paper at one resolution, each page fitted to the sheet. The CUPS filter and the
// printer application both render documents through it.
//
// Its output streams are the caller's own pipes: the pages on one, and on the other its
// messages together with whatever the document prints. A thread hands each line of the second to
// the caller, without its control characters and cut at a bounded length, so that no document
// can write a line of its own where the caller reports (CUPS's status channel, a server's log).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ppm2pcl {

// The sheet that the pages are rendered for, in points (1/72 inch).
struct RenderSheet {
  int width_points;
  int height_points;
};

// What to render: `document`, a file name or empty for standard input; the pages of
// `page_list` ("1-3,5,7-", as page_ranges_text writes it; empty for every page); in grey (PGM
// pages) rather than colour where `grey` says so, and in black and white (PBM pages, with
// Ghostscript's own halftoning) for a monochrome printer where `one_bit` says so.
struct RenderRequest {
  std::string document;
  RenderSheet sheet;
  int resolution = 600;
  std::string page_list;
  bool grey = false;
  bool one_bit = false;
  // Ghostscript's -dRenderIntent for the colour conversions of the document: 0 perceptual,
  // 1 relative colorimetric (Ghostscript's own default), 2 saturation, 3 absolute
  // colorimetric; -1 sends none.
  int rendering_intent = -1;
  // Where not empty, Ghostscript's temporary folder: a folder of the job's own, so that a
  // document can touch nothing else (start_ghostscript).
  std::string temporary_folder{};
  // Where not empty, a file of more arguments, which Ghostscript reads with @: what must not be
  // on a command line, which every user sees, such as a PDF's password (ghostscript_secret.h).
  std::string arguments_file{};
};

// The most bytes of a line of Ghostscript's messages that are passed on.
inline constexpr std::size_t longest_message_line = 1024;

// Takes one line of Ghostscript's messages, already reduced.
using MessageSink = std::function<void(const std::string& line)>;

class GhostscriptRender {
 public:
  // Starts `gs` (found on $PATH) on the request. Each line of its messages goes to `messages`,
  // on a thread of its own. Returns nothing, with `problem` set, where Ghostscript cannot be
  // started.
  static std::optional<GhostscriptRender> start(const RenderRequest& request, MessageSink messages,
                                                std::string* problem);

  GhostscriptRender(GhostscriptRender&& other) noexcept;
  GhostscriptRender& operator=(GhostscriptRender&&) = delete;
  ~GhostscriptRender();

  // The pages, for reading; whoever reads them owns the stream and closes it.
  std::FILE* pages() const { return pages_; }

  // Waits for Ghostscript to end, once its pages are read in full or the reading has stopped
  // and the stream is closed (a Ghostscript still writing then gets a broken pipe, and is
  // stopped if it goes on; where the run was asked to stop, at once). Returns what went wrong,
  // or nothing where it rendered the whole document or only stopped because the reading did.
  // Its last messages have been passed on when this returns.
  std::optional<std::string> finish();

 private:
  GhostscriptRender(pid_t process, std::FILE* pages, int messages, MessageSink sink);
  void stop() noexcept;

  pid_t process_;
  std::FILE* pages_;
  std::thread messages_;  // passes Ghostscript's messages on
};

// Hands every line that can be read from `descriptor` to `sink`, without control characters and
// cut after longest_message_line bytes (where " [cut]" says so), until the end of the input;
// closes the descriptor.
void pass_on_messages(int descriptor, const MessageSink& sink);

// The command line of the Ghostscript run, program name first.
std::vector<std::string> ghostscript_arguments(const RenderRequest& request);

}  // namespace ppm2pcl
