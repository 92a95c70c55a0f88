/*
 * Supplies memory in two forms: row buffers from the C heap, which end the work through the error
 * calls when they cannot be had, and large anonymous mappings, where failure comes back as an
 * empty optional for the caller to handle. A mapped block has a single owner: moving it empties
 * the source, and its release unmaps the whole mapping.
 */
#include "tesarn/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "tesarn/exit_request.h"

namespace tesarn {

namespace {

// Transparent huge pages are 2 MiB on the machines we run on; a block that size or larger is
// aligned to it so that the kernel can back it with whole huge pages.
constexpr std::size_t huge_page_size = std::size_t{2} << 20;

}  // namespace

// Dividing first keeps the test itself from overflowing: the quotient rounds down, so a count
// above it is exactly one whose product does not fit. A size of 0 skips the division and gives 0.
std::optional<std::size_t> checked_product(std::size_t count, std::size_t size) {
  if (size != 0 && count > SIZE_MAX / size) {
    return std::nullopt;
  }
  return count * size;
}

void row_release::operator()(unsigned char* row) const noexcept {
  std::free(row);
}

namespace {

byte_row allocate_row(std::size_t count, std::size_t size, bool zeroed) {
  const std::optional<std::size_t> bytes = checked_product(count, size);
  if (!bytes) {
    pm_error("row buffer", "a row of " + std::to_string(count) + " elements of " +
                               std::to_string(size) + " bytes is too large to allocate");
  }
  // malloc and calloc may return null for 0 bytes, which would be taken for exhausted memory
  // below, so an empty row gets one byte.
  const std::size_t length = *bytes == 0 ? 1 : *bytes;
  byte_row row(static_cast<unsigned char*>(zeroed ? std::calloc(length, 1) : std::malloc(length)));
  if (!row) {
    pm_out_of_memory("row buffer", "out of memory allocating " + std::to_string(*bytes) + " bytes");
  }
  return row;
}

}  // namespace

byte_row pm_allocrow(std::size_t count, std::size_t size) {
  return allocate_row(count, size, false);
}

byte_row pm_allocrow_zeroed(std::size_t count, std::size_t size) {
  return allocate_row(count, size, true);
}

std::optional<mapped_block> mapped_block::map(std::size_t bytes) {
  mapped_block block;
  if (bytes == 0) {
    // Zero bytes is a success with null data, distinct from nullopt; mmap rejects a length of 0.
    return block;
  }
  const bool huge = bytes >= huge_page_size;
  std::size_t mapping_size = bytes;
  if (huge && bytes > SIZE_MAX - huge_page_size) {
    return std::nullopt;
  }
  if (huge) {
    // Room to move the start up to a boundary and still have `bytes` after it.
    mapping_size += huge_page_size;
  }
  void* mapping =
      mmap(nullptr, mapping_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) {
    return std::nullopt;
  }
  block.mapping_ = mapping;
  block.mapping_size_ = mapping_size;
  block.data_ = mapping;
  block.size_ = bytes;
  if (huge) {
    const auto address = reinterpret_cast<std::uintptr_t>(mapping);
    // Rounds up to the next boundary: 0x301000 becomes 0x400000, and an aligned address stays put.
    const std::uintptr_t aligned = (address + huge_page_size - 1) & ~(huge_page_size - 1);
    block.data_ = reinterpret_cast<void*>(aligned);
    // Advice only: without huge pages the block works the same, just with more page faults.
    madvise(block.data_, bytes, MADV_HUGEPAGE);
  }
  return block;
}

// Touches each page so that its fault is taken here, not at first use. This overwrites a byte per
// page, so call it before storing data.
void mapped_block::commit() noexcept {
  constexpr std::size_t page_size = 4096;
  auto* bytes = static_cast<volatile unsigned char*>(data_);
  for (std::size_t offset = 0; offset < size_; offset += page_size) {
    bytes[offset] = 0;
  }
}

mapped_block::mapped_block(mapped_block&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mapping_size_(std::exchange(other.mapping_size_, 0)) {}

mapped_block& mapped_block::operator=(mapped_block&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapping_size_ = std::exchange(other.mapping_size_, 0);
  }
  return *this;
}

mapped_block::~mapped_block() {
  release();
}

void mapped_block::release() noexcept {
  // Unmaps from `mapping_`, since `data_` may lie further in.
  if (mapping_ != nullptr) {
    munmap(mapping_, mapping_size_);
  }
  data_ = nullptr;
  size_ = 0;
  mapping_ = nullptr;
  mapping_size_ = 0;
}

}  // namespace tesarn
