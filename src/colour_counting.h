// The colours of a -compact page, counted as its rows are read: each row is looked at while it
// is still in the processor's cache, instead of in a pass of its own over the whole image.
#pragma once

#include <cstddef>
#include <optional>

#include "pcl/colour_palette.h"
#include "pcl/row_scaling.h"
#include "pixmap.h"
#include "tesarn/memory.h"
#include "tesarn/ppm_reader.h"

namespace ppm2pcl {

class ColourCounting final : public tesarn::row_observer {
 public:
  void image_begun(int cols, int, tesarn::sample maxval) override {
    count_.reset();
    scale_.emplace(maxval);
    row_bytes_ = tesarn::pm_allocrow(row_byte_count(cols), 1);
    count_.emplace(*scale_, cols, row_bytes_.get());
  }
  void row_read(const tesarn::pixel_array& pixels, int index) override {
    count_->add_image_row(pixels, static_cast<std::size_t>(index));
  }

  std::optional<ColourPalette> palette() const { return count_ ? count_->palette() : std::nullopt; }

 private:
  std::optional<SampleScale> scale_;
  tesarn::byte_row row_bytes_;
  std::optional<ColourCount> count_;
};

}  // namespace ppm2pcl
