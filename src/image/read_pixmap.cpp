/*
 * Reads one image into a new Pixmap, passing the recycled pixels on to the library, and closes the
 * input only once the read has returned.
 */
#include "image/read_pixmap.h"

#include <utility>

namespace ppm2pcl {

Pixmap read_pixmap(tesarn::input_stream& input, bool keep_open, tesarn::pixel_array recycled,
                   tesarn::row_observer* observer, tesarn::sample_storage storage) {
  Pixmap image;
  image.pixels = tesarn::ppm_readppm(input, &image.cols, &image.rows, &image.maxval,
                                     std::move(recycled), observer, storage);
  if (!keep_open) {
    tesarn::pm_close(input);
  }
  return image;
}

}  // namespace ppm2pcl
