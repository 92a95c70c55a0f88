// What -compact does with a page, row by row: how many rows took each method, and how many
// bytes the rows would take if every row went with one method alone (method 0 without trailing
// zeros, 1 and 2 of that shortened row, 3 in its full form), against what -compact sends. The
// rows are those of the -compact job: palette indices where the page has 256 colours or fewer.
//   compact_report PAGE.ppm
// prints "rows ROWS share SHARE0 SHARE1 SHARE2 SHARE3 single BYTES0 BYTES1 BYTES2 BYTES3
// compact BYTES", the shares as fractions of the rows.
#include <cstdio>
#include <optional>
#include <vector>

#include "image/read_pixmap.h"
#include "pcl/byte_compare.h"
#include "pcl/colour_palette.h"
#include "pcl/compact_row.h"
#include "pcl/delta_row_full.h"
#include "pcl/indexed_row.h"
#include "pcl/packbits_row.h"
#include "pcl/row_scaling.h"
#include "pcl/run_length_row.h"
#include "tesarn/exit_request.h"

int main(int argc, char** argv) {
  using namespace ppm2pcl;
  if (argc != 2) {
    std::fprintf(stderr, "usage: compact_report PAGE.ppm\n");
    return 2;
  }
  try {
    tesarn::input_stream input = tesarn::pm_openr(argv[1]);
    const Pixmap image = read_pixmap(input);
    std::vector<std::uint8_t> row_bytes(row_byte_count(image.cols));
    const SampleScale scale(image.maxval);
    const std::optional<ColourPalette> palette = find_palette(image, scale, row_bytes.data());
    const std::size_t n = palette ? indexed_row_length(image.cols, palette->bits_per_index)
                                  : row_byte_count(image.cols);
    std::vector<std::uint8_t> indexed(n);
    std::vector<std::uint8_t> seed(n, 0);
    std::vector<std::uint8_t> out(2 * n + 1);
    CompactRowStage stage(n);
    RasterMethod announced = RasterMethod::unencoded;
    std::size_t rows_with[4] = {0, 0, 0, 0};
    std::size_t single[4] = {0, 0, 0, 0};
    std::size_t compact = 0;
    for (int row = 0; row < image.rows; ++row) {
      scale_row(image.row(row), image.cols, scale, row_bytes.data());
      const std::uint8_t* bytes = row_bytes.data();
      if (palette) {
        pack_indexed_row(bytes, image.cols, *palette, indexed.data());
        bytes = indexed.data();
      }
      const std::size_t shortened = length_without_trailing_zeros(bytes, n);
      const std::size_t lengths[4] = {
          shortened,
          encode_run_length_row(bytes, shortened, out.data()),
          encode_packbits_row(bytes, shortened, out.data()),
          encode_delta_row_full(bytes, seed.data(), n, out.data()),
      };
      for (int method = 0; method < 4; ++method) {
        // A job of one method announces it once, before its first row.
        const auto own = static_cast<RasterMethod>(method);
        single[method] +=
            transfer_cost(own, lengths[method], row == 0 ? RasterMethod::unencoded : own);
      }
      const PreparedRow sent = stage.prepare_compact_row(bytes, n, announced);
      compact += transfer_cost(sent.method, sent.length, announced);
      announced = sent.method;
      ++rows_with[static_cast<int>(sent.method)];
      seed.assign(bytes, bytes + n);
    }
    const double rows = image.rows == 0 ? 1.0 : image.rows;
    std::printf("rows %d share %.4f %.4f %.4f %.4f single %zu %zu %zu %zu compact %zu\n",
                image.rows, rows_with[0] / rows, rows_with[1] / rows, rows_with[2] / rows,
                rows_with[3] / rows, single[0], single[1], single[2], single[3], compact);
  } catch (const tesarn::exit_request& request) {
    return tesarn::pm_deliver(request, stdout, stderr);
  }
  return 0;
}
