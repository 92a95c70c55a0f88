/*
 * Turns rows walked from a printer's alert table into PAPPL's reason bits, and into the names of
 * the trays behind the paper reasons. alerts_of_rows joins the code and group index columns into
 * alerts; trays_of_alerts passes each alert's code through reasons_of_alerts and
 * with_media_needed, then files the tray's name under each paper reason that results. The
 * functions keep no state, so their results depend on their arguments alone.
 */
#include "status/printer_alerts.h"

#include <algorithm>

namespace ppm2pcl::printer_app {

namespace {

struct AlertReason {
  std::int64_t code;  // PrtAlertCodeTC
  pappl_preason_t reason;
};

// Several codes may share a reason, as 5 and 501 do; a code that is not listed adds nothing.
constexpr AlertReason alert_reasons[] = {
    {3, PAPPL_PREASON_COVER_OPEN},                   // coverOpen
    {5, PAPPL_PREASON_DOOR_OPEN},                    // interlockOpen
    {8, PAPPL_PREASON_MEDIA_JAM},                    // jam
    {501, PAPPL_PREASON_DOOR_OPEN},                  // doorOpen
    {801, PAPPL_PREASON_INPUT_TRAY_MISSING},         // inputMediaTrayMissing
    {807, PAPPL_PREASON_MEDIA_LOW},                  // inputMediaSupplyLow
    {808, PAPPL_PREASON_MEDIA_EMPTY},                // inputMediaSupplyEmpty
    {809, PAPPL_PREASON_MEDIA_NEEDED},               // inputMediaChangeRequest
    {810, PAPPL_PREASON_MEDIA_NEEDED},               // inputManualInputRequest
    {1101, PAPPL_PREASON_TONER_EMPTY},               // markerTonerEmpty
    {1104, PAPPL_PREASON_TONER_LOW},                 // markerTonerAlmostEmpty
    {1107, PAPPL_PREASON_MARKER_WASTE_ALMOST_FULL},  // markerWasteTonerReceptacleAlmostFull
    {1109, PAPPL_PREASON_MARKER_WASTE_FULL},         // markerWasteTonerReceptacleFull
    {1111, PAPPL_PREASON_MARKER_SUPPLY_LOW},         // markerOpcLifeAlmostOver: the drum
    {1112, PAPPL_PREASON_MARKER_SUPPLY_EMPTY},       // markerOpcLifeOver
    {1113, PAPPL_PREASON_MARKER_SUPPLY_LOW},         // markerDeveloperAlmostEmpty
    {1114, PAPPL_PREASON_MARKER_SUPPLY_EMPTY},       // markerDeveloperEmpty
    {1115, PAPPL_PREASON_TONER_EMPTY},               // markerTonerCartridgeMissing
    {1301, PAPPL_PREASON_INPUT_TRAY_MISSING},        // mediaPathMediaTrayMissing
};

}  // namespace

pappl_preason_t reasons_of_alerts(const std::vector<std::int64_t>& codes) {
  unsigned reasons = PAPPL_PREASON_NONE;
  for (const std::int64_t code : codes) {
    // The search goes on after a match, so a code listed twice would add both its reasons.
    for (const AlertReason& known : alert_reasons) {
      if (known.code == code) {
        reasons |= known.reason;
      }
    }
  }
  return static_cast<pappl_preason_t>(reasons);
}

pappl_preason_t with_media_needed(pappl_preason_t reasons) {
  // Low paper is left out: media-low alone does not add media-needed.
  constexpr unsigned no_paper = PAPPL_PREASON_MEDIA_EMPTY | PAPPL_PREASON_INPUT_TRAY_MISSING;
  return (reasons & no_paper) != 0
             ? static_cast<pappl_preason_t>(reasons | PAPPL_PREASON_MEDIA_NEEDED)
             : reasons;
}

std::vector<PrinterAlert> alerts_of_rows(const std::vector<VarBind>& codes,
                                         const std::vector<VarBind>& group_indexes) {
  // What follows the column in a cell's name is its row: a name ending in 43.18.1.1.7.1.4 loses
  // the column's 11 numbers and gives 1.4, as does its neighbour in column 5. The column is only
  // counted off, not compared, so each list must come from its own column; the min keeps a shorter
  // name from being read past its end.
  const auto row_of = [](const VarBind& cell, const Oid& column) {
    return Oid(cell.name.begin() + static_cast<long>(std::min(column.size(), cell.name.size())),
               cell.name.end());
  };
  std::vector<PrinterAlert> alerts;
  for (const VarBind& code : codes) {
    if (code.value.kind != SnmpValue::Kind::integer) {
      continue;
    }
    PrinterAlert alert{code.value.number, 0};
    const Oid row = row_of(code, alert_code_column);
    for (const VarBind& index : group_indexes) {
      if (index.value.kind == SnmpValue::Kind::integer &&
          row_of(index, alert_group_index_column) == row) {
        alert.input = index.value.number;
      }
    }
    alerts.push_back(alert);
  }
  return alerts;
}

std::map<pappl_preason_t, std::string> trays_of_alerts(const std::vector<PrinterAlert>& alerts,
                                                       const std::vector<VarBind>& input_names) {
  std::map<pappl_preason_t, std::string> trays;
  for (const PrinterAlert& alert : alerts) {
    if (alert.input <= 0) {
      continue;
    }
    std::string name = "tray " + std::to_string(alert.input);
    for (const VarBind& input : input_names) {
      // The last number of a name cell is the tray's row, which the alert's group index refers to.
      if (!input.name.empty() && input.name.back() == alert.input &&
          input.value.kind == SnmpValue::Kind::octets && !input.value.octets.empty()) {
        name = input.value.octets;
      }
    }
    // Code 808 on input 2 gives media-empty and, through with_media_needed, media-needed, so the
    // tray is listed under both. A toner alert may carry an index too, but has no bit in
    // tray_reasons and lists nothing.
    const unsigned reasons = with_media_needed(reasons_of_alerts({alert.code}));
    // Each key is a single bit, as trays_of_reason looks up one reason at a time. The mask is
    // never less than its own highest bit, so the loop reaches them all.
    for (unsigned bit = 1; bit <= tray_reasons; bit <<= 1) {
      if ((reasons & tray_reasons & bit) == 0) {
        continue;
      }
      std::string& listed = trays[static_cast<pappl_preason_t>(bit)];
      if (listed.find(name) == std::string::npos) {
        listed += listed.empty() ? name : ", " + name;
      }
    }
  }
  return trays;
}

}  // namespace ppm2pcl::printer_app
