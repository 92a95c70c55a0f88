// The devices that a printer of the application may print to: printers, and nothing else. A
// device URI names a printer by one of the schemes socket (AppSocket, port 9100), ipp, ipps,
// usb, dnssd or snmp. PAPPL itself also takes file: URIs, for any path that the server can
// write, and appends a job's bytes to that file unchanged: a raw PCL job would then write into
// the server's own files (its state, or a system file where the server runs as root). The
// driver callback refuses every other scheme, and it runs on every path that makes or loads a
// printer: IPP Create-Printer, the web page that adds a printer, the add and autoadd
// sub-commands, and the state file at start-up.
#pragma once

#include <string>

namespace ppm2pcl::printer_app {

// Whether `device_uri` names a printer; where it does not, `problem` says why, in the words
// of the person who typed it ("file: is not a printer: …").
bool is_printer_device(const char* device_uri, std::string* problem);

}  // namespace ppm2pcl::printer_app
