#include "documents/image_checks.h"

#include <jpeglib.h>
// After jpeglib.h: the codes of its messages.
#include <jerror.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace ppm2pcl::printer_app {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The size check of a decoded image, by division before any multiply.
std::optional<std::string> size_problem(unsigned long width, unsigned long height,
                                        const ImageLimits& limits) {
  const auto side = static_cast<unsigned long>(limits.most_side);
  const bool too_wide = width > side || height > side;
  const bool too_many = width != 0 && height > limits.most_bytes / 4 / width;
  if (width == 0 || height == 0) {
    return "an image of " + std::to_string(width) + " by " + std::to_string(height) +
           " pixels has nothing to print";
  }
  if (too_wide || too_many) {
    return "an image of " + std::to_string(width) + " by " + std::to_string(height) +
           " pixels is larger than the printer application prints (at most " +
           std::to_string(limits.most_side) + " pixels a side and " +
           std::to_string(limits.most_bytes / 4 / 1000000) + " megapixels)";
  }
  return std::nullopt;
}

void png_failure(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void png_notice(png_structp, png_const_charp) {}

// PNG: libpng, which PAPPL's own filter decodes with, so that what passes here decodes there.
std::optional<std::string> check_png(std::FILE* file, const ImageLimits& limits) {
  // The signature, then the header chunk, whose size is checked before libpng reads on.
  unsigned char start[8 + 8 + 13];
  if (std::fread(start, 1, 8, file) != 8 || png_sig_cmp(start, 0, 8) != 0) {
    return "not a PNG image";
  }
  if (std::fread(start + 8, 1, sizeof start - 8, file) != sizeof start - 8 ||
      std::memcmp(start + 12, "IHDR", 4) != 0) {
    return "the header of the PNG image is damaged";
  }
  const auto big_endian = [](const unsigned char* bytes) {
    return (static_cast<unsigned long>(bytes[0]) << 24) |
           (static_cast<unsigned long>(bytes[1]) << 16) |
           (static_cast<unsigned long>(bytes[2]) << 8) | bytes[3];
  };
  if (std::optional<std::string> claimed =
          size_problem(big_endian(start + 16), big_endian(start + 20), limits)) {
    return claimed;
  }
  if (std::fseek(file, 8, SEEK_SET) != 0) {
    return "the document cannot be read";
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failure, png_notice);
  if (png == nullptr) {
    return "out of memory for the PNG image";
  }
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row;
  // Set before the jump point and read after it, so they are not kept in registers.
  volatile bool decoding = false;
  std::optional<std::string> problem;
  if (info == nullptr) {
    problem = "out of memory for the PNG image";
  } else if (setjmp(png_jmpbuf(png)) != 0) {
    problem = decoding ? "the PNG image is damaged" : "the header of the PNG image is damaged";
  } else {
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    png_set_user_limits(png, static_cast<png_uint_32>(limits.most_side),
                        static_cast<png_uint_32>(limits.most_side));
    png_read_info(png, info);
    problem = size_problem(png_get_image_width(png, info), png_get_image_height(png, info), limits);
    if (!problem) {
      decoding = true;
      const int passes = png_set_interlace_handling(png);
      png_read_update_info(png, info);
      row.resize(png_get_rowbytes(png, info));
      const png_uint_32 height = png_get_image_height(png, info);
      for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
          png_read_row(png, row.data(), nullptr);
        }
      }
      png_read_end(png, nullptr);
    }
  }
  png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  return problem;
}

struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  bool ended_early = false;  // the data ended before the last row (libjpeg fills it in grey)
};

void jpeg_failure(j_common_ptr decoder) {
  std::longjmp(reinterpret_cast<JpegFailure*>(decoder->err)->jump, 1);
}

// libjpeg warns, and goes on, where the data ends before the image: that image is cut short.
// Its other warnings (stray bytes before a marker) are common in printable photos.
void jpeg_notice(j_common_ptr decoder, int level) {
  if (level < 0 && decoder->err->msg_code == JWRN_JPEG_EOF) {
    reinterpret_cast<JpegFailure*>(decoder->err)->ended_early = true;
  }
}

std::optional<std::string> check_jpeg(std::FILE* file, const ImageLimits& limits) {
  const int first = std::fgetc(file);
  const int second = std::fgetc(file);
  if (first != 0xFF || second != 0xD8) {
    return "not a JPEG image";
  }
  std::rewind(file);
  jpeg_decompress_struct decoder{};
  JpegFailure failure{};
  decoder.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = jpeg_failure;
  failure.manager.emit_message = jpeg_notice;
  volatile bool decoding = false;
  std::optional<std::string> problem;
  if (setjmp(failure.jump) != 0) {
    problem = failure.manager.msg_code == JERR_NO_BACKING_STORE
                  ? "the JPEG image needs more memory to decode than the printer application "
                    "gives an image (" +
                        std::to_string(limits.most_bytes / 1000000) + " MB)"
              : decoding ? "the JPEG image is damaged"
                         : "the header of the JPEG image is damaged";
  } else {
    jpeg_create_decompress(&decoder);
    jpeg_stdio_src(&decoder, file);
    jpeg_read_header(&decoder, TRUE);
    problem = size_problem(decoder.image_width, decoder.image_height, limits);
    if (!problem) {
      // A progressive image keeps all of its coefficients while it decodes, beside the image
      // that PAPPL then decodes (at 4 bytes a pixel): the two together stay within the limit.
      // Past that, libjpeg would need a backing store, and fails instead (0 would be no limit).
      const std::size_t image_bytes = static_cast<std::size_t>(decoder.image_width) *
                                      static_cast<std::size_t>(decoder.image_height) * 4;
      decoder.mem->max_memory_to_use =
          static_cast<long>(std::max<std::size_t>(limits.most_bytes - image_bytes, 1));
      decoding = true;
      decoder.dct_method = JDCT_IFAST;
      jpeg_start_decompress(&decoder);
      std::vector<JSAMPLE> row(static_cast<std::size_t>(decoder.output_width) *
                               static_cast<std::size_t>(decoder.output_components));
      JSAMPROW rows[1] = {row.data()};
      while (decoder.output_scanline < decoder.output_height) {
        jpeg_read_scanlines(&decoder, rows, 1);
      }
      jpeg_finish_decompress(&decoder);
      if (failure.ended_early) {
        problem = "the JPEG image is cut short";
      }
    }
  }
  jpeg_destroy_decompress(&decoder);
  return problem;
}

template <typename Check>
std::optional<std::string> check_file(const std::string& path, const ImageLimits& limits,
                                      Check check) {
  const File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    return "the document cannot be read";
  }
  return check(file.get(), limits);
}

}  // namespace

std::optional<std::string> png_problem(const std::string& path, const ImageLimits& limits) {
  return check_file(path, limits, check_png);
}

std::optional<std::string> jpeg_problem(const std::string& path, const ImageLimits& limits) {
  return check_file(path, limits, check_jpeg);
}

}  // namespace ppm2pcl::printer_app
