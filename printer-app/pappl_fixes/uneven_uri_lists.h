// PAPPL 1.3.1 answers with one printer-uri-supported (the ipp: URI) and one
// uri-authentication-supported, but two uri-security-supported ("none" and "tls"), although the
// three lists must run in step, value for value: a client cannot tell which URI is the secure
// one. This writes the three lists in step, in a printer's attributes as PAPPL has just added
// them (printer_attribute_mends.cpp): the ipp: URI with "none", and where the server has TLS
// the ipps: URI of the same printer with "tls"; no login for either, since printing needs none.
// Drop it once PAPPL lists both URIs itself.
// PAPPL 1.3.1 and 1.4.9 have the fault (1.4 lists the URIs per client, and the securities as
// the printer was made); no release mends it yet.
#pragma once

#include <pappl/pappl.h>

namespace ppm2pcl::printer_app {

// Mends the lists that PAPPL added to `response` after `before` for `client`.
void write_uri_lists_in_step(pappl_client_t* client, ipp_t* response, ipp_attribute_t* before);

}  // namespace ppm2pcl::printer_app
