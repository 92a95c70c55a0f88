// The Printer MIB's alert table (RFC 3805, prtAlertTable) in the words of IPP's
// printer-state-reasons. PAPPL 1.3.1 reads only the host MIB's hrPrinterDetectedErrorState,
// whose fifteen bits say nothing of an interlock, the waste toner, the drum or a tray that asks
// for paper; the alert table, which a printer keeps while the condition lasts, says them.
#pragma once

#include <pappl/pappl.h>

#include <cstdint>
#include <vector>

#include "snmp_messages.h"

namespace ppm2pcl::printer_app {

// prtAlertCode, the column of the alert table with each alert's code.
inline const Oid alert_code_column{1, 3, 6, 1, 2, 1, 43, 18, 1, 1, 7};

// The state reasons of the alerts whose codes (PrtAlertCodeTC) are `codes`; codes that name no
// reason of IPP's, or none that PAPPL can report, add none.
pappl_preason_t reasons_of_alerts(const std::vector<std::int64_t>& codes);

// `reasons` with media-needed, which clients wait on, where the printer is out of paper or
// misses a tray, as it is where it asks for paper.
pappl_preason_t with_media_needed(pappl_preason_t reasons);

}  // namespace ppm2pcl::printer_app
