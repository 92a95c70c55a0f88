// Small portable-map images made by the tests themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ppm2pcl::testing {

// The bytes of a raw PPM (P6) image with the given samples, three per pixel, row after row.
// Samples take two bytes, most significant first, when maxval is above 255.
std::string raw_ppm(int cols, int rows, unsigned maxval, const std::vector<unsigned>& samples);

// The same image as plain PPM (P3).
std::string plain_ppm(int cols, int rows, unsigned maxval, const std::vector<unsigned>& samples);

// A cols × rows image of maxval 255 whose samples are a fixed function of position, so that
// neighbouring rows and pixels differ.
std::vector<unsigned> pattern_samples(int cols, int rows);

// The pattern reduced to `colours` colours (below 256), or as it is (256 or more, where nearly
// every pixel has its own colour).
std::vector<unsigned> samples_of_colours(int cols, int rows, int colours);

// A cols × rows image of maxval 255, white but for `inner` (inner_cols × inner_rows pixels) with
// its top left corner at (left, top).
std::vector<unsigned> samples_in_white(int cols, int rows, const std::vector<unsigned>& inner,
                                       int inner_cols, int inner_rows, int left, int top);

std::string hex(const std::string& bytes);
std::string hex(const std::vector<std::uint8_t>& bytes);

// The bytes written in hexadecimal as "00 1B FF".
std::vector<std::uint8_t> bytes_from_hex(const std::string& text);

// The rows of an image as the printer must rebuild them: each sample scaled to the byte
// sample × 255 ÷ maxval, three bytes a pixel.
std::vector<std::vector<std::uint8_t>> scaled_rows(int cols, int rows, unsigned maxval,
                                                   const std::vector<unsigned>& samples);

// The pixels of the image in a portable-map file (the first, where it holds several), scaled to
// bytes as scaled_rows scales them; empty where the file holds no image.
std::vector<std::vector<std::uint8_t>> file_pixels(const std::string& path);

// A raw PPM of cols × rows pixels as a renderer writes a full page: white, with a black frame
// on its outermost pixels, a red block in its top left quarter and a blue diagonal, so that a
// page moved or scaled by one pixel shows.
std::string page_ppm(int cols, int rows);

// The CRC-32 of `bytes` that PNG chunks carry (ISO 3309, the polynomial 0xEDB88320).
std::uint32_t crc32(const std::string& bytes);

}  // namespace ppm2pcl::testing
