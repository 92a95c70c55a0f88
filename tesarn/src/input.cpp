#include "tesarn/input.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "tesarn/exit_request.h"

namespace tesarn {

input_stream::input_stream(std::FILE* file, std::string name, bool owned)
    : file_(file), name_(std::move(name)), owned_(owned) {}

input_stream::input_stream(input_stream&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      name_(std::move(other.name_)),
      owned_(other.owned_) {}

input_stream& input_stream::operator=(input_stream&& other) noexcept {
  if (this != &other) {
    close();
    file_ = std::exchange(other.file_, nullptr);
    name_ = std::move(other.name_);
    owned_ = other.owned_;
  }
  return *this;
}

input_stream::~input_stream() {
  close();
}

void input_stream::close() noexcept {
  if (file_ != nullptr && owned_) {
    std::fclose(file_);
  }
  file_ = nullptr;
}

input_stream pm_openr(const char* name, std::FILE* standard_input) {
  if (std::string_view(name) == "-") {
    return input_stream(standard_input, standard_input_name, false);
  }
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) {
    pm_error(name, std::strerror(errno));
  }
  input_stream stream(file, name, true);
  struct stat status {};
  if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
    pm_error(name, std::strerror(EISDIR));
  }
  return stream;
}

void pm_close(input_stream& stream) {
  stream.close();
}

}  // namespace tesarn
