// tesarn: the input stream that an image is read from.
#pragma once

#include <cstdio>
#include <string>

namespace tesarn {

// An open input stream and the name that messages give it ("standard input" for "-").
// Closes the file on destruction unless it is a borrowed standard input.
class input_stream {
 public:
  input_stream(std::FILE* file, std::string name, bool owned);
  input_stream(input_stream&& other) noexcept;
  input_stream& operator=(input_stream&& other) noexcept;
  input_stream(const input_stream&) = delete;
  input_stream& operator=(const input_stream&) = delete;
  ~input_stream();

  std::FILE* file() const noexcept { return file_; }
  const std::string& name() const noexcept { return name_; }
  void close() noexcept;

 private:
  std::FILE* file_;
  std::string name_;
  bool owned_;
};

// The name messages use for standard input.
inline constexpr const char* standard_input_name = "standard input";

// Opens `name` for reading in binary mode; "-" means `standard_input`. A name that cannot be
// opened, or that names a directory, ends the run with a message naming the file and the cause.
input_stream pm_openr(const char* name, std::FILE* standard_input = stdin);

// Closes the stream. A borrowed standard input is left open for its owner.
void pm_close(input_stream& stream);

}  // namespace tesarn
