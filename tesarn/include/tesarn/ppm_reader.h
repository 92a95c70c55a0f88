// tesarn: the portable-map image reader.
//
// Reads one image in any of the portable-map forms and returns it as RGB:
//   P6 raw PPM and P3 plain PPM: red, green, blue samples per pixel;
//   P5 raw PGM and P2 plain PGM: one grey sample g per pixel, promoted to (g, g, g);
//   P4 raw PBM and P1 plain PBM: one bit per pixel, 1 black and 0 white, promoted to (0, 0, 0)
//   and (1, 1, 1) with maxval 1; raw rows are padded to whole bytes.
// The header is the magic number, the width, the height and (except in PBM) the maxval, 1 to
// 65535, as decimal numbers separated by white space, with '#' comments running to the end of
// the line wherever white space may stand. Exactly one white space byte ends the header of a raw
// image. Raw samples take one byte, or two (most significant first) when maxval is above 255.
// Plain samples are decimal numbers separated by white space (single '0' and '1' characters
// in PBM, which need no separator). A width or height of 0 is allowed. Bytes after the image
// stay with the stream, where pm_nextimage finds the image that may follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "tesarn/input.h"
#include "tesarn/memory.h"
#include "tesarn/pixel_array.h"

namespace tesarn {

// Largest maxval of the format: samples of two bytes.
inline constexpr sample largest_maxval = 65535;

// How an image's samples are held: always as a `sample` each, or, where the image's maxval is
// at most 255, as one byte each, a quarter of the memory and of the traffic through it. A narrow
// raw PPM image (what renderers write) of 64 columns or more holds its rows as records (see
// pixel_array.h): most rows of a printed page are blank, or repeat the row above, or are long
// runs of one colour.
enum class sample_storage { wide, narrow_up_to_255 };

// Reads the next whole image from `input`, storing its size and maxval through the pointers.
// Every sample lies within 0..maxval and maxval is at least 1. Input that is not such an image,
// an image that cannot be sized or held, and read errors end the run with a message that names
// the stream and the cause (and the row, counted from 1 at the top, for errors in the raster).
// From the second image of a stream on, the message names the image too: "doc.ppm: image 3".
// Memory is committed only as the raster arrives, so a short file that claims a huge image
// fails on the missing data.
//
// `recycled` may hand over the pixels of an image that is done with: where its memory is large
// enough, the new image is read into it, which spares mapping and faulting in a page's worth of
// memory again for every page of a stream. Otherwise it is released before new memory is taken.
//
// An `observer` is shown every row as soon as it has been read and checked, while the row is
// still in the processor's cache, so that a caller that looks at every row anyway (to count
// colours, say) spares itself a pass over the whole image afterwards.
//
// With `storage` narrow_up_to_255, an image whose maxval is at most 255 comes back narrow; any
// other image, and every image with `storage` wide, holds a `sample` for each sample.
class row_observer {
 public:
  virtual ~row_observer() = default;
  // Before the first row: the image's size and maxval.
  virtual void image_begun(int cols, int rows, sample maxval) = 0;
  // Row `index` of `pixels`, counted from 0 at the top: 3 × cols samples.
  virtual void row_read(const pixel_array& pixels, int index) = 0;
};

pixel_array ppm_readppm(input_stream& input, int* cols, int* rows, sample* maxval,
                        pixel_array recycled = {}, row_observer* observer = nullptr,
                        sample_storage storage = sample_storage::wide);

// Makes ppm_readppm refuse, before reading the raster, any image whose width × height exceeds
// `max_pixels`, counting a width or height of 0 as 1 (an image of no columns still costs a
// transfer per row). Without a call there is no limit beyond what memory holds. Meant for
// fuzzers and other callers that must bound the work per input.
void pm_set_pixel_limit(std::uint64_t max_pixels);

}  // namespace tesarn
