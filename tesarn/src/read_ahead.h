// tesarn: reading ahead of an input stream on a thread of its own.
//
// A producer in a pipeline (a renderer writing page after page) must not wait while the reader
// of the stream is busy with what it has already read. The read-ahead thread keeps reading the
// file descriptor into a queue of blocks while the caller works, up to a limit of buffered
// bytes, and the caller takes the bytes in the order they came. Nothing is lost or reordered:
// short reads and interrupted calls only change how the bytes arrive in the blocks.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "tesarn/memory.h"

namespace tesarn {

class read_ahead {
 public:
  // Starts reading `descriptor`, which stays owned by the caller and must stay open until the
  // object is gone, holding at most least_read_ahead bytes until set_limit says more. Throws
  // std::system_error when no thread can be started.
  explicit read_ahead(int descriptor);
  // Stops the thread, also when it waits for input that may never come, and joins it.
  ~read_ahead();
  read_ahead(const read_ahead&) = delete;
  read_ahead& operator=(const read_ahead&) = delete;

  // The bytes of the front block after the caller has used `used` of them: the block's start,
  // and the number of bytes in it so far. Waits until `wanted` more bytes are there, or as many
  // as the block can still take, or the input ends: a caller that knows how much it needs is
  // woken once for a large part of it, not for every small write into the pipe. A block that
  // holds nothing more is dropped, and the next one begins with used 0. `length` equal to
  // `used` means the end of the input; `error` then holds the errno of a failed read, or 0.
  struct bytes {
    const unsigned char* block;
    std::size_t used;
    std::size_t length;
    int error;
  };
  bytes more(std::size_t used, std::size_t wanted);

  // Lets the thread buffer up to this many bytes, and never less than least_read_ahead.
  void set_limit(std::size_t limit);

  // What the thread may always hold, whatever the size of the image: enough for the header and
  // first rows of the next one.
  static constexpr std::size_t least_read_ahead = std::size_t{4} << 20;

 private:
  struct block {
    mapped_block memory;
    std::size_t filled = 0;
    unsigned char* data() const { return static_cast<unsigned char*>(memory.data()); }
  };

  void run();
  bool wait_for_input();

  int descriptor_;
  // After a read shorter than coalesced_read_, the thread waits read_pause_ for more to gather.
  std::size_t coalesced_read_ = 0;
  std::chrono::microseconds read_pause_{0};
  int wake_[2] = {-1, -1};  // a pipe that wakes the thread out of poll()
  std::mutex mutex_;
  std::condition_variable has_room_;  // the thread waits on it for room in the queue
  std::condition_variable has_data_;  // the caller waits on it for bytes
  // While the caller waits: the front block's fill that satisfies it.
  bool caller_waiting_ = false;
  std::size_t caller_needs_ = 0;
  std::deque<block> blocks_;  // in the order of the input; the thread fills the back
  std::vector<block> spare_;  // emptied blocks, kept for reuse
  std::size_t limit_blocks_;  // how many blocks may hold unread input
  bool stopping_ = false;
  bool ended_ = false;
  int error_ = 0;
  std::thread thread_;
};

}  // namespace tesarn
