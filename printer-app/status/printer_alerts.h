// The Printer MIB's alert table (RFC 3805, prtAlertTable) in the words of IPP's
// printer-state-reasons. PAPPL 1.3.1 reads only the host MIB's hrPrinterDetectedErrorState,
// whose fifteen bits say nothing of an interlock, the waste toner, the drum or a tray that asks
// for paper; the alert table, which a printer keeps while the condition lasts, says them.
#pragma once

#include <pappl/pappl.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "status/snmp_messages.h"

namespace ppm2pcl::printer_app {

// prtAlertCode, the column of the alert table with each alert's code.
inline const Oid alert_code_column{1, 3, 6, 1, 2, 1, 43, 18, 1, 1, 7};
// prtAlertGroupIndex: for an alert of an input (a tray), the tray's row in the input table.
inline const Oid alert_group_index_column{1, 3, 6, 1, 2, 1, 43, 18, 1, 1, 5};
// prtInputName: each tray's name, as the printer calls it.
inline const Oid input_name_column{1, 3, 6, 1, 2, 1, 43, 8, 2, 1, 13};

// One alert of the table: its code, and the tray it concerns (its input's row), 0 for none.
struct PrinterAlert {
  std::int64_t code = 0;
  std::int64_t input = 0;
};

// The state reasons of the alerts whose codes (PrtAlertCodeTC) are `codes`; codes that name no
// reason of IPP's, or none that PAPPL can report, add none.
pappl_preason_t reasons_of_alerts(const std::vector<std::int64_t>& codes);

// The alerts of the rows walked from the code column and the group index column, matched row by
// row.
std::vector<PrinterAlert> alerts_of_rows(const std::vector<VarBind>& codes,
                                         const std::vector<VarBind>& group_indexes);

// For each reason of an alert of a tray (media-empty, media-low, media-needed,
// input-tray-missing), the trays that it concerns, by the names of `input_names` (the rows walked
// from the input name column), or "tray N" where the printer names none: "Tray 2, Manual feed".
std::map<pappl_preason_t, std::string> trays_of_alerts(const std::vector<PrinterAlert>& alerts,
                                                       const std::vector<VarBind>& input_names);

// The reasons of paper, which concern a tray.
inline constexpr unsigned tray_reasons = PAPPL_PREASON_MEDIA_EMPTY | PAPPL_PREASON_MEDIA_LOW |
                                         PAPPL_PREASON_MEDIA_NEEDED |
                                         PAPPL_PREASON_INPUT_TRAY_MISSING;

// `reasons` with media-needed, which clients wait on, where the printer is out of paper or
// misses a tray, as it is where it asks for paper.
pappl_preason_t with_media_needed(pappl_preason_t reasons);

}  // namespace ppm2pcl::printer_app
