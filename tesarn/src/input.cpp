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

input_stream::input_stream(std::FILE* file, std::string name, bool owned) : name_(std::move(name)) {
  sources_.resize(1);
  sources_[0].file = file;
  sources_[0].owned = owned;
}

input_stream::input_stream(const std::vector<std::FILE*>& files, std::string name)
    : name_(std::move(name)), sources_(files.size()) {
  for (std::size_t index = 0; index < files.size(); ++index) {
    sources_[index].file = files[index];
    sources_[index].owned = true;
  }
}

input_stream::input_stream(input_stream&& other) noexcept
    : name_(std::move(other.name_)),
      sources_(std::move(other.sources_)),
      spare_blocks_(std::move(other.spare_blocks_)),
      current_(std::exchange(other.current_, 0)),
      buffer_(std::exchange(other.buffer_, nullptr)),
      position_(std::exchange(other.position_, 0)),
      length_(std::exchange(other.length_, 0)),
      images_begun_(std::exchange(other.images_begun_, 0)) {
  other.sources_.clear();
}

input_stream& input_stream::operator=(input_stream&& other) noexcept {
  if (this != &other) {
    close();
    name_ = std::move(other.name_);
    sources_ = std::move(other.sources_);
    other.sources_.clear();
    spare_blocks_ = std::move(other.spare_blocks_);
    current_ = std::exchange(other.current_, 0);
    buffer_ = std::exchange(other.buffer_, nullptr);
    position_ = std::exchange(other.position_, 0);
    length_ = std::exchange(other.length_, 0);
    images_begun_ = std::exchange(other.images_begun_, 0);
  }
  return *this;
}

input_stream::~input_stream() {
  close();
}

std::FILE* input_stream::file() const noexcept {
  return current_ < sources_.size() ? sources_[current_].file : nullptr;
}

void input_stream::close() noexcept {
  for (source& file : sources_) {
    // The thread stops before its descriptor closes.
    file.ahead.reset();
    if (file.file != nullptr && file.owned) {
      std::fclose(file.file);
    }
    file.file = nullptr;
    file.own_buffer.reset();
    file.buffer = nullptr;
    file.position = 0;
    file.length = 0;
  }
  spare_blocks_.reset();
  buffer_ = nullptr;
  position_ = 0;
  length_ = 0;
}

void input_stream::turn_to_next_image() noexcept {
  if (sources_.size() < 2) {
    return;
  }
  const std::size_t next = static_cast<std::size_t>(images_begun_) % sources_.size();
  if (next == current_) {
    return;
  }
  source& leaving = sources_[current_];
  leaving.buffer = buffer_;
  leaving.position = position_;
  leaving.length = length_;
  const source& coming = sources_[next];
  buffer_ = coming.buffer;
  position_ = coming.position;
  length_ = coming.length;
  current_ = next;
}

std::span<const unsigned char> input_stream::available(std::size_t wanted) {
  if (position_ == length_) {
    refill(wanted);
  }
  return {buffer_ + position_, length_ - position_};
}

void input_stream::start_read_ahead() {
  for (std::size_t index = 0; index < sources_.size(); ++index) {
    // Only a file that nothing has been read from yet.
    const bool untouched = index == current_ ? length_ == 0 : sources_[index].length == 0;
    if (untouched) {
      start_read_ahead(sources_[index]);
    }
  }
}

void input_stream::start_read_ahead(source& file) {
  if (file.file == nullptr || file.ahead) {
    return;
  }
  const int descriptor = fileno(file.file);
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
    if (!spare_blocks_) {
      spare_blocks_ = std::make_shared<block_pool>();
    }
    file.ahead = std::make_unique<read_ahead>(descriptor, spare_blocks_);
  } catch (const std::exception&) {
    // Without a thread the stream reads as it always has.
  }
}

void input_stream::set_read_ahead_limit(std::size_t limit) {
  for (source& file : sources_) {
    if (file.ahead) {
      file.ahead->set_limit(limit);
    }
  }
}

bool input_stream::refill(std::size_t wanted) {
  if (pm_stop_requested()) {
    pm_stopped(name_);
  }
  if (current_ >= sources_.size()) {
    return false;
  }
  source& file = sources_[current_];
  if (file.ahead) {
    const read_ahead::bytes got = file.ahead->more(position_, wanted);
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
  if (file.file == nullptr) {
    return false;
  }
  if (!file.own_buffer) {
    file.own_buffer.reset(new unsigned char[read_block_size]);
  }
  buffer_ = file.own_buffer.get();
  errno = 0;
  length_ = std::fread(file.own_buffer.get(), 1, read_block_size, file.file);
  if (length_ == 0 && std::ferror(file.file)) {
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
  stream.turn_to_next_image();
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
