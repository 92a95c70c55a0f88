// The pages of a document that several renderers write by turns, each on a stream of its own:
// page 1 from the first stream, page 2 from the second, and so on around. A thread for each
// stream reads its pages ahead while the conversion works, each page held as the reader holds
// a renderer's pages (a text page in a few megabytes of records), so that a renderer goes on
// while the page of another is converted, and a slow page of one holds up no other.
//
// A thread reads ahead while the pages it holds, and one more like the last, take no more
// memory than one page's raw raster (and at most most_pages_ahead pages): a renderer costs at
// most that much memory beyond its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pcl/colour_palette.h"
#include "pixmap.h"
#include "tesarn/input.h"

namespace ppm2pcl {

// A page as it was read: its image, its colours where they were counted, and its number in the
// document.
struct ReadPage {
  Pixmap image;
  std::optional<ColourPalette> palette;
  int number = 0;
};

class PagesByTurns {
 public:
  // The most pages that a thread holds read ahead.
  static constexpr std::size_t most_pages_ahead = 8;

  // Starts a thread for each of `streams`, which must outlive the object. The pages are held
  // as `storage` says; their colours are counted where `count_colours` asks for it.
  PagesByTurns(std::vector<tesarn::input_stream>& streams, tesarn::sample_storage storage,
               bool count_colours);
  // Stops the threads, also where they wait for input, and joins them.
  ~PagesByTurns();
  PagesByTurns(const PagesByTurns&) = delete;
  PagesByTurns& operator=(const PagesByTurns&) = delete;

  // The next page of the document, into `page` (whose pixels go back to their thread for the
  // page after); false at the end of the document: where the stream whose turn it is ends. A
  // failure to read the page ends the run here as it would have on the thread, and a stop asked
  // for ends it as a stopped run.
  bool next(ReadPage& page);

  // How many pages have been taken so far.
  int pages_taken() const noexcept { return pages_taken_; }

 private:
  // What a thread has read and not yet handed over.
  struct Turn {
    std::deque<ReadPage> pages;
    std::size_t held_bytes = 0;  // of the pages
    std::size_t last_bytes = 0;  // of the page read last
    std::size_t raw_bytes = 0;   // of the last page's raw raster
    bool ended = false;
    std::exception_ptr failure;
    tesarn::pixel_array recycled;  // a page done with, for the next to reuse
    bool room_for_another() const;
  };

  void read(std::size_t index);
  void stop();
  static bool reading_stopped(void* readers);

  std::vector<tesarn::input_stream>& streams_;
  tesarn::sample_storage storage_;
  bool count_colours_;
  std::string name_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Turn> turns_;
  std::atomic<bool> stopping_{false};
  std::size_t next_turn_ = 0;
  bool ended_ = false;
  int pages_taken_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace ppm2pcl
