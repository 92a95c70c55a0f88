/*
 * Turns alert codes into a set of reason bits by looking each one up in a constant table, and
 * separately widens such a set with media-needed. Both functions depend on their arguments and the
 * table alone, and keep no state between calls.
 */
#include "printer_alerts.h"

namespace ppm2pcl::printer_app {

namespace {

struct AlertReason {
  // As wide as the codes passed in, so an out-of-range or negative value is compared whole and
  // matches no row, rather than being cut down to a known code.
  std::int64_t code;  // PrtAlertCodeTC
  pappl_preason_t reason;
};

// Each code has one row, while several codes may share a reason: 5 and 501 both give door-open,
// and a missing toner cartridge (1115) reports the same as empty toner (1101). The lookup walks
// the whole table, so rows may stand in any order.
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
    for (const AlertReason& known : alert_reasons) {
      if (known.code == code) {
        // Reasons are bits, so repeats and order do not matter: {808, 1104, 808} gives media-empty
        // with toner-low, and an empty list gives PAPPL_PREASON_NONE.
        reasons |= known.reason;
      }
    }
  }
  return static_cast<pappl_preason_t>(reasons);
}

pappl_preason_t with_media_needed(pappl_preason_t reasons) {
  // Either bit is enough. Media-low alone passes unchanged, and no bit is ever removed, so
  // applying this twice is harmless.
  constexpr unsigned no_paper = PAPPL_PREASON_MEDIA_EMPTY | PAPPL_PREASON_INPUT_TRAY_MISSING;
  return (reasons & no_paper) != 0
             ? static_cast<pappl_preason_t>(reasons | PAPPL_PREASON_MEDIA_NEEDED)
             : reasons;
}

}  // namespace ppm2pcl::printer_app
