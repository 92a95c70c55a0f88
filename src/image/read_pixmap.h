// Reading the input image through the image library.
#pragma once

#include "pixmap.h"
#include "tesarn/input.h"

namespace ppm2pcl {

// Reads the next whole image from `input`, then closes it unless `keep_open` asks to read more
// images from it. Input that is not an image ends the run with the library's report. The pixels
// of an image that is done with may be handed over in `recycled`, for the new one to reuse. An
// `observer` sees every row as it is read. With `storage` narrow_up_to_255, an image of maxval
// 255 or less is held narrow.
Pixmap read_pixmap(tesarn::input_stream& input, bool keep_open = false,
                   tesarn::pixel_array recycled = {}, tesarn::row_observer* observer = nullptr,
                   tesarn::sample_storage storage = tesarn::sample_storage::wide);

}  // namespace ppm2pcl
