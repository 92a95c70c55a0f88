/*
 * Decides which workarounds apply on the running PAPPL, from a constant table and one atomic
 * number. set_running_pappl stores the version in that number; fault_present finds the fault's
 * entry with fix_of and compares the stored version with the entry's first mended release. Until a
 * version is stored, each fault counts as present, so an answer asked for earlier can differ from
 * a later one. fix_summary puts the same question for every entry and words the result.
 */
#include "pappl_fixes/fix_table.h"

#include <atomic>
#include <iterator>

namespace ppm2pcl::printer_app {

namespace {

constexpr PapplVersion v1_3_1{1, 3, 1};
constexpr PapplVersion v1_4_0{1, 4, 0};
constexpr PapplVersion v1_4_3{1, 4, 3};
constexpr PapplVersion v1_4_9{1, 4, 9};
constexpr PapplVersion v1_4_10{1, 4, 10};

// Only a list to hand out: fault_present does not consult it, so a release that is missing here is
// still judged by the table's fixed_in values.
constexpr PapplVersion tested[] = {v1_3_1, v1_4_9};

// README.md in this folder gives each fault in words, and when to drop its part.
constexpr PapplFix fixes[] = {
    {PapplFault::null_avahi_client, "pappl_fixes/browsing_without_avahi.cpp",
     "avahi_service_browser_new", "#302", v1_4_3},
    {PapplFault::refusals_answered_twice, "pappl_fixes/unchecked_answers.cpp", "papplClientRespond",
     "", std::nullopt},
    {PapplFault::document_password_logged, "pappl_fixes/logged_document_password.cpp",
     "_papplClientProcessIPP _papplJobRemoveFile", "", std::nullopt},
    {PapplFault::uploads_unbounded, "pappl_fixes/unbounded_uploads.cpp",
     "httpRead2 _papplJobCopyDocumentData", "", std::nullopt},
    {PapplFault::form_tokens_shared, "pappl_fixes/shared_form_tokens.cpp",
     "papplClientGetCSRFToken _papplClientProcessHTTP", "", std::nullopt},
    {PapplFault::png_filter_endless, "pappl_fixes/endless_png_filter.cpp", "", "#398", v1_4_10},
    {PapplFault::operations_unchecked, "pappl_fixes/weak_operation_authority.cpp",
     "_papplSystemProcessIPP _papplPrinterProcessIPP _papplJobProcessIPP _papplJobCreate "
     "papplSubscriptionCreate",
     "", std::nullopt},
    {PapplFault::job_files_without_excl, "pappl_fixes/job_files_without_excl.cpp",
     "papplJobOpenFile", "", std::nullopt},
    {PapplFault::job_names_public, "pappl_fixes/public_job_names.cpp",
     "papplJobGetName papplJobGetUsername", "", std::nullopt},
    {PapplFault::local_socket_open, "pappl_fixes/open_local_socket.cpp",
     "_papplClientIsAuthorizedForGroup", "", std::nullopt},
    {PapplFault::uri_lists_uneven, "pappl_fixes/uneven_uri_lists.cpp",
     "_papplPrinterCopyAttributesNoLock", "", std::nullopt},
    {PapplFault::printer_id_zero, "pappl_fixes/printer_id_zero.cpp",
     "_papplPrinterCopyAttributesNoLock", "#301", v1_4_3},
    {PapplFault::media_database_untyped, "pappl_fixes/untyped_media_database.cpp",
     "_papplPrinterCopyAttributesNoLock", "", std::nullopt},
    {PapplFault::printer_unadvertised, "pappl_fixes/unadvertised_printer.cpp", "papplPrinterCreate",
     "", v1_4_0},
    {PapplFault::supply_levels_unknown_as_empty, "web/supplies_page.cpp", "papplPrinterCreate", "",
     std::nullopt},
    {PapplFault::printer_page_closed, "pappl_fixes/printer_page_additions.cpp",
     "papplClientHTMLPrinterHeader papplClientHTMLPrinterFooter papplPrinterIterateAllJobs", "",
     std::nullopt},
    {PapplFault::raster_aborts_silent, "pappl_fixes/silent_raster_aborts.cpp",
     "cupsRasterOpenIO cupsRasterReadHeader2 _papplJobProcessRaster", "", std::nullopt},
    {PapplFault::black_pages_as_grey, "drivers/client_black_pages.cpp",
     "cupsRasterOpenIO cupsRasterReadHeader2 _papplJobProcessRaster", "", std::nullopt},
    {PapplFault::server_socket_shared, "pappl_fixes/shared_server_socket.cpp",
     "_papplMainloopGetServerPath", "", std::nullopt},
    {PapplFault::door_open_missing, "pappl_fixes/missing_door_open.cpp",
     "_papplPrinterCopyStateNoLock", "", std::nullopt},
    {PapplFault::web_forms_unchecked, "pappl_fixes/unchecked_web_forms.cpp", "papplClientGetForm",
     "", std::nullopt},
    {PapplFault::web_pages_open, "pappl_fixes/open_web_pages.cpp", "papplClientHTMLAuthorize",
     "#373", std::nullopt},
    {PapplFault::job_abort_deadlock, "pappl_fixes/job_abort_deadlock.cpp",
     "_papplClientFlushDocumentData _papplJobCopyDocumentData papplSystemCleanJobs "
     "_papplClientProcessHTTP _papplPrinterProcessIPP _papplJobProcessIPP httpRead2 "
     "httpReadRequest httpUpdate _papplJobProcessRaster",
     "", std::nullopt},
    {PapplFault::jobs_mixed_on_a_printer, "drivers/printer_turn.cpp", "", "", std::nullopt},
    {PapplFault::jobs_newest_first, "pappl_fixes/newest_jobs_first.cpp", "cupsArrayNew3", "",
     std::nullopt},
    {PapplFault::colour_pages_refused_on_grey_printers,
     "pappl_fixes/colour_pages_on_grey_printers.cpp", "cupsRasterReadHeader2 cupsRasterReadPixels",
     "", std::nullopt},
    {PapplFault::cancel_lost_at_start, "drivers/cancelled_jobs.cpp",
     "_papplJobProcess _papplJobProcessIPP", "", std::nullopt},
    {PapplFault::streamed_job_started_twice, "pappl_fixes/streamed_job_started_twice.cpp",
     "_papplJobProcess", "", std::nullopt},
};

// The version packed into one number, so that it can be kept atomically; 0 for none.
std::atomic<int> running{0};

// Three decimal digits each for minor and patch, so both must stay below 1000 or they spill into
// the part above. 1.4.10 becomes 1004010 and 1.4.9 becomes 1004009. Version 0.0.0 would pack to 0,
// which reads back as no version.
int packed(const PapplVersion& version) {
  return version.major * 1000000 + version.minor * 1000 + version.patch;
}

}  // namespace

// The span points into the constant table, which lasts as long as the program, so callers may keep
// it.
std::span<const PapplFix> pappl_fixes() {
  return fixes;
}

std::span<const PapplVersion> tested_pappl_versions() {
  return tested;
}

// A later call replaces the version, and the next fault_present on any thread goes by the new one.
void set_running_pappl(PapplVersion version) {
  running = packed(version);
}

std::optional<PapplVersion> running_pappl() {
  // Loaded once, so that the test for 0 and the unpacking below work on the same value even if
  // another thread stores a version in between.
  const int version = running;
  if (version == 0) {
    return std::nullopt;
  }
  // Undoes packed: 1004010 gives 1, then 1004 % 1000 = 4, then 10.
  return PapplVersion{version / 1000000, version / 1000 % 1000, version % 1000};
}

// Searches by the fault's value, not by position, so the table's order need not follow the enum's.
const PapplFix& fix_of(PapplFault fault) {
  for (const PapplFix& fix : fixes) {
    if (fix.fault == fault) {
      return fix;
    }
  }
  // Reached only for a fault without an entry, and keeps the returned reference valid. Such a
  // fault would be judged by the first entry's fixed_in, so a new enumerator needs its own entry
  // in the table.
  return fixes[0];
}

std::string fix_summary() {
  const std::optional<PapplVersion> version = running_pappl();
  int applied = 0;
  std::string not_needed;
  for (const PapplFix& fix : fixes) {
    if (fault_present(fix.fault)) {
      ++applied;
    } else {
      // The comma goes in front of each name but the first, so the list needs no trimming at its
      // end.
      not_needed += (not_needed.empty() ? "" : ", ") + std::string(fix.part);
    }
  }
  return "PAPPL " + (version ? version->text() : std::string("of a release not known")) + ": " +
         std::to_string(applied) + " of " + std::to_string(std::size(fixes)) +
         " workarounds apply; not needed on this release: " +
         (not_needed.empty() ? std::string("none") : not_needed) + ".";
}

// An unknown version and an entry without fixed_in both give true before the comparison, which
// also keeps either empty optional from being read. The mended release itself no longer has the
// fault: for png_filter_endless, 1.4.9 gives true and 1.4.10 false.
bool fault_present(PapplFault fault) {
  const std::optional<PapplVersion> version = running_pappl();
  const PapplFix& fix = fix_of(fault);
  return !version || !fix.fixed_in || *version < *fix.fixed_in;
}

}  // namespace ppm2pcl::printer_app
