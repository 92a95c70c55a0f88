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
#include <pappl/pappl.h>

#include "server/server_setup.h"

int main(int argc, char** argv) {
  using namespace ppm2pcl::printer_app;
  return papplMainloop(argc, argv, application_version, footer_html, driver_count, drivers(),
                       nullptr, make_driver, nullptr, nullptr, make_system, nullptr, nullptr);
}
