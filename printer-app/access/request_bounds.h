// What one IPP request may cost. libcups turns requested-attributes into its list of names in
// time that grows with the square of the repeats (`all` 800 times took 15 s of processor time),
// so repeats are removed before PAPPL sees the request; and a request is bounded in its size and
// in the number of its attributes and values, far above what any client sends.
#pragma once

#include <cups/ipp.h>

#include <cstddef>
#include <optional>
#include <string>

namespace ppm2pcl::printer_app {

// An IPP request's attributes, their values and its encoded size, at most. A Print-Job of a
// phone has some 30 attributes; a printer's whole media-col-ready a few hundred values.
inline constexpr std::size_t max_request_attributes = 1000;
inline constexpr std::size_t max_request_values = 10000;
inline constexpr std::size_t max_request_bytes = 1 << 20;

// Why `request` is larger than a request may be, or none.
std::optional<std::string> oversized_request(ipp_t* request);

// Removes the repeated names of the request's requested-attributes, keeping the first of each
// in its place.
void remove_repeated_requests(ipp_t* request);

}  // namespace ppm2pcl::printer_app
