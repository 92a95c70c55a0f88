// The check that the program makes of the PAPPL it runs on before it does anything else. The
// program's workarounds (fix_table.h) were tested on some releases of PAPPL, and most of them
// rest on stand-ins: definitions of the program's own that take the place of PAPPL's functions,
// because PAPPL calls those functions through the dynamic linker. Some of them keep the server
// safe (who may administer, who owns a job). Were PAPPL to call one directly, or were the
// program not to export it, the mend would be gone without a word. So the program refuses to
// start, saying why:
// - on a release of PAPPL that its workarounds were not tested on;
// - where a stand-in of a fault that the release has is not the definition that the dynamic
//   linker binds, or PAPPL's library does not call it through the dynamic linker, or the
//   function it stands in for is not there to call.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "pappl_fixes/fix_table.h"

namespace ppm2pcl::printer_app {

// Why the program must not start on the PAPPL that it has loaded, or nothing where it may. Where
// it may, the release is noted for fault_present().
std::optional<std::string> pappl_refusal();

// Why the stand-ins of those of `fixes` whose fault `version` has are not in place in this
// process, or nothing where they are; `library` is the path of the loaded PAPPL.
std::optional<std::string> stand_in_refusal(std::span<const PapplFix> fixes,
                                            const PapplVersion& version,
                                            const std::string& library);

}  // namespace ppm2pcl::printer_app
