#include "tesarn/input.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "tesarn/exit_request.h"

namespace tesarn {

namespace {

// The stream reads in blocks of this size: large enough that a full page image takes few read
// calls, small enough to stay out of the way of the image's own memory.
constexpr std::size_t read_block_size = std::size_t{256} << 10;

}  // namespace

input_stream::input_stream(std::FILE* file, std::string name, bool owned)
    : file_(file), name_(std::move(name)), owned_(owned) {}

input_stream::input_stream(input_stream&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      name_(std::move(other.name_)),
      owned_(other.owned_),
      buffer_(std::move(other.buffer_)),
      position_(std::exchange(other.position_, 0)),
      length_(std::exchange(other.length_, 0)),
      images_begun_(std::exchange(other.images_begun_, 0)) {}

input_stream& input_stream::operator=(input_stream&& other) noexcept {
  if (this != &other) {
    close();
    file_ = std::exchange(other.file_, nullptr);
    name_ = std::move(other.name_);
    owned_ = other.owned_;
    buffer_ = std::move(other.buffer_);
    position_ = std::exchange(other.position_, 0);
    length_ = std::exchange(other.length_, 0);
    images_begun_ = std::exchange(other.images_begun_, 0);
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
  buffer_.reset();
  position_ = 0;
  length_ = 0;
}

std::span<const unsigned char> input_stream::available() {
  if (position_ == length_) {
    refill();
  }
  return {buffer_.get() + position_, length_ - position_};
}

bool input_stream::refill() {
  position_ = 0;
  length_ = 0;
  if (file_ == nullptr) {
    return false;
  }
  if (!buffer_) {
    buffer_.reset(new unsigned char[read_block_size]);
  }
  errno = 0;
  length_ = std::fread(buffer_.get(), 1, read_block_size, file_);
  if (length_ == 0 && std::ferror(file_)) {
    pm_error(name_, errno != 0 ? std::strerror(errno) : "read error");
  }
  return length_ != 0;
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

bool pm_nextimage(input_stream& stream) {
  for (int byte = stream.peek(); byte != input_stream::end_of_file; byte = stream.peek()) {
    if (byte != ' ' && byte != '\t' && byte != '\n' && byte != '\v' && byte != '\f' &&
        byte != '\r') {
      return true;
    }
    stream.consume(1);
  }
  return false;
}

}  // namespace tesarn
