// A document rendered for the conversion: by one Ghostscript run, or, for a PDF of several
// pages on a machine of several cores, by two runs that take its pages by turns (see
// page_sharing.h). The conversion reads the pages by turns, page 1 from the first run, page 2
// from the second and so on, and the pages and their bytes are the same either way.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/ghostscript_render.h"
#include "tesarn/input.h"

namespace ppm2pcl {

// How many Ghostscript runs render a document: as the document and the machine allow, or one.
// How a render is shared: as ghostscript_runs() says (automatic), by two runs wherever the
// document can be shared (shared), or by one run (single).
enum class RenderSharing { automatic, shared, single };

class DocumentRender {
 public:
  // Starts the render of the request. A PDF file is shared between two runs where the machine
  // has more than one core, the pages asked for can be listed before it is read, it has more
  // than one of them and Ghostscript finds every page (pdf_page_count, which runs while the
  // first run starts). Each line of the runs' messages goes to `messages`, one at a time.
  // Returns nothing, with `problem` set, where Ghostscript cannot be started.
  static std::optional<DocumentRender> start(const RenderRequest& request, MessageSink messages,
                                             std::string* problem,
                                             RenderSharing sharing = RenderSharing::automatic);

  DocumentRender(DocumentRender&&) noexcept = default;
  DocumentRender& operator=(DocumentRender&&) = delete;
  ~DocumentRender() = default;

  // The pages of each run as a stream named `name`, in the order of the runs (page 1 comes from
  // the first), for reading once; the streams own them.
  std::vector<tesarn::input_stream> pages(const std::string& name);

  // How many runs render the document.
  std::size_t runs() const { return runs_.size(); }

  // Waits for every run to end, as GhostscriptRender::finish does, once the streams are closed.
  // Returns the first run's failure, or nothing.
  std::optional<std::string> finish();

 private:
  explicit DocumentRender(std::vector<GhostscriptRender> runs) : runs_(std::move(runs)) {}

  std::vector<GhostscriptRender> runs_;
};

}  // namespace ppm2pcl
