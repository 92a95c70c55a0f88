#include "pages_by_turns.h"

#include <chrono>
#include <utility>

#include "colour_counting.h"
#include "image/read_pixmap.h"
#include "tesarn/exit_request.h"
#include "tesarn/stop_request.h"

namespace ppm2pcl {

namespace {

// How often a conversion that waits for a page looks whether the run has been asked to stop.
constexpr auto stop_poll = std::chrono::milliseconds(20);

// The bytes of an image's raw raster, as its renderer writes it.
std::size_t raw_bytes(const Pixmap& image) {
  return static_cast<std::size_t>(image.cols) * static_cast<std::size_t>(image.rows) *
         bytes_per_pixel * (image.maxval > 255 ? 2 : 1);
}

}  // namespace

bool PagesByTurns::Turn::room_for_another() const {
  return pages.empty() || (pages.size() < most_pages_ahead && held_bytes + last_bytes <= raw_bytes);
}

PagesByTurns::PagesByTurns(std::vector<tesarn::input_stream>& streams,
                           tesarn::sample_storage storage, bool count_colours)
    : streams_(streams),
      storage_(storage),
      count_colours_(count_colours),
      name_(streams.front().name()),
      turns_(streams.size()) {
  const int every = static_cast<int>(streams.size());
  for (std::size_t index = 0; index < streams.size(); ++index) {
    streams[index].number_images_by_turns(static_cast<int>(index) + 1, every);
    // The thread holds the pages themselves; the stream needs only enough to read on.
    streams[index].start_read_ahead();
    streams[index].cap_read_ahead();
  }
  try {
    for (std::size_t index = 0; index < streams.size(); ++index) {
      threads_.emplace_back(&PagesByTurns::read, this, index);
    }
  } catch (...) {
    stop();
    throw;
  }
}

PagesByTurns::~PagesByTurns() {
  stop();
}

void PagesByTurns::stop() {
  {
    // Under the lock: a thread between its look at the flag and its wait would miss the news.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) {
      thread.join();
    }
  }
}

bool PagesByTurns::reading_stopped(void* readers) {
  return static_cast<PagesByTurns*>(readers)->stopping_;
}

void PagesByTurns::read(std::size_t index) {
  // The thread's reading stops where the conversion has stopped, as a read of the caller's own
  // would.
  const tesarn::stop_check stopped(&PagesByTurns::reading_stopped, this);
  tesarn::input_stream& stream = streams_[index];
  Turn& turn = turns_[index];
  ColourCounting colours;
  try {
    for (bool first = true;; first = false) {
      tesarn::pixel_array recycled;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || turn.room_for_another(); });
        if (stopping_) {
          return;
        }
        recycled = std::move(turn.recycled);
      }
      // Between two pages of the document there may be white space, and after the last nothing;
      // the first page comes from the first stream as a stream of one would give it.
      if ((index > 0 || !first) && !tesarn::pm_nextimage(stream)) {
        const std::lock_guard lock(mutex_);
        turn.ended = true;
        changed_.notify_all();
        return;
      }
      ReadPage page;
      page.image = read_pixmap(stream, true, std::move(recycled),
                               count_colours_ ? &colours : nullptr, storage_);
      page.palette = count_colours_ ? colours.palette() : std::nullopt;
      page.number = stream.images_begun();
      const std::lock_guard lock(mutex_);
      turn.last_bytes = page.image.pixels.held_bytes();
      turn.raw_bytes = raw_bytes(page.image);
      turn.held_bytes += turn.last_bytes;
      turn.pages.push_back(std::move(page));
      changed_.notify_all();
    }
  } catch (...) {
    const std::lock_guard lock(mutex_);
    turn.failure = std::current_exception();
    changed_.notify_all();
  }
}

bool PagesByTurns::next(ReadPage& page) {
  if (ended_) {
    return false;
  }
  Turn& turn = turns_[next_turn_];
  std::unique_lock lock(mutex_);
  // The pixels of the page before go back to the thread that read it.
  if (page.number > 0) {
    turns_[static_cast<std::size_t>(page.number - 1) % turns_.size()].recycled =
        std::move(page.image.pixels);
    page = ReadPage{};
  }
  while (turn.pages.empty() && !turn.ended && !turn.failure) {
    if (tesarn::pm_stop_requested()) {
      lock.unlock();
      stop();
      tesarn::pm_stopped(name_);
    }
    changed_.wait_for(lock, stop_poll);
  }
  if (turn.pages.empty()) {
    ended_ = true;
    if (turn.failure) {
      const std::exception_ptr failure = turn.failure;
      lock.unlock();
      std::rethrow_exception(failure);
    }
    return false;
  }
  page = std::move(turn.pages.front());
  turn.pages.pop_front();
  turn.held_bytes -= page.image.pixels.held_bytes();
  changed_.notify_all();
  next_turn_ = (next_turn_ + 1) % turns_.size();
  ++pages_taken_;
  return true;
}

}  // namespace ppm2pcl
