// The program's workarounds of PAPPL's faults, one entry each, as README.md in this folder lists
// them: the part that mends the fault, the functions of PAPPL's (or of the libraries that PAPPL
// calls) that the part's stand-ins take the place of, PAPPL's issue where there is one, and the
// first release of PAPPL that no longer has the fault. A part applies its mend only where the
// PAPPL that the program runs on has the fault (fault_present); its stand-ins then call PAPPL's
// own functions and change nothing.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pappl_fixes/pappl_version.h"

namespace ppm2pcl::printer_app {

enum class PapplFault {
  null_avahi_client,
  refusals_answered_twice,
  document_password_logged,
  uploads_unbounded,
  form_tokens_shared,
  png_filter_endless,
  operations_unchecked,
  job_files_without_excl,
  job_names_public,
  local_socket_open,
  uri_lists_uneven,
  printer_id_zero,
  media_database_untyped,
  printer_unadvertised,
  supply_levels_unknown_as_empty,
  printer_page_closed,
  raster_aborts_silent,
  black_pages_as_grey,
  server_socket_shared,
  door_open_missing,
  web_forms_unchecked,
  web_pages_open,
  job_abort_deadlock,
  jobs_mixed_on_a_printer,
  jobs_newest_first,
  colour_pages_refused_on_grey_printers,
  cancel_lost_at_start,
  streamed_job_started_twice,
};

struct PapplFix {
  PapplFault fault;
  // The part that mends it ("pappl_fixes/unadvertised_printer.cpp").
  std::string_view part;
  // The symbols that the program stands in for, separated by spaces; "" where the part only
  // calls PAPPL's public interface.
  std::string_view stand_ins;
  // PAPPL's issue or pull request ("#301"), or "".
  std::string_view pappl_issue;
  // The first release without the fault; nothing where every release tested has it.
  std::optional<PapplVersion> fixed_in;
};

// Every workaround.
std::span<const PapplFix> pappl_fixes();

// The releases of PAPPL that the program and its workarounds were tested on.
std::span<const PapplVersion> tested_pappl_versions();

// The PAPPL that the program runs on, as the start-time check found it (start_check.h).
void set_running_pappl(PapplVersion version);
std::optional<PapplVersion> running_pappl();

// Whether the PAPPL that the program runs on has the fault; true while no version is known.
bool fault_present(PapplFault fault);

// For the server's log: the release that the program runs on, how many workarounds apply on it,
// and the parts of those that it does not need.
std::string fix_summary();

// The fix of a fault.
const PapplFix& fix_of(PapplFault fault);

}  // namespace ppm2pcl::printer_app
