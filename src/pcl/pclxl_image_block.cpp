#include "pcl/pclxl_image_block.h"

#include <algorithm>
#include <vector>

#include "pcl/delta_row.h"
#include "pcl/packbits_row.h"

namespace ppm2pcl::pclxl {

namespace {

constexpr std::size_t largest_row_count = 0xFFFF;

}  // namespace

int block_rows(std::size_t row_bytes) {
  const std::size_t padded = std::max<std::size_t>(padded_row_bytes(row_bytes), 1);
  return static_cast<int>(std::clamp<std::size_t>(image_block_bytes / padded, 1, 0xFFFF));
}

std::string uncompressed_block(const std::uint8_t* rows, std::size_t row_bytes, int count) {
  const std::size_t padded = padded_row_bytes(row_bytes);
  std::string out(padded * static_cast<std::size_t>(count), '\0');
  for (int row = 0; row < count; ++row) {
    std::copy_n(rows + static_cast<std::size_t>(row) * row_bytes, row_bytes,
                out.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * padded));
  }
  return out;
}

std::string run_length_block(const std::uint8_t* rows, std::size_t row_bytes, int count) {
  const std::string padded = uncompressed_block(rows, row_bytes, count);
  std::string out(2 * padded.size() + 1, '\0');
  const std::size_t length =
      encode_packbits_row(reinterpret_cast<const std::uint8_t*>(padded.data()), padded.size(),
                          reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(length);
  return out;
}

bool delta_row_block(const std::uint8_t* rows, std::size_t row_bytes, int count, std::string* out) {
  out->clear();
  std::vector<std::uint8_t> coded(2 * row_bytes + 2);
  // The first row against its own complement: every byte differs, so every byte is replaced.
  std::vector<std::uint8_t> first_seed(rows, rows + row_bytes);
  for (std::uint8_t& byte : first_seed) {
    byte = static_cast<std::uint8_t>(~byte);
  }
  for (int row = 0; row < count; ++row) {
    const std::uint8_t* bytes = rows + static_cast<std::size_t>(row) * row_bytes;
    const std::uint8_t* seed = row == 0 ? first_seed.data() : bytes - row_bytes;
    const std::size_t length = encode_delta_row(bytes, seed, row_bytes, coded.data());
    if (length > largest_row_count) {
      return false;
    }
    out->push_back(static_cast<char>(length & 0xFF));
    out->push_back(static_cast<char>(length >> 8));
    out->append(reinterpret_cast<const char*>(coded.data()), length);
  }
  return true;
}

ImageBlock encode_image_block(const std::uint8_t* rows, std::size_t row_bytes, int count) {
  ImageBlock best{CompressMode::none, uncompressed_block(rows, row_bytes, count)};
  std::string run_length = run_length_block(rows, row_bytes, count);
  if (run_length.size() < best.data.size()) {
    best = {CompressMode::run_length, std::move(run_length)};
  }
  std::string delta;
  if (delta_row_block(rows, row_bytes, count, &delta) && delta.size() < best.data.size()) {
    best = {CompressMode::delta_row, std::move(delta)};
  }
  return best;
}

}  // namespace ppm2pcl::pclxl
