/*
 * Turns the main loop's options into a configured PAPPL system. make_system creates it with the
 * flags, port and log level read from the options, then adds listeners, drivers and document
 * filters, and loads the saved printers last. PAPPL calls back into make_driver for a printer's
 * driver data, by a name from the same list that drivers hands to the main loop. An unknown log
 * level or server option does not stop the start.
 */
#include "server_setup.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "document_filters.h"
#include "pcl5c_driver.h"
#include "state_saving.h"

namespace ppm2pcl::printer_app {

namespace {

// A driver added here also needs a branch in make_driver, which accepts one name only, and the
// driver_count passed along with the list has to match its length.
pappl_pr_driver_t driver_list[] = {
    {pcl5c_driver_name, pcl5c_description,
     "MFG:Generic;MDL:PCL 5 Color Laser;CMD:PCL,PJL;CLS:PRINTER;DES:Generic PCL 5 Color Laser;",
     nullptr},
};

// A missing or unknown name gives the info level; the match is exact, so "Debug" does too.
pappl_loglevel_t log_level(const char* name) {
  const std::string_view level = name != nullptr ? name : "";
  if (level == "debug") {
    return PAPPL_LOGLEVEL_DEBUG;
  }
  if (level == "warn") {
    return PAPPL_LOGLEVEL_WARN;
  }
  if (level == "error") {
    return PAPPL_LOGLEVEL_ERROR;
  }
  if (level == "fatal") {
    return PAPPL_LOGLEVEL_FATAL;
  }
  return PAPPL_LOGLEVEL_INFO;
}

// The web interface with its log page, several printers; server-options adds or takes away.
pappl_soptions_t server_options(const char* list) {
  // Each known name changes bits of its own, so neither order nor repeats matter. Names are
  // compared whole: one with a blank after the comma is unknown, and skipped.
  int options = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG;
  std::string_view rest = list != nullptr ? list : "";
  while (!rest.empty()) {
    // For "web-tls,no-tls" the comma is at 7, which leaves "no-tls" as the rest; that has no
    // comma, so substr takes all of it and the emptied rest ends the loop.
    const std::size_t comma = rest.find(',');
    const std::string_view option = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (option == "no-web-interface") {
      options &= ~(PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG);
    } else if (option == "web-remote") {
      options |= PAPPL_SOPTIONS_WEB_REMOTE;
    } else if (option == "web-security") {
      options |= PAPPL_SOPTIONS_WEB_SECURITY;
    } else if (option == "web-network") {
      options |= PAPPL_SOPTIONS_WEB_NETWORK;
    } else if (option == "web-tls") {
      options |= PAPPL_SOPTIONS_WEB_TLS;
    } else if (option == "no-tls") {
      options |= PAPPL_SOPTIONS_NO_TLS;
    } else if (option == "dnssd-host") {
      options |= PAPPL_SOPTIONS_DNSSD_HOST;
    } else if (option == "raw-socket") {
      options |= PAPPL_SOPTIONS_RAW_SOCKET;
    }
  }
  return static_cast<pappl_soptions_t>(options);
}

// Where the printers are kept: -o state-file, or root's /var/lib, or the user's home.
std::string state_file(const char* option) {
  // An empty option counts as none given.
  if (option != nullptr && *option != '\0') {
    return option;
  }
  if (getuid() == 0) {
    return std::string("/var/lib/") + application_name + ".state";
  }
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "/tmp") + "/." + application_name + ".state";
}

}  // namespace

pappl_pr_driver_t* drivers() {
  return driver_list;
}

bool make_driver(pappl_system_t* system, const char* driver_name, const char*, const char*,
                 pappl_pr_driver_data_t* driver_data, ipp_t**, void*) {
  if (driver_name == nullptr || std::strcmp(driver_name, pcl5c_driver_name) != 0) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "No driver named \"%s\".",
             driver_name != nullptr ? driver_name : "");
    return false;
  }
  std::string problem;
  if (!fill_pcl5c_driver_data(driver_data, &problem)) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "The pcl5c driver's data is not valid: %s",
             problem.c_str());
    return false;
  }
  return true;
}

pappl_system_t* make_system(int num_options, cups_option_t* options, void*) {
  const char* port = cupsGetOption("server-port", num_options, options);
  const char* hostname = cupsGetOption("listen-hostname", num_options, options);
  const char* log_file = cupsGetOption("log-file", num_options, options);
  // Port 0, which atoi also makes of text that is no number, leaves the choice to PAPPL; "-" logs
  // to standard error.
  pappl_system_t* system = papplSystemCreate(
      server_options(cupsGetOption("server-options", num_options, options)),
      "ppm2pcl printer application", port != nullptr ? std::atoi(port) : 0, "_print,_universal",
      cupsGetOption("spool-directory", num_options, options), log_file != nullptr ? log_file : "-",
      log_level(cupsGetOption("log-level", num_options, options)), nullptr, false);
  if (system == nullptr) {
    return nullptr;
  }
  // A named address is the only one served; without one, every address is.
  papplSystemAddListeners(system, hostname);
  papplSystemSetFooterHTML(system, footer_html);
  papplSystemSetPrinterDrivers(system, driver_count, driver_list, pick_driver, nullptr, make_driver,
                               nullptr);
  papplSystemSetMIMECallback(system, document_format, nullptr);
  papplSystemAddMIMEFilter(system, "application/pdf", native_format, print_rendered_document,
                           nullptr);
  papplSystemAddMIMEFilter(system, "application/postscript", native_format, print_rendered_document,
                           nullptr);
  papplSystemAddMIMEFilter(system, portable_map_format, native_format, print_portable_map, nullptr);
  // This comes last because loading the state creates the saved printers, whose driver data PAPPL
  // gets through the drivers and callback set above.
  keep_state(system, state_file(cupsGetOption("state-file", num_options, options)));
  return system;
}

}  // namespace ppm2pcl::printer_app
