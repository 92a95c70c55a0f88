// Writes a test page as a raw PPM, for the whole-run benchmarks:
//   make_page document WIDTH HEIGHT FILE   white, with bands of short coloured runs like lines
//                                          of text, and blank bands between paragraphs
//   make_page photo WIDTH HEIGHT FILE      smooth gradients plus noise, maxval 255
//   make_page photo16 WIDTH HEIGHT FILE    the same picture at maxval 65535
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A small, fast generator: the pages must be the same on every run.
struct Noise {
  std::uint64_t state;
  std::uint32_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::uint32_t>(state >> 16);
  }
};

std::uint32_t mix(std::uint32_t a, std::uint32_t b) {
  std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0xC2B2AE3Du;
  return h ^ (h >> 13);
}

void document_row(int width, int y, std::vector<std::uint16_t>& row) {
  row.assign(static_cast<std::size_t>(width) * 3, 255);
  // Lines of text 60 rows high on a pitch of 100, in paragraphs of 8 lines with a gap of 3,
  // inside margins of 300 pixels.
  const int line = y / 100;
  const int in_line = y % 100;
  if (y < 300 || line % 11 >= 8 || in_line >= 60) {
    return;
  }
  const std::uint32_t colour = mix(static_cast<std::uint32_t>(line), 99) % 5;
  for (int glyph = 0, x = 300; x < width - 300; ++glyph) {
    const std::uint32_t shape = mix(static_cast<std::uint32_t>(line * 1000 + glyph),
                                    static_cast<std::uint32_t>(in_line / 6));
    const int glyph_width = 20 + static_cast<int>(mix(static_cast<std::uint32_t>(glyph), 7) % 20);
    // Two strokes per glyph, each 3 to 14 pixels wide, present on some rows of the glyph.
    for (int stroke = 0; stroke < 2; ++stroke) {
      if ((shape >> stroke & 1) == 0) {
        continue;
      }
      const int from = x + static_cast<int>(shape >> 8 & 7) + stroke * 9;
      const int to = from + 3 + static_cast<int>(shape >> (12 + 4 * stroke) & 7);
      for (int px = from; px < to && px < width; ++px) {
        const std::size_t at = static_cast<std::size_t>(px) * 3;
        row[at] = colour == 1 ? 200 : 20;
        row[at + 1] = colour == 2 ? 120 : 20;
        row[at + 2] = colour == 3 ? 180 : 30;
      }
    }
    x += glyph_width + ((glyph % 6 == 5) ? 30 : 4);
  }
}

void photo_row(int width, int height, int y, unsigned maxval, Noise& noise,
               std::vector<std::uint16_t>& row) {
  row.resize(static_cast<std::size_t>(width) * 3);
  for (int x = 0; x < width; ++x) {
    const double u = static_cast<double>(x) / width;
    const double v = static_cast<double>(y) / height;
    const double base[3] = {u, v, 1.0 - 0.5 * (u + v)};
    for (int channel = 0; channel < 3; ++channel) {
      const double jitter = (static_cast<int>(noise.next() % 17) - 8) / 255.0;
      double value = (base[channel] + jitter) * maxval;
      value = value < 0 ? 0 : value > maxval ? maxval : value;
      row[static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(channel)] =
          static_cast<std::uint16_t>(value);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: make_page document|photo|photo16 WIDTH HEIGHT FILE\n");
    return 2;
  }
  const std::string kind = argv[1];
  const int width = std::atoi(argv[2]);
  const int height = std::atoi(argv[3]);
  const unsigned maxval = kind == "photo16" ? 65535 : 255;
  std::FILE* out = std::fopen(argv[4], "wb");
  if (out == nullptr || width <= 0 || height <= 0 ||
      (kind != "document" && kind != "photo" && kind != "photo16")) {
    std::fprintf(stderr, "make_page: cannot write %s\n", argv[4]);
    return 1;
  }
  std::fprintf(out, "P6\n%d %d\n%u\n", width, height, maxval);
  Noise noise{0x2545F4914F6CDD1Dull};
  std::vector<std::uint16_t> row;
  std::vector<unsigned char> bytes;
  for (int y = 0; y < height; ++y) {
    if (kind == "document") {
      document_row(width, y, row);
    } else {
      photo_row(width, height, y, maxval, noise, row);
    }
    bytes.clear();
    for (std::uint16_t value : row) {
      if (maxval > 255) {
        bytes.push_back(static_cast<unsigned char>(value >> 8));
      }
      bytes.push_back(static_cast<unsigned char>(value));
    }
    std::fwrite(bytes.data(), 1, bytes.size(), out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
