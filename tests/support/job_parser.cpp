#include "support/job_parser.h"

#include <cctype>

namespace ppm2pcl::testing {

std::optional<ParsedJob> parse_job(const std::string& bytes, std::string* problem) {
  const auto fail = [&](const std::string& why) -> std::optional<ParsedJob> {
    if (problem != nullptr) {
      *problem = why;
    }
    return std::nullopt;
  };
  ParsedJob job;
  Bytes seed;
  long long method = -1;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes[at] != '\x1b' || at + 1 == bytes.size()) {
      return fail("no command at byte " + std::to_string(at));
    }
    if (bytes[at + 1] == 'E') {
      at += 2;
      continue;
    }
    if (at + 3 >= bytes.size()) {
      return fail("cut command at byte " + std::to_string(at));
    }
    const std::string group = bytes.substr(at + 1, 2);
    std::size_t end = at + 3;
    if (end < bytes.size() && bytes[end] == '-') {
      ++end;
    }
    while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end]))) {
      ++end;
    }
    if (end >= bytes.size() || end == at + 3) {
      return fail("command without a value at byte " + std::to_string(at));
    }
    const long long value = std::stoll(bytes.substr(at + 3, end - at - 3));
    const std::string command = group + bytes[end];
    at = end + 1;
    if (command == "*rT") {
      job.announced_rows = value;
    } else if (command == "*rS") {
      job.announced_cols = value;
      seed.assign(static_cast<std::size_t>(value) * 3, 0);
    } else if (command == "*bM") {
      method = value;
    } else if (command == "*rC") {
      job.ends_raster_graphics = true;
    } else if (command == "*vW" || command == "*bW") {
      if (value < 0 || static_cast<std::size_t>(value) > bytes.size() - at) {
        return fail("data runs past the end at byte " + std::to_string(at));
      }
      const Bytes data(bytes.begin() + static_cast<long>(at),
                       bytes.begin() + static_cast<long>(at) + value);
      at += static_cast<std::size_t>(value);
      if (command == "*vW") {
        continue;
      }
      if (method == 0) {
        if (data.size() != seed.size()) {
          return fail("plain row of " + std::to_string(data.size()) + " bytes");
        }
        seed = data;
      } else if (method == 3) {
        std::optional<Bytes> row = decode_method3(data, seed);
        if (!row) {
          return fail("method 3 row that does not decode, row " + std::to_string(job.rows.size()));
        }
        seed = *row;
      } else {
        return fail("transfer without a known method");
      }
      job.rows.push_back(seed);
    } else if (command != "&lE" && command != "*rF" && command != "*tR" && command != "*rA" &&
               command != "*bY" && command != "*tI") {
      return fail("unknown command " + command);
    }
  }
  return job;
}

}  // namespace ppm2pcl::testing
