// tesarn: sized allocation for image rows and whole rasters.
//
// Every size is formed with a checked multiply, so an image whose dimensions cannot be sized
// is refused before anything is allocated. Allocation failure ends the run with a message; no
// function here returns a failure value.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

namespace tesarn {

// count * size, or nothing when the product does not fit in std::size_t.
std::optional<std::size_t> checked_product(std::size_t count, std::size_t size);

struct row_release {
  void operator()(unsigned char* row) const noexcept;
};
using byte_row = std::unique_ptr<unsigned char[], row_release>;

// A writable area of count * size bytes, not cleared. Never empty: a zero count still yields a
// valid pointer. Ends the run through pm_error when the size overflows or memory runs out.
byte_row pm_allocrow(std::size_t count, std::size_t size);

// The same, all zeros. A large area comes zeroed from the system, so its pages are committed
// only when written: a header that claims a huge row costs nothing for the rows it lacks.
byte_row pm_allocrow_zeroed(std::size_t count, std::size_t size);

// A large block of memory taken straight from the system. Its pages are committed only as they
// are first written, so a header that promises a huge image costs nothing until the data is
// really there; blocks of 2 MiB and more ask for transparent huge pages, which cut the cost of
// page faults on a full page image by a large factor.
class mapped_block {
 public:
  mapped_block() = default;
  // Null when the system refuses the mapping.
  static std::optional<mapped_block> map(std::size_t bytes);

  mapped_block(mapped_block&& other) noexcept;
  mapped_block& operator=(mapped_block&& other) noexcept;
  mapped_block(const mapped_block&) = delete;
  mapped_block& operator=(const mapped_block&) = delete;
  ~mapped_block();

  void* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  // Makes the system commit every page now, by writing to it, rather than at its first use.
  void commit() noexcept;

 private:
  void release() noexcept;

  void* data_ = nullptr;
  std::size_t size_ = 0;
  void* mapping_ = nullptr;
  std::size_t mapping_size_ = 0;
};

}  // namespace tesarn
