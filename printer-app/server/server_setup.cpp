#include "server/server_setup.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/admin_access.h"
#include "access/upload_bounds.h"
#include "documents/document_filters.h"
#include "documents/page_overrides.h"
#include "documents/spool_folder.h"
#include "drivers/pcl_drivers.h"
#include "drivers/raw_pcl.h"
#include "pappl_fixes/endless_png_filter.h"
#include "pappl_fixes/fix_table.h"
#include "pappl_fixes/job_abort_deadlock.h"
#include "render/ghostscript_secret.h"
#include "server/device_policy.h"
#include "server/service_watchdog.h"
#include "server/state_file.h"
#include "server/test_lock_hold.h"
#include "web/web_icons.h"

// Where PAPPL's main loop puts the server's local socket (shared_server_socket.cpp).
extern "C" char* _papplMainloopGetServerPath(const char* base_name, uid_t uid, char* buffer,
                                             size_t bufsize);

namespace ppm2pcl::printer_app {

namespace {

// The main loop's list of the drivers, from the driver table.
std::array<pappl_pr_driver_t, driver_count> driver_list = [] {
  std::array<pappl_pr_driver_t, driver_count> list{};
  for (std::size_t index = 0; index < driver_count; ++index) {
    list[index] = {printer_drivers[index].name, printer_drivers[index].description,
                   printer_drivers[index].device_id, nullptr};
  }
  return list;
}();

// Whether a server answers on the local socket `path`: PAPPL would take the socket from it, and
// root's sub-commands would then reach the wrong server.
bool server_answers_on(const char* path) {
  sockaddr_un address{};
  if (path == nullptr || std::strlen(path) >= sizeof address.sun_path) {
    return false;
  }
  const int socket_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_fd < 0) {
    return false;
  }
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path);
  const bool answered =
      connect(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(socket_fd);
  return answered;
}

// PAPPL's log level of -o log-level (info where none is given); nothing for a name it lacks.
std::optional<pappl_loglevel_t> log_level(const char* name) {
  const std::string_view level = name != nullptr ? name : "info";
  constexpr std::pair<std::string_view, pappl_loglevel_t> levels[] = {
      {"debug", PAPPL_LOGLEVEL_DEBUG},
      {"info", PAPPL_LOGLEVEL_INFO},
      {"warn", PAPPL_LOGLEVEL_WARN},
      {"error", PAPPL_LOGLEVEL_ERROR},
      {"fatal", PAPPL_LOGLEVEL_FATAL}};
  for (const auto& [known, value] : levels) {
    if (level == known) {
      return value;
    }
  }
  return std::nullopt;
}

// The port of -o server-port (0, PAPPL's choice of the first free one from 8000, where none is
// given); nothing for what is not a port.
std::optional<int> server_port(const char* text) {
  if (text == nullptr) {
    return 0;
  }
  const std::string_view digits = text;
  int port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (error != std::errc{} || end != digits.data() + digits.size() || port < 0 || port > 65535) {
    return std::nullopt;
  }
  return port;
}

// The server's -o options: PAPPL's own and the program's. Any other is refused, so that a
// misspelt one does not go unheeded.
constexpr std::string_view server_option_names[] = {
    "admin-group",     "auth-service", "held-job-timeout", "listen-hostname",   "local-socket",
    "log-file",        "log-level",    "login-socket",     "max-document-size", "private-server",
    "raw-pcl",         "remote-admin", "server-hostname",  "server-options",    "server-port",
    "spool-directory", "spool-quota",  "state-file"};

// The first of `options` that the server does not know, or nullptr.
const char* unknown_option(int num_options, const cups_option_t* options) {
  for (int index = 0; index < num_options; ++index) {
    const std::string_view name = options[index].name;
    if (std::find(std::begin(server_option_names), std::end(server_option_names), name) ==
        std::end(server_option_names)) {
      return options[index].name;
    }
  }
  return nullptr;
}

// The web interface with its log page, several printers; server-options adds or takes away.
// web-security is refused: PAPPL 1.3.1 takes any password for it (open_web_pages.cpp).
std::optional<pappl_soptions_t> server_options(const char* list) {
  int options = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG;
  std::string_view rest = list != nullptr ? list : "";
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view option = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (option == "no-web-interface") {
      options &= ~(PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG);
    } else if (option == "web-remote") {
      options |= PAPPL_SOPTIONS_WEB_REMOTE;
    } else if (option == "web-security") {
      std::fprintf(stderr,
                   "%s: server-options=web-security is refused: PAPPL 1.3.1 takes any password "
                   "for it. Administrators log in as themselves (root or -o admin-group).\n",
                   application_name);
      return std::nullopt;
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

// A yes-or-no server option, no where it is not given: nullopt for anything else.
std::optional<bool> yes_or_no(const char* value) {
  if (value == nullptr) {
    return false;
  }
  const std::string_view text = value;
  if (text == "yes" || text == "true" || text == "on") {
    return true;
  }
  if (text == "no" || text == "false" || text == "off") {
    return false;
  }
  return std::nullopt;
}

// Where the printers are kept: -o state-file, or root's /var/lib, or the user's home.
std::string state_file(const char* option) {
  if (option != nullptr && *option != '\0') {
    return option;
  }
  if (getuid() == 0) {
    return std::string("/var/lib/") + application_name + ".state";
  }
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "/tmp") + "/." + application_name + ".state";
}

// The printer attributes that PAPPL's driver data has no field for: the rendering intents that
// Ghostscript's render honours, no preferred attributes (the printer does not answer
// Get-Printer-Attributes with a job's preferred values), and the longest password of a PDF.
void add_driver_attributes(ipp_t** attributes) {
  if (attributes == nullptr) {
    return;
  }
  if (*attributes == nullptr) {
    *attributes = ippNew();
  }
  std::vector<const char*> intents{"auto"};
  intents.insert(intents.end(), std::begin(rendering_intents), std::end(rendering_intents));
  ippAddStrings(*attributes, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported",
                static_cast<int>(intents.size()), nullptr, intents.data());
  ippAddString(*attributes, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default",
               nullptr, "auto");
  ippAddBoolean(*attributes, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
  // Pages of a PDF or PostScript document may print on other paper, from another tray, on other
  // sides (page_overrides.h).
  ippAddStrings(*attributes, IPP_TAG_PRINTER, IPP_CONST_TAG(IPP_TAG_KEYWORD), "overrides-supported",
                static_cast<int>(std::size(overridable_attributes)), nullptr,
                overridable_attributes);
  // An encrypted PDF opens with the password that comes with it.
  ippAddInteger(*attributes, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "document-password-supported",
                static_cast<int>(longest_document_password));
}

}  // namespace

pappl_pr_driver_t* drivers() {
  return driver_list.data();
}

bool make_driver(pappl_system_t* system, const char* driver_name, const char* device_uri,
                 const char*, pappl_pr_driver_data_t* driver_data, ipp_t** driver_attributes,
                 void*) {
  std::string refusal;
  if (!is_printer_device(device_uri, &refusal)) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "The printer is refused: %s", refusal.c_str());
    return false;
  }
  const PrinterDriver* driver = driver_named(driver_name);
  if (driver == nullptr) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "No driver named \"%s\".",
             driver_name != nullptr ? driver_name : "");
    return false;
  }
  std::string problem;
  if (!fill_driver_data(driver_data, *driver, &problem)) {
    papplLog(system, PAPPL_LOGLEVEL_ERROR, "The %s driver's data is not valid: %s", driver_name,
             problem.c_str());
    return false;
  }
  add_driver_attributes(driver_attributes);
  return true;
}

