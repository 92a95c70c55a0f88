// PAPPL 1.3.1 reads a client's PWG or Apple raster stream itself (_papplJobProcessRaster) and
// aborts a job whose stream it cannot read, or whose page it refuses, with no job-state-message
// at all ("Job aborted."): a page of width 0, a header that claims 2147483647 pixels, 16 bits a
// pixel, random bytes. Its reads go through libcups's raster functions, through the dynamic
// linker, so the program's own definitions stand in front of them: while PAPPL reads a job's
// stream on this thread, they keep the first bytes of the stream and what the last page header
// read says, and once PAPPL has given up they name the cause in the job's message, in the
// user's words.
// Drop it once PAPPL says why it aborts a raster job.
// PAPPL 1.3.1 and 1.4.9 have the fault; no release mends it yet.
#include <cups/raster.h>
#include <dlfcn.h>
#include <pappl/pappl.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "drivers/client_black_pages.h"
#include "drivers/print_job_settings.h"
#include "drivers/received_page.h"
#include "pappl_fixes/colour_pages_on_grey_printers.h"
#include "pappl_fixes/job_abort_deadlock.h"

namespace {

// What is known of the raster stream of the job that this thread reads.
struct RasterStreamWatch {
  pappl_job_t* job = nullptr;
  bool apple = false;  // image/urf, otherwise image/pwg-raster
  cups_raster_iocb_t read = nullptr;
  void* context = nullptr;
  cups_raster_t* raster = nullptr;
  std::string start;  // the stream's first bytes: its sync word and the first page's header
  int headers = 0;    // page headers read
  std::string cause;  // why the job cannot print, where it cannot
};

thread_local RasterStreamWatch* watch = nullptr;

constexpr std::size_t start_kept = 4 + 1796;

template <typename Function>
Function next_definition(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

ssize_t watched_read(void* data, unsigned char* buffer, std::size_t length) {
  auto* watched = static_cast<RasterStreamWatch*>(data);
  const ssize_t got = watched->read(watched->context, buffer, length);
  if (got > 0 && watched->start.size() < start_kept) {
    watched->start.append(
        reinterpret_cast<const char*>(buffer),
        std::min(static_cast<std::size_t>(got), start_kept - watched->start.size()));
  }
  return got;
}

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t index = 0; index < 4; ++index) {
    value = (value << 8) | static_cast<std::uint8_t>(bytes[at + index]);
  }
  return value;
}

// The first page's header as the stream has it, where it is all there: PWG's of 1796 bytes
// after the sync word "RaS2", Apple's of 32 bytes after "UNIRAST" and the page count.
std::optional<cups_page_header2_t> first_header(const std::string& start) {
  cups_page_header2_t header{};
  if (start.size() >= 4 + 1796 && start.compare(0, 4, "RaS2") == 0) {
    header.cupsWidth = big_endian(start, 4 + 372);
    header.cupsHeight = big_endian(start, 4 + 376);
    header.cupsBitsPerPixel = big_endian(start, 4 + 388);
    header.cupsBytesPerLine = big_endian(start, 4 + 392);
    return header;
  }
  if (start.size() >= 12 + 32 && start.compare(0, 7, "UNIRAST") == 0) {
    header.cupsBitsPerPixel = static_cast<std::uint8_t>(start[12]);
    header.cupsWidth = big_endian(start, 12 + 12);
    header.cupsHeight = big_endian(start, 12 + 16);
    header.cupsBytesPerLine = header.cupsWidth * (header.cupsBitsPerPixel / 8);
    return header;
  }
  return std::nullopt;
}

std::string page_cause(int page, const std::string& cause) {
  return "page " + std::to_string(page) + ": " + cause;
}

}  // namespace

extern "C" cups_raster_t* cupsRasterOpenIO(cups_raster_iocb_t iocb, void* context,
                                           cups_mode_t mode) {
  using open_function = cups_raster_t* (*)(cups_raster_iocb_t, void*, cups_mode_t);
  static const auto libcups = next_definition<open_function>("cupsRasterOpenIO");
  if (libcups == nullptr) {
    return nullptr;
  }
  if (watch == nullptr || watch->read != nullptr || mode != CUPS_RASTER_READ) {
    return libcups(iocb, context, mode);
  }
  watch->read = iocb;
  watch->context = context;
  watch->raster = libcups(watched_read, watch, mode);
  if (watch->raster == nullptr) {
    watch->cause = watch->start.empty() ? "the document is empty"
                   : watch->apple       ? "not an Apple raster (URF) document"
                                        : "not a PWG raster document";
  }
  return watch->raster;
}

extern "C" unsigned cupsRasterReadHeader2(cups_raster_t* raster, cups_page_header2_t* header) {
  using header_function = unsigned (*)(cups_raster_t*, cups_page_header2_t*);
  static const auto libcups = next_definition<header_function>("cupsRasterReadHeader2");
  if (libcups == nullptr) {
    return 0;
  }
  const unsigned read = libcups(raster, header);
  if (watch == nullptr || raster != watch->raster) {
    return read;
  }
  using ppm2pcl::printer_app::raster_page_problem;
  const int page = watch->headers + 1;
  if (read != 0) {
    ++watch->headers;
    ppm2pcl::printer_app::grey_colour_page(watch->job, raster, header);
    ppm2pcl::printer_app::note_client_page(*header);
    const std::optional<std::string> problem = raster_page_problem(*header);
    watch->cause = problem ? page_cause(page, *problem) : "";
  } else if (page == 1) {
    const std::optional<cups_page_header2_t> claimed = first_header(watch->start);
    const std::optional<std::string> problem =
        claimed ? raster_page_problem(*claimed) : std::nullopt;
    watch->cause = problem   ? page_cause(1, *problem)
                   : claimed ? page_cause(1, "the header of the raster page is damaged")
                             : "the document ends before its first page";
  }
  return read;
}

// PAPPL's reader of a client's raster stream, watched.
extern "C" void _papplJobProcessRaster(pappl_job_t* job, pappl_client_t* client) {
  using process_function = void (*)(pappl_job_t*, pappl_client_t*);
  static const auto pappls = next_definition<process_function>("_papplJobProcessRaster");
  if (pappls == nullptr) {
    return;
  }
  RasterStreamWatch watched;
  watched.job = job;
  const char* format = papplJobGetFormat(job);
  watched.apple = format != nullptr && std::strcmp(format, "image/urf") == 0;
  watch = &watched;
  {
    // Printing a streamed job takes the system's lock for reading at most, while it holds a
    // printer's: another job's abort may run meanwhile (job_abort_deadlock.h).
    const ppm2pcl::printer_app::PrinterWorkAside aside;
    pappls(job, client);
  }
  watch = nullptr;
  ppm2pcl::printer_app::forget_client_pages();
  const char* message = papplJobGetMessage(job);
  const bool explained = message != nullptr && std::strstr(message, ": ") != nullptr;
  if (papplJobGetState(job) == IPP_JSTATE_ABORTED && !watched.cause.empty() && !explained) {
    const std::string text = ppm2pcl::printer_app::job_name(job) + ": " + watched.cause;
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", text.c_str());
    papplJobSetMessage(job, "%s", text.c_str());
  }
}
