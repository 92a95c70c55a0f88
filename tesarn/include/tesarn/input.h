// tesarn: the input stream that an image is read from.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tesarn {

// An open input stream and the name that messages give it ("standard input" for "-").
// Closes the file on destruction unless it is a borrowed standard input.
//
// The stream reads ahead in blocks. Bytes read from the file but not yet consumed stay with the
// stream, so that a stream of several images can be read one image after another, from a file
// or a pipe alike. On request a thread of its own reads ahead while the caller works on what it
// has (start_read_ahead).
//
// A stream may also take its images by turns from several files, as several renderers that
// share out the pages of one document write them: the first image from the first file, the
// second from the second, and so on around. Each file keeps its own bytes; the stream turns to
// the next one between images (pm_nextimage), and ends where the file whose turn it is has no
// further image.
class read_ahead;
class block_pool;

class input_stream {
 public:
  input_stream(std::FILE* file, std::string name, bool owned);
  // The images by turns from `files`, which the stream owns; at least one.
  input_stream(const std::vector<std::FILE*>& files, std::string name);
  input_stream(input_stream&& other) noexcept;
  input_stream& operator=(input_stream&& other) noexcept;
  input_stream(const input_stream&) = delete;
  input_stream& operator=(const input_stream&) = delete;
  ~input_stream();

  // The file that the current image comes from.
  std::FILE* file() const noexcept;
  const std::string& name() const noexcept { return name_; }
  void close() noexcept;

  // From now on a thread reads the input ahead of the caller, a few megabytes until
  // set_read_ahead_limit allows more, so that a program writing into a pipe need not wait while
  // the caller works. Only for a pipe, socket or device, before anything has been read from it; for
  // a regular file, a stream without a file descriptor, or where no thread can be started, the
  // stream goes on reading without one. The bytes and their order are the same either way. A
  // pipe is asked for a larger buffer (1 MiB), where the system allows it.
  // With several files, each has a thread of its own.
  void start_read_ahead();
  // How many bytes the read-ahead thread of each file may hold that the caller has not yet
  // consumed; never less than a few megabytes.
  void set_read_ahead_limit(std::size_t limit);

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

  // How many images have been begun on the stream, counting the one being read.
  int images_begun() const noexcept { return images_begun_; }
  void begin_image() noexcept { ++images_begun_; }
  // Turns to the file that the next image comes from; the same file for a stream of one.
  void turn_to_next_image() noexcept;

 private:
  // A file and what has been read of it.
  struct source {
    std::FILE* file = nullptr;
    bool owned = false;
    std::unique_ptr<unsigned char[]> own_buffer;
    std::unique_ptr<read_ahead> ahead;
    // The bytes read but not consumed, while another file is current.
    const unsigned char* buffer = nullptr;
    std::size_t position = 0;
    std::size_t length = 0;
  };

  bool refill(std::size_t wanted = 1);
  void start_read_ahead(source& file);

  std::string name_;
  std::vector<source> sources_;
  std::shared_ptr<block_pool> spare_blocks_;  // shared by the read-ahead threads of the files
  std::size_t current_ = 0;                   // the source of the image being read
  // The current source's bytes: own_buffer, or the read-ahead's front block.
  const unsigned char* buffer_ = nullptr;
  std::size_t position_ = 0;
  std::size_t length_ = 0;
  int images_begun_ = 0;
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
