// The least work that the design allows for converting a page: read the raw PPM in large
// blocks, hold it as three 32-bit samples per pixel, narrow each row back to bytes and write it
// with one call. No header parsing beyond skipping its four fields, no scaling, no encoding, no
// PCL commands. The whole-run benchmark compares ppm2pcl against this.
//   floor FILE > /dev/null
#include <sys/mman.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  std::FILE* in = argc == 2 ? std::fopen(argv[1], "rb") : nullptr;
  if (in == nullptr) {
    std::fprintf(stderr, "usage: floor FILE\n");
    return 2;
  }
  long fields[4] = {0, 0, 0, 0};
  for (long& field : fields) {
    int c = std::fgetc(in);
    while (std::isspace(c)) {
      c = std::fgetc(in);
    }
    for (; c != EOF && !std::isspace(c); c = std::fgetc(in)) {
      field = std::isdigit(c) ? field * 10 + (c - '0') : field;
    }
  }
  const std::size_t cols = static_cast<std::size_t>(fields[1]);
  const std::size_t rows = static_cast<std::size_t>(fields[2]);
  const std::size_t bytes_per_sample = fields[3] > 255 ? 2 : 1;
  const std::size_t samples = cols * rows * 3;

  // The image storage, as ppm2pcl holds it: anonymous memory on huge pages.
  const std::size_t huge = std::size_t{2} << 20;
  const std::size_t storage_bytes = samples * 4;
  void* mapping = mmap(nullptr, storage_bytes + huge, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) {
    return 1;
  }
  auto* image = reinterpret_cast<std::uint32_t*>(
      (reinterpret_cast<std::uintptr_t>(mapping) + huge - 1) & ~(huge - 1));
  madvise(image, storage_bytes, MADV_HUGEPAGE);

  std::vector<unsigned char> block(std::size_t{256} << 10);
  std::size_t filled = 0;
  while (filled < samples) {
    const std::size_t want = std::min(block.size(), (samples - filled) * bytes_per_sample);
    if (std::fread(block.data(), 1, want, in) != want) {
      return 1;
    }
    const std::size_t count = want / bytes_per_sample;
    if (bytes_per_sample == 1) {
      for (std::size_t index = 0; index < count; ++index) {
        image[filled + index] = block[index];
      }
    } else {
      for (std::size_t index = 0; index < count; ++index) {
        image[filled + index] = std::uint32_t{block[2 * index]} << 8 | block[2 * index + 1];
      }
    }
    filled += count;
  }
  std::fclose(in);

  std::vector<unsigned char> row(cols * 3);
  for (std::size_t y = 0; y < rows; ++y) {
    const std::uint32_t* samples_of_row = image + y * cols * 3;
    for (std::size_t index = 0; index < row.size(); ++index) {
      row[index] = static_cast<unsigned char>(samples_of_row[index]);
    }
    std::fwrite(row.data(), 1, row.size(), stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
