#include "read_ahead.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <system_error>
#include <utility>

#include "tesarn/stop_request.h"

namespace tesarn {

namespace {

// Blocks of 2 MiB: larger than the largest pipe that an unprivileged process may ask for, so
// that one read can empty it, and each one huge page of memory, faulted in at one go.
constexpr std::size_t block_size = std::size_t{2} << 20;

// A producer that writes in small pieces (Ghostscript writes 4 to 12 KiB at a time) would wake
// the thread for each of them, and each wake-up costs both sides a switch of context. After a
// read of less than a quarter of the pipe, the thread lets the pipe fill for a moment before it
// reads again: for as long as a producer writing out a page at 2.5 GB/s takes to fill half of
// it. A longer pause makes such a producer wait on a full pipe; a 1 MiB pipe gives 210 µs.
constexpr std::size_t burst_bytes_per_microsecond = 2500;

// Empty blocks that a waiting caller keeps ready: more than Ghostscript writes at 600 dpi while a
// letter page of it is converted (at most 6 blocks, measured).
constexpr std::size_t ready_blocks = 8;
// How often a caller that waits for input looks whether the run has been asked to stop.
constexpr auto stop_poll = std::chrono::milliseconds(20);

std::size_t blocks_for(std::size_t bytes) {
  return (std::max(bytes, read_ahead::least_read_ahead) + block_size - 1) / block_size;
}

}  // namespace

read_ahead::read_ahead(int descriptor)
    : descriptor_(descriptor), limit_blocks_(blocks_for(least_read_ahead)) {
  // Only a pipe says how much it holds; any other input is read as it comes.
  const int pipe_size = fcntl(descriptor, F_GETPIPE_SZ);
  if (pipe_size > 0) {
    const auto size = static_cast<std::size_t>(pipe_size);
    coalesced_read_ = size / 4;
    read_pause_ = std::chrono::microseconds(size / 2 / burst_bytes_per_microsecond);
  }
  if (pipe2(wake_, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  try {
    thread_ = std::thread(&read_ahead::run, this);
  } catch (...) {
    close(wake_[0]);
    close(wake_[1]);
    throw;
  }
}

read_ahead::~read_ahead() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  has_room_.notify_all();
  const char wake = 1;
  while (write(wake_[1], &wake, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
  close(wake_[0]);
  close(wake_[1]);
}

void read_ahead::set_limit(std::size_t limit) {
  {
    const std::lock_guard lock(mutex_);
    limit_blocks_ = blocks_for(limit);
  }
  has_room_.notify_all();
}

read_ahead::bytes read_ahead::more(std::size_t used, std::size_t wanted) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!blocks_.empty()) {
      block& front = blocks_.front();
      // A full block that has been read through will never grow again.
      if (used == front.filled && front.filled == block_size) {
        front.filled = 0;
        spare_.push_back(std::move(front));
        blocks_.pop_front();
        used = 0;
        has_room_.notify_one();
        continue;
      }
      const std::size_t enough =
          used + std::min(std::max<std::size_t>(wanted, 1), block_size - used);
      if (front.filled >= enough || (used < front.filled && (ended_ || error_ != 0))) {
        return {front.data(), used, front.filled, 0};
      }
      caller_needs_ = enough;
    } else {
      caller_needs_ = std::min(std::max<std::size_t>(wanted, 1), block_size);
    }
    if (ended_ || error_ != 0) {
      const unsigned char* start = blocks_.empty() ? nullptr : blocks_.front().data();
      return {start, used, used, error_};
    }
    // A caller that has to wait anyway readies an empty block for the thread: committing fresh
    // memory takes the system milliseconds, in which the thread would leave the pipe full and
    // the producer waiting.
    if (spare_.size() < ready_blocks && blocks_.size() + spare_.size() < limit_blocks_) {
      lock.unlock();
      std::optional<mapped_block> memory = mapped_block::map(block_size);
      if (memory) {
        memory->commit();
      }
      lock.lock();
      if (memory) {
        spare_.push_back(block{std::move(*memory), 0});
        continue;
      }
    }
    // A stop asked for from outside (a cancelled job) ends the wait, even where no byte comes.
    if (pm_stop_requested()) {
      const unsigned char* start = blocks_.empty() ? nullptr : blocks_.front().data();
      return {start, used, used, ECANCELED};
    }
    caller_waiting_ = true;
    has_data_.wait_for(lock, stop_poll);
    caller_waiting_ = false;
  }
}

// Waits until the descriptor has input or the object is being destroyed; false for the latter.
bool read_ahead::wait_for_input() {
  pollfd watched[2] = {{descriptor_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  for (;;) {
    const int ready = poll(watched, 2, -1);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    // A failed poll leaves the question to read(), which reports the error.
    return ready < 0 || watched[1].revents == 0;
  }
}

void read_ahead::run() {
  for (;;) {
    unsigned char* target = nullptr;
    std::size_t room = 0;
    {
      std::unique_lock lock(mutex_);
      // Room for more: the back block has space, or another block may be started.
      has_room_.wait(lock, [this] {
        return stopping_ || (!blocks_.empty() && blocks_.back().filled < block_size) ||
               blocks_.size() < limit_blocks_;
      });
      if (stopping_) {
        return;
      }
      if (blocks_.empty() || blocks_.back().filled == block_size) {
        if (spare_.empty()) {
          std::optional<mapped_block> memory = mapped_block::map(block_size);
          if (!memory) {
            error_ = ENOMEM;
            has_data_.notify_one();
            return;
          }
          blocks_.push_back(block{std::move(*memory), 0});
        } else {
          blocks_.push_back(std::move(spare_.back()));
          spare_.pop_back();
        }
      }
      // Only this thread writes past `filled`, and only the caller reads below it.
      block& back = blocks_.back();
      target = back.data() + back.filled;
      room = block_size - back.filled;
    }
    if (!wait_for_input()) {
      return;
    }
    ssize_t got = 0;
    do {
      got = read(descriptor_, target, room);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      continue;
    }
    const int failure = got < 0 ? errno : 0;
    bool wake_caller = false;
    {
      const std::lock_guard lock(mutex_);
      if (got > 0) {
        blocks_.back().filled += static_cast<std::size_t>(got);
      } else if (got == 0) {
        ended_ = true;
      } else {
        error_ = failure;
      }
      // The caller hears of new bytes once they are what it waits for: the front block holds
      // them, or the front block is full and the next one has begun.
      wake_caller = caller_waiting_ &&
                    (got <= 0 || blocks_.size() > 1 || blocks_.front().filled >= caller_needs_);
    }
    if (wake_caller) {
      has_data_.notify_one();
    }
    if (got <= 0) {
      return;
    }
    if (static_cast<std::size_t>(got) < coalesced_read_ && static_cast<std::size_t>(got) < room) {
      std::this_thread::sleep_for(read_pause_);
    }
  }
}

}  // namespace tesarn
