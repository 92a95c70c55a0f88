// Micro-benchmarks of the per-row work: scaling samples, delta-row encoding, reading images.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "pcl/delta_row.h"
#include "pcl/row_scaling.h"
#include "tesarn/ppm_reader.h"

namespace ppm2pcl {
namespace {

// A letter page at 600 dpi is 5100 pixels wide.
constexpr int page_cols = 5100;
// Three samples per pixel, 5100 * 3 = 15300; as a scaled sample takes one byte, this serves both
// as a row's byte count and as its sample count.
constexpr std::size_t page_row_bytes = page_cols * 3;

// White, with short coloured runs like the strokes of a line of text.
std::vector<std::uint8_t> document_row(unsigned variant) {
  std::vector<std::uint8_t> row(page_row_bytes, 0xFF);
  // Seeding with the variant gives the same row on every run, and a different row for another
  // variant.
  std::mt19937 random(variant);
  // A run is 3 to 14 bytes long and the step 30 to 89, so runs never overlap, and stopping 40
  // bytes short of the end keeps the last one inside the row.
  for (std::size_t at = 0; at + 40 < row.size(); at += 30 + random() % 60) {
    const std::size_t run = 3 + random() % 12;
    for (std::size_t index = at; index < at + run; ++index) {
      row[index] = static_cast<std::uint8_t>(random() % 64);
    }
  }
  return row;
}

// Every byte different from the row before.
std::vector<std::uint8_t> photo_row(unsigned variant) {
  std::vector<std::uint8_t> row(page_row_bytes);
  for (std::size_t index = 0; index < row.size(); ++index) {
    // Variants 1 and 2 differ by 131 modulo 256 at every index: byte 0 is 131 in one and 262 - 256
    // = 6 in the other.
    row[index] = static_cast<std::uint8_t>(index * 7 + variant * 131 + (index >> 4));
  }
  return row;
}

void encode_rows(benchmark::State& state, const std::vector<std::uint8_t>& row,
                 const std::vector<std::uint8_t>& seed) {
  std::vector<std::uint8_t> out(2 * row.size());
  for (auto _ : state) {
    // Using the result and clobbering memory keep the compiler from dropping the encoding, as
    // nothing else reads `out`.
    benchmark::DoNotOptimize(
        encode_delta_row(row.data(), seed.data(), row.size(), out.data(), row.size()));
    benchmark::ClobberMemory();
  }
  // Counts the bytes of the unencoded row, so the rate does not depend on how well it compresses.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * row.size()));
}

void BM_EncodeDeltaRowDocument(benchmark::State& state) {
  encode_rows(state, document_row(1), document_row(2));
}
BENCHMARK(BM_EncodeDeltaRowDocument);

void BM_EncodeDeltaRowPhoto(benchmark::State& state) {
  encode_rows(state, photo_row(1), photo_row(2));
}
BENCHMARK(BM_EncodeDeltaRowPhoto);

void BM_ScaleRow(benchmark::State& state) {
  const auto maxval = static_cast<std::uint32_t>(state.range(0));
  std::vector<Sample> samples(page_row_bytes);
  for (std::size_t index = 0; index < samples.size(); ++index) {
    // The remainder keeps samples within 0 to maxval; with maxval 100, indices 0, 1 and 2 give 0,
    // 19 and 38.
    samples[index] = static_cast<Sample>(index * 2654435761u % (maxval + 1));
  }
  const SampleScale scale(maxval);
  std::vector<unsigned char> row_bytes(page_row_bytes);
  for (auto _ : state) {
    scale_row(samples.data(), page_cols, scale, row_bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page_row_bytes));
}
BENCHMARK(BM_ScaleRow)->Arg(255)->Arg(100)->Arg(65535);

// An image of 5100 × 200 pixels in memory, as the reader gets it from a file.
std::FILE* image_file(const std::string& magic, unsigned maxval) {
  const int rows = 200;
  std::string bytes = magic + " " + std::to_string(page_cols) + " " + std::to_string(rows) + " " +
                      std::to_string(maxval) + "\n";
  std::mt19937 random(7);
  for (std::size_t index = 0; index < page_row_bytes * rows; ++index) {
    const unsigned value = random() % (maxval + 1);
    if (magic == "P3") {
      // Breaks the line after every twelfth value, first at index 11.
      bytes += std::to_string(value) + (index % 12 == 11 ? "\n" : " ");
    } else if (maxval > 255) {
      // Raw samples above 255 take two bytes, the high one first.
      bytes += static_cast<char>(value >> 8);
      bytes += static_cast<char>(value);
    } else {
      bytes += static_cast<char>(value);
    }
  }
  std::FILE* file = std::tmpfile();
  // Leaves the position at the end of the file, which read_image relies on to learn the size.
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  return file;
}

void read_image(benchmark::State& state, const std::string& magic, unsigned maxval) {
  std::FILE* file = image_file(magic, maxval);
  const long size = std::ftell(file);
  for (auto _ : state) {
    // The previous pass has consumed the file, so each one must start again from the header.
    std::rewind(file);
    tesarn::input_stream input(file, "bench", false);
    int cols = 0;
    int rows = 0;
    tesarn::sample image_maxval = 0;
    benchmark::DoNotOptimize(tesarn::ppm_readppm(input, &cols, &rows, &image_maxval));
  }
  // The size is that of the file, header included; for P3 it counts digits and separators, so its
  // rate is not comparable with P6 pixel for pixel.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
  std::fclose(file);
}

void BM_ReadRawPpm8(benchmark::State& state) {
  read_image(state, "P6", 255);
}
BENCHMARK(BM_ReadRawPpm8)->Unit(benchmark::kMillisecond);
void BM_ReadRawPpm16(benchmark::State& state) {
  read_image(state, "P6", 65535);
}
BENCHMARK(BM_ReadRawPpm16)->Unit(benchmark::kMillisecond);
void BM_ReadPlainPpm(benchmark::State& state) {
  read_image(state, "P3", 255);
}
BENCHMARK(BM_ReadPlainPpm)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ppm2pcl

BENCHMARK_MAIN();
