#include "tesarn/input.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "read_ahead.h"
#include "tesarn/exit_request.h"
#include "tesarn/stop_request.h"

namespace tesarn {

namespace {

// The stream reads in blocks of this size: large enough that a full page image takes few read
// calls, small enough to stay out of the way of the image's own memory.
constexpr std::size_t read_block_size = std::size_t{256} << 10;

}  // namespace

// A pipe is asked for this much buffer when a read-ahead thread starts: the most that an
// unprivileged process may ask for by default.
constexpr int large_pipe_size = 1 << 20;

input_stream::input_stream(std::FILE* file, std::string name, bool owned)
    : file_(file), name_(std::move(name)), owned_(owned) {}

input_stream::input_stream(input_stream&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      name_(std::move(other.name_)),
      owned_(other.owned_),
      own_buffer_(std::move(other.own_buffer_)),
      ahead_(std::move(other.ahead_)),
      buffer_(std::exchange(other.buffer_, nullptr)),
      position_(std::exchange(other.position_, 0)),
      length_(std::exchange(other.length_, 0)),
      images_begun_(std::exchange(other.images_begun_, 0)),
      first_image_(other.first_image_),
      every_image_(other.every_image_),
      read_ahead_capped_(other.read_ahead_capped_) {}

input_stream& input_stream::operator=(input_stream&& other) noexcept {
  if (this != &other) {
    close();
    file_ = std::exchange(other.file_, nullptr);
    name_ = std::move(other.name_);
    owned_ = other.owned_;
    own_buffer_ = std::move(other.own_buffer_);
    ahead_ = std::move(other.ahead_);
    buffer_ = std::exchange(other.buffer_, nullptr);
    position_ = std::exchange(other.position_, 0);
    length_ = std::exchange(other.length_, 0);
    images_begun_ = std::exchange(other.images_begun_, 0);
    first_image_ = other.first_image_;
    every_image_ = other.every_image_;
    read_ahead_capped_ = other.read_ahead_capped_;
  }
  return *this;
}

input_stream::~input_stream() {
  close();
}

void input_stream::close() noexcept {
  // The thread stops before its descriptor closes.
  ahead_.reset();
  if (file_ != nullptr && owned_) {
    std::fclose(file_);
  }
  file_ = nullptr;
  own_buffer_.reset();
  buffer_ = nullptr;
  position_ = 0;
  length_ = 0;
}

std::span<const unsigned char> input_stream::available(std::size_t wanted) {
  if (position_ == length_) {
    refill(wanted);
  }
  return {buffer_ + position_, length_ - position_};
}

void input_stream::start_read_ahead() {
  if (file_ == nullptr || ahead_ || length_ != 0) {
    return;
  }
  const int descriptor = fileno(file_);
  if (descriptor < 0) {
    return;
  }
  // A regular file holds no producer up, and reads from it cost the same on any thread: there
  // the stream reads as before, with its data fresh in the cache.
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || S_ISREG(status.st_mode)) {
    return;
  }
  if (S_ISFIFO(status.st_mode)) {
    // Advice only: a smaller pipe works the same, with more turns between the two sides.
    fcntl(descriptor, F_SETPIPE_SZ, large_pipe_size);
  }
  try {
    ahead_ = std::make_unique<read_ahead>(descriptor);
  } catch (const std::exception&) {
    // Without a thread the stream reads as it always has.
  }
}

void input_stream::set_read_ahead_limit(std::size_t limit) {
  if (ahead_) {
    ahead_->set_limit(read_ahead_capped_ ? read_ahead::least_read_ahead : limit);
  }
}

bool input_stream::refill(std::size_t wanted) {
  if (pm_stop_requested()) {
    pm_stopped(name_);
  }
  if (ahead_) {
    const read_ahead::bytes got = ahead_->more(position_, wanted);
    if (pm_stop_requested()) {
      pm_stopped(name_);
    }
    buffer_ = got.block;
    position_ = got.used;
    length_ = got.length;
    if (got.error != 0 && position_ == length_) {
      pm_error(name_, std::strerror(got.error));
    }
    return position_ != length_;
  }
  position_ = 0;
  length_ = 0;
  if (file_ == nullptr) {
    return false;
  }
  if (!own_buffer_) {
    own_buffer_.reset(new unsigned char[read_block_size]);
    buffer_ = own_buffer_.get();
  }
  errno = 0;
  length_ = std::fread(own_buffer_.get(), 1, read_block_size, file_);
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
