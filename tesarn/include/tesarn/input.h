// tesarn: the input stream that an image is read from.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace tesarn {

// An open input stream and the name that messages give it ("standard input" for "-").
// Closes the file on destruction unless it is a borrowed standard input.
//
// The stream reads ahead in blocks. Bytes read from the file but not yet consumed stay with the
// stream, so that a stream of several images can be read one image after another, from a file
// or a pipe alike. On request a thread of its own reads ahead while the caller works on what it
// has (start_read_ahead).
class read_ahead;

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

  // From now on a thread reads the input ahead of the caller, a few megabytes until
  // set_read_ahead_limit allows more, so that a program writing into a pipe need not wait while
  // the caller works. Only for a pipe, socket or device, before anything has been read from it; for
  // a regular file, a stream without a file descriptor, or where no thread can be started, the
  // stream goes on reading without one. The bytes and their order are the same either way. A
  // pipe is asked for a larger buffer (1 MiB), where the system allows it.
  void start_read_ahead();
  // How many bytes the read-ahead thread may hold that the caller has not yet consumed; never
  // less than a few megabytes, and never more than cap_read_ahead allows.
  void set_read_ahead_limit(std::size_t limit);
  // Keeps the read-ahead thread to the few megabytes that it holds at the least, for a caller
  // that keeps the images themselves while the producer goes on.
  void cap_read_ahead() noexcept { read_ahead_capped_ = true; }

  static constexpr int end_of_file = -1;

  // The next byte, or end_of_file; a read error ends the run with a message.
  int peek() {
    if (position_ == length_ && !refill()) {
      return end_of_file;
    }
    return buffer_[position_];
  }
  // The next byte, consumed.
  int next() {
    const int byte = peek();
    if (byte != end_of_file) {
      ++position_;
    }
    return byte;
  }
  // The bytes read ahead but not yet consumed, refilled when none are left; empty at the end.
  // `wanted` tells a read-ahead thread how many bytes the caller is about to use, so that it
  // can wait for many of them at once.
  std::span<const unsigned char> available(std::size_t wanted = 1);
  void consume(std::size_t count) noexcept { position_ += count; }

  // How many images have been begun on the stream, counting the one being read; for a stream
  // that holds every `every`-th image of a larger one, from image `first`, the number of the
  // image being read in the larger stream.
  int images_begun() const noexcept {
    return images_begun_ == 0 ? 0 : first_image_ + (images_begun_ - 1) * every_image_;
  }
  void begin_image() noexcept { ++images_begun_; }
  // Numbers the stream's images as every `every`-th image of a larger stream from image `first`,
  // as one of several renderers that share out the pages of a document by turns writes them.
  void number_images_by_turns(int first, int every) noexcept {
    first_image_ = first;
    every_image_ = every;
  }

 private:
  bool refill(std::size_t wanted = 1);

  std::FILE* file_;
  std::string name_;
  bool owned_;
  std::unique_ptr<unsigned char[]> own_buffer_;
  std::unique_ptr<read_ahead> ahead_;
  const unsigned char* buffer_ = nullptr;  // own_buffer_, or the read-ahead's front block
  std::size_t position_ = 0;
  std::size_t length_ = 0;
  int images_begun_ = 0;
  int first_image_ = 1;
  int every_image_ = 1;
  bool read_ahead_capped_ = false;
};

// The name messages use for standard input.
inline constexpr const char* standard_input_name = "standard input";

// Opens `name` for reading in binary mode; "-" means `standard_input`. A name that cannot be
// opened, or that names a directory, ends the run with a message naming the file and the cause.
input_stream pm_openr(const char* name, std::FILE* standard_input = stdin);

// Closes the stream. A borrowed standard input is left open for its owner.
void pm_close(input_stream& stream);

// After an image: skips the white space that may separate it from the next one and says
// whether anything follows. False at the end of the input; true when another image should
// start there (which the reader then checks).
bool pm_nextimage(input_stream& stream);

}  // namespace tesarn
