/*
 * Finds the file of the library that holds papplSystemCreate, reads it whole into memory and
 * searches its bytes for a version between two fixed pieces of text. A candidate that does not
 * parse is passed over, while two that disagree leave no answer at all. Failures come back as an
 * empty optional, and the caller that loads the file also gets the reason in words.
 */
#include "pappl_fixes/pappl_version.h"

#include <dlfcn.h>
#include <pappl/pappl.h>

#include <charconv>
#include <fstream>
#include <iterator>

namespace ppm2pcl::printer_app {

namespace {

constexpr std::string_view version_opening = "PAPPL/";
constexpr std::string_view version_closing = " CUPS IPP/";

// Reads "1.4.9" at the start of `text`; nothing unless the whole of it is three numbers.
std::optional<PapplVersion> read_version(std::string_view text) {
  PapplVersion version;
  int* const parts[] = {&version.major, &version.minor, &version.patch};
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  for (std::size_t index = 0; index < std::size(parts); ++index) {
    if (index > 0) {
      if (at == end || *at != '.') {
        return std::nullopt;
      }
      ++at;
    }
    const auto [next, error] = std::from_chars(at, end, *parts[index]);
    if (error != std::errc() || next == at) {
      return std::nullopt;
    }
    at = next;
  }
  // Text left over refuses the whole: "1.4.9b1" fills all three numbers, stops at the "b" and
  // gives nothing, not 1.4.9.
  if (at != end) {
    return std::nullopt;
  }
  return version;
}

}  // namespace

std::string PapplVersion::text() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::optional<PapplVersion> pappl_version_in(std::string_view library_bytes) {
  std::optional<PapplVersion> found;
  for (std::size_t at = library_bytes.find(version_opening); at != std::string_view::npos;
       at = library_bytes.find(version_opening, at + 1)) {
    const std::size_t start = at + version_opening.size();
    const std::size_t closing = library_bytes.find(version_closing, start);
    // The search for the closing text runs to the end of the bytes, so an opening without a
    // version may find one far away. The limit of 16 characters drops such a pair; "1.4.9" takes
    // 5.
    if (closing == std::string_view::npos || closing - start > 16) {
      continue;
    }
    const std::optional<PapplVersion> version =
        read_version(library_bytes.substr(start, closing - start));
    if (!version) {
      continue;
    }
    if (found && *found != *version) {
      return std::nullopt;
    }
    found = version;
  }
  return found;
}

std::optional<PapplVersion> loaded_pappl_version(std::string* library, std::string* problem) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&papplSystemCreate), &info) == 0 ||
      info.dli_fname == nullptr) {
    *problem = "the PAPPL library that is loaded cannot be found";
    return std::nullopt;
  }
  *library = info.dli_fname;
  std::ifstream file(*library, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // A file that did not open has failbit set without eofbit, so it is reported here as unreadable
  // and not below as naming no version.
  if (!file.good() && !file.eof()) {
    *problem = *library + " cannot be read";
    return std::nullopt;
  }
  std::optional<PapplVersion> version = pappl_version_in(bytes);
  if (!version) {
    *problem = *library + " names no version of PAPPL";
  }
  return version;
}

}  // namespace ppm2pcl::printer_app
