// Fuzz target: the PCL XL writer's image blocks. The first input byte picks the kind of image
// (grey or RGB, direct or indexed, 1 to 8 bits), the next two its width; then comes the row
// above the block, and the rest are its rows. Each of the three exact codings must decode back
// to the rows with the tests' own reader (a delta-row block from zeros, from the row above, and
// from any row that is 0 where that one is), the writer must choose the shortest, and the whole
// job must read back to the same rows.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pcl/pclxl_image_block.h"
#include "pcl/pclxl_job.h"
#include "support/pclxl_reader.h"

using namespace ppm2pcl::pclxl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) {
    return 0;
  }
  const ImageStart kinds[] = {
      {ColorSpace::grey, ColorMapping::direct, ColorDepth::eight_bits, "", 0, 0, 0, 0},
      {ColorSpace::grey, ColorMapping::direct, ColorDepth::one_bit, "", 0, 0, 0, 0},
      {ColorSpace::rgb, ColorMapping::direct, ColorDepth::eight_bits, "", 0, 0, 0, 0},
      {ColorSpace::rgb, ColorMapping::indexed, ColorDepth::four_bits, std::string(48, '\x7f'), 0, 0,
       0, 0},
  };
  ImageStart image = kinds[data[0] % std::size(kinds)];
  image.width = 1 + ((data[1] | data[2] << 8) % 4096);
  const std::size_t row_bytes = JobWriter::row_bytes(image);
  if (size - 3 < 2 * row_bytes) {
    return 0;
  }
  const std::vector<std::uint8_t> above(data + 3, data + 3 + row_bytes);
  const std::vector<std::uint8_t> pixels(data + 3 + row_bytes, data + size);
  image.height = static_cast<int>(std::min<std::size_t>(pixels.size() / row_bytes, 300));
  std::vector<std::uint8_t> other(above);
  for (std::uint8_t& byte : other) {
    byte &= 0xA5;
  }
  const std::size_t rows = static_cast<std::size_t>(image.height);
  const std::vector<std::uint8_t> expected(pixels.begin(),
                                           pixels.begin() + static_cast<long>(rows * row_bytes));
  CodingRoom padded;
  CodingRoom rooms[3];
  const std::size_t lengths[] = {
      uncompressed_block(expected.data(), row_bytes, image.height, &rooms[0]),
      run_length_block(expected.data(), row_bytes, image.height, &padded, &rooms[1]),
      delta_row_block(expected.data(), row_bytes, image.height, above.data(), &rooms[2])
          .value_or(0)};
  std::string codings[3];
  for (int index = 0; index < 3; ++index) {
    codings[index].assign(reinterpret_cast<const char*>(rooms[index].data()), lengths[index]);
  }
  const int modes[] = {0, 1, 3};
  std::size_t shortest = SIZE_MAX;
  for (int index = 0; index < 3; ++index) {
    if (modes[index] == 3 && codings[index].empty()) {
      continue;
    }
    shortest = std::min(shortest, codings[index].size());
    for (const auto& seed : {std::vector<std::uint8_t>(row_bytes, 0), above, other}) {
      if (ppm2pcl::testing::decode_pclxl_block(modes[index], codings[index], rows, row_bytes,
                                               seed) != expected) {
        std::abort();
      }
    }
  }
  if (encode_image_block(expected.data(), row_bytes, image.height, above.data()).data.size() !=
      shortest) {
    std::abort();
  }
  std::string job;
  JobWriter writer(job);
  writer.open_job("", 300, false);
  writer.begin_page(PageStart{});
  writer.begin_image(image);
  for (std::size_t row = 0; row < rows; ++row) {
    writer.add_row(expected.data() + row * row_bytes);
  }
  writer.end_image();
  writer.end_page(1);
  writer.close_job("");
  std::string problem;
  const auto read = ppm2pcl::testing::read_pclxl_job(job, &problem);
  if (!read || read->pages.size() != 1 || read->pages[0].images.size() != 1 ||
      read->pages[0].images[0].rows != expected) {
    std::abort();
  }
  return 0;
}
