#include "document_render.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "render/page_sharing.h"
#include "render/pdf_page_survey.h"

namespace ppm2pcl {

namespace {

// The page list of a shared render, or nothing where the request is rendered by one run.
std::optional<std::vector<int>> sharable_pages(const RenderRequest& request,
                                               RenderSharing sharing) {
  if (sharing == RenderSharing::single || request.document.empty() ||
      (sharing == RenderSharing::automatic && ghostscript_runs() < 2)) {
    return std::nullopt;
  }
  std::optional<std::vector<int>> pages = listed_pages(request.page_list);
  if (!pages || pages->size() == 1 || !is_pdf_file(request.document)) {
    return std::nullopt;
  }
  return pages;
}

// Gives up a run whose pages nobody will read.
void abandon(std::optional<GhostscriptRender>& run) {
  std::fclose(run->pages());
  run.reset();
}

}  // namespace

std::optional<DocumentRender> DocumentRender::start(const RenderRequest& request,
                                                    MessageSink messages, std::string* problem,
                                                    RenderSharing sharing) {
  // The runs pass their messages on from threads of their own, one line at a time.
  auto lock = std::make_shared<std::mutex>();
  MessageSink serial = [lock, sink = std::move(messages)](const std::string& line) {
    const std::lock_guard hold(*lock);
    sink(line);
  };
  // The document of the runs started, in the order of their pages.
  const auto rendered_by = [](std::optional<GhostscriptRender>& first,
                              std::optional<GhostscriptRender> second = std::nullopt) {
    std::vector<GhostscriptRender> runs;
    runs.push_back(std::move(*first));
    if (second) {
      runs.push_back(std::move(*second));
    }
    return DocumentRender(std::move(runs));
  };
  const auto alone = [&]() -> std::optional<DocumentRender> {
    std::optional<GhostscriptRender> run = GhostscriptRender::start(request, serial, problem);
    if (!run) {
      return std::nullopt;
    }
    return rendered_by(run);
  };
  const std::optional<std::vector<int>> pages = sharable_pages(request, sharing);
  if (!pages) {
    return alone();
  }
  // The first run starts at once; Ghostscript counts the pages meanwhile, in about the time
  // the first run takes to start.
  RenderRequest first_request = request;
  first_request.page_list = shared_page_list(*pages, 0);
  std::optional<GhostscriptRender> first = GhostscriptRender::start(first_request, serial, problem);
  if (!first) {
    return std::nullopt;
  }
  const std::optional<int> page_count =
      pdf_page_count(request.document, request.temporary_folder, request.arguments_file);
  if (!page_count) {
    // Ghostscript leaves a page out, or cannot count them: one run keeps the pages in order.
    abandon(first);
    return alone();
  }
  if (shared_page_count(*pages, 1, *page_count) == 0) {
    // One page prints: the first run renders it.
    return rendered_by(first);
  }
  RenderRequest second_request = request;
  second_request.page_list = shared_page_list(*pages, 1);
  std::optional<GhostscriptRender> second =
      GhostscriptRender::start(second_request, serial, problem);
  if (!second) {
    abandon(first);
    return alone();
  }
  return rendered_by(first, std::move(second));
}

std::vector<tesarn::input_stream> DocumentRender::pages(const std::string& name) {
  std::vector<tesarn::input_stream> streams;
  for (const GhostscriptRender& run : runs_) {
    streams.emplace_back(run.pages(), name, true);
  }
  return streams;
}

std::optional<std::string> DocumentRender::finish() {
  std::optional<std::string> failure;
  for (GhostscriptRender& run : runs_) {
    std::optional<std::string> failed = run.finish();
    if (failed && !failure) {
      failure = std::move(failed);
    }
  }
  return failure;
}

}  // namespace ppm2pcl