pappl_system_t* make_system(int num_options, cups_option_t* options, void*) {
  if (const char* unknown = unknown_option(num_options, options)) {
    std::fprintf(stderr, "%s: -o %s is not an option of the server.\n", application_name, unknown);
    return nullptr;
  }
  const char* port_text = cupsGetOption("server-port", num_options, options);
  const std::optional<int> port = server_port(port_text);
  if (!port) {
    std::fprintf(stderr, "%s: -o server-port takes a port of 0 to 65535, not \"%s\".\n",
                 application_name, port_text);
    return nullptr;
  }
  const char* level_name = cupsGetOption("log-level", num_options, options);
  const std::optional<pappl_loglevel_t> level = log_level(level_name);
  if (!level) {
    std::fprintf(stderr, "%s: -o log-level takes debug, info, warn, error or fatal, not \"%s\".\n",
                 application_name, level_name);
    return nullptr;
  }
  const char* hostname = cupsGetOption("listen-hostname", num_options, options);
  const char* log_file = cupsGetOption("log-file", num_options, options);
  const std::optional<pappl_soptions_t> soptions =
      server_options(cupsGetOption("server-options", num_options, options));
  if (!soptions) {
    return nullptr;
  }
  AdminSettings admin;
  if (const char* group = cupsGetOption("admin-group", num_options, options)) {
    admin.group = group;
  }
  if (const char* service = cupsGetOption("auth-service", num_options, options)) {
    admin.login_service = service;
  }
  if (const char* helper = cupsGetOption("login-socket", num_options, options)) {
    if (*helper != '/') {
      std::fprintf(stderr, "%s: -o login-socket takes an absolute path.\n", application_name);
      return nullptr;
    }
    admin.login_socket = helper;
  }
  const std::optional<bool> remote = yes_or_no(cupsGetOption("remote-admin", num_options, options));
  if (!remote || admin.group.empty() || admin.login_service.empty()) {
    std::fprintf(stderr,
                 "%s: -o remote-admin takes yes or no, and -o admin-group and "
                 "-o auth-service a name.\n",
                 application_name);
    return nullptr;
  }
  admin.remote = *remote;
  const std::optional<bool> raw = yes_or_no(cupsGetOption("raw-pcl", num_options, options));
  if (!raw) {
    std::fprintf(stderr, "%s: -o raw-pcl takes yes or no.\n", application_name);
    return nullptr;
  }
  set_raw_pcl_allowed(*raw);
  std::string bounds_problem;
  const std::optional<UploadBounds> bounds = upload_bounds(num_options, options, &bounds_problem);
  if (!bounds) {
    std::fprintf(stderr, "%s: %s.\n", application_name, bounds_problem.c_str());
    return nullptr;
  }
  set_upload_bounds(*bounds);
  if (admin.remote && (*soptions & PAPPL_SOPTIONS_NO_TLS) != 0) {
    std::fprintf(stderr,
                 "%s: -o remote-admin=yes needs TLS, which server-options=no-tls "
                 "turns off.\n",
                 application_name);
    return nullptr;
  }
  // A local socket of the administrator's choice besides the main loop's own (the systemd
  // unit's, which root's sub-commands reach).
  const char* socket = cupsGetOption("local-socket", num_options, options);
  if (socket != nullptr && *socket != '/') {
    std::fprintf(stderr, "%s: -o local-socket takes an absolute path.\n", application_name);
    return nullptr;
  }
  char main_socket[1024];
  _papplMainloopGetServerPath(application_name, getuid(), main_socket, sizeof main_socket);
  for (const char* taken : {static_cast<const char*>(main_socket), socket}) {
    if (server_answers_on(taken)) {
      std::fprintf(stderr,
                   "%s: a server already answers on %s: stop it first, or give this server a "
                   "socket of its own (PPM2PCL_PRINTER_APP_SOCKET=PATH).\n",
                   application_name, taken);
      return nullptr;
    }
  }
  std::string problem;
  const std::optional<std::string> spool =
      make_spool_folder(cupsGetOption("spool-directory", num_options, options), &problem);
  if (!spool) {
    std::fprintf(stderr, "%s: %s.\n", application_name, problem.c_str());
    return nullptr;
  }
  pappl_system_t* system = papplSystemCreate(
      *soptions, "ppm2pcl printer application", *port, "_print,_universal", spool->c_str(),
      log_file != nullptr ? log_file : "-", *level, nullptr, false);
  if (system == nullptr) {
    return nullptr;
  }
  papplLog(system, PAPPL_LOGLEVEL_INFO, "%s", fix_summary().c_str());
  if (const char* name = cupsGetOption("server-hostname", num_options, options)) {
    papplSystemSetHostName(system, name);
  }
  // A named address is the only one served; without one, every address is. The private server
  // that a sub-command starts where it finds none serves its local socket alone.
  if (cupsGetOption("private-server", num_options, options) == nullptr) {
    papplSystemAddListeners(system, hostname);
  }
  if (socket != nullptr) {
    papplSystemAddListeners(system, socket);
  }
  set_admin_settings(system, admin);
  papplSystemSetFooterHTML(system, footer_html);
  serve_web_icons(system);
  papplSystemAddLink(system, header_title, "/", PAPPL_LOPTIONS_NAVIGATION);
  papplSystemSetPrinterDrivers(system, static_cast<int>(driver_count), drivers(), pick_driver,
                               nullptr, make_driver, nullptr);
  papplSystemSetMIMECallback(system, document_format, nullptr);
  papplSystemAddMIMEFilter(system, "application/pdf", native_format, print_rendered_document,
                           nullptr);
  papplSystemAddMIMEFilter(system, "application/postscript", native_format, print_rendered_document,
                           nullptr);
  papplSystemAddMIMEFilter(system, portable_map_format, native_format, print_portable_map, nullptr);
  keep_state(system, state_file(cupsGetOption("state-file", num_options, options)));
  papplSystemAddTimerCallback(system, 0, held_jobs_look_interval,
                              unless_a_job_aborts<look_at_held_jobs>, nullptr);
  watch_over_service(system);
  hold_system_lock_for_tests(system);
  // After the state, which keeps image limits of its own.
  check_images_first(system);
  return system;
}

}  // namespace ppm2pcl::printer_app
