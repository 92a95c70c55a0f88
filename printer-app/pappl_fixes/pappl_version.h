// The version of the PAPPL library that the program runs on. The library's file name is
// libpappl.so.1 from 1.3 to 1.4, so the version that the program was built with says nothing of
// the one that the dynamic linker loads. The library writes its own version into every answer's
// Server field ("ppm2pcl/1.0 PAPPL/1.4.9 CUPS IPP/2.0"), so the text of that field is in the
// library's file, and the loaded library's file tells its version.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace ppm2pcl::printer_app {

struct PapplVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;

  auto operator<=>(const PapplVersion&) const = default;
  // "1.4.9".
  std::string text() const;
};

// The version in the bytes of a PAPPL library: the one of "PAPPL/1.4.9 CUPS IPP/2.0"; nothing
// where no such text is there, or two different ones are.
std::optional<PapplVersion> pappl_version_in(std::string_view library_bytes);

// The version of the PAPPL library that this process has loaded, with the library's path in
// `library`; nothing, with `problem` set, where it cannot be read.
std::optional<PapplVersion> loaded_pappl_version(std::string* library, std::string* problem);

}  // namespace ppm2pcl::printer_app
