// ppm2pcl-printer-app: a printer application for PCL 5 colour lasers. It speaks IPP Everywhere
// to every client (AirPrint, Mopria, Windows, CUPS's driverless queues) and sends the printer
// exact, compact PCL 5 Color raster made by ppm2pcl's conversion:
//
//   ppm2pcl-printer-app server -o server-port=8000 -o state-file=~/printers.state
//   ppm2pcl-printer-app add -d colour -m pcl5c -v socket://printer.example
//   ppm2pcl-printer-app submit -d colour report.pdf
//
// It takes PAPPL's sub-commands and server options, and -o state-file=PATH. Without an avahi
// daemon it runs all the same, finding no printers on the network (browsing_without_avahi.cpp).
//
// Before anything else it checks the PAPPL that it runs on (pappl_fixes/start_check.h): a release
// that its workarounds were tested on, with every stand-in in place.
#include <pappl/pappl.h>

#include <cstdio>

#include "pappl_fixes/start_check.h"
#include "server/server_setup.h"

int main(int argc, char** argv) {
  using namespace ppm2pcl::printer_app;
  if (const std::optional<std::string> refusal = pappl_refusal()) {
    std::fprintf(stderr, "%s: %s; the printer application does not start.\n", application_name,
                 refusal->c_str());
    return 1;
  }
  return papplMainloop(argc, argv, application_version, footer_html, static_cast<int>(driver_count),
                       drivers(), nullptr, make_driver, nullptr, nullptr, make_system, nullptr,
                       nullptr);
}
