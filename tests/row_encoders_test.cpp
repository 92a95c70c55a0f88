// The row encoders of -compact jobs: run-length (method 1), PackBits (method 2) and delta row in
// its full form (method 3), each against a decoder written from the format.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pcl/byte_compare.h"
#include "pcl/delta_row_full.h"
#include "pcl/packbits_row.h"
#include "pcl/run_length_row.h"
#include "support/images.h"
#include "support/method3_decoder.h"
#include "support/row_decoders.h"

namespace ppm2pcl {
namespace {

using testing::Bytes;
using testing::bytes_from_hex;
using testing::hex;

// An encoder of one row against a seed row (which methods 1 and 2 do not look at).
using Encoder = std::function<std::size_t(const Bytes& row, const Bytes& seed, std::uint8_t* out,
                                          std::size_t limit)>;

// Pairs an encoder with the decoder that checks it. The decoder returns an optional, so an
// encoding it rejects compares unequal to any row instead of passing as an empty one.
struct Method {
  const char* name;
  Encoder encode;
  std::function<std::optional<Bytes>(const Bytes& encoded, const Bytes& seed)> decode;
};

// The order matters: the tests with fixed encodings pick methods by index, 0 for run-length, 1 for
// PackBits and 2 for delta row. The first two decoders use the seed only for its size, which tells
// them the row length.
const Method methods[] = {
    {"method 1",
     [](const Bytes& row, const Bytes&, std::uint8_t* out, std::size_t limit) {
       return encode_run_length_row(row.data(), row.size(), out, limit);
     },
     [](const Bytes& encoded, const Bytes& seed) {
       return testing::decode_method1(encoded, seed.size());
     }},
    {"method 2",
     [](const Bytes& row, const Bytes&, std::uint8_t* out, std::size_t limit) {
       return encode_packbits_row(row.data(), row.size(), out, limit);
     },
     [](const Bytes& encoded, const Bytes& seed) {
       return testing::decode_method2(encoded, seed.size());
     }},
    {"method 3, full form",
     [](const Bytes& row, const Bytes& seed, std::uint8_t* out, std::size_t limit) {
       return encode_delta_row_full(row.data(), seed.data(), row.size(), out, limit);
     },
     [](const Bytes& encoded, const Bytes& seed) {
       return testing::decode_method3(encoded, seed);
     }},
};

Bytes encode(const Method& method, const Bytes& row, const Bytes& seed,
             std::size_t limit = SIZE_MAX) {
  // Two bytes per row byte is the worst case the random test allows, reached by run-length when no
  // neighbours are equal. The extra byte gives even an empty row a real buffer. The limit does not
  // change this capacity; it only tells the encoder when to stop.
  Bytes out(2 * row.size() + 1);
  out.resize(method.encode(row, seed, out.data(), limit));
  return out;
}

Bytes repeated(std::size_t count, std::uint8_t value) {
  return Bytes(count, value);
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// `piece` written `count` times, separated by spaces.
std::string times(const std::string& piece, int count) {
  std::string text;
  for (int index = 0; index < count; ++index) {
    // The separator matches the spacing of hex, since the result is compared with its text.
    text += (text.empty() ? "" : " ") + piece;
  }
  return text;
}

struct EncodingCase {
  const char* name;
  Bytes row;
  std::string method1;
  std::string method2;
};

TEST(RowEncoders, RunLengthAndPackBitsOfRunsAndLiterals) {
  // No two neighbours are equal here, so run-length needs a pair for each byte, 258 bytes in all.
  // PackBits must split the row, because one literal holds at most 128 bytes: 7F and 128 bytes,
  // then 00 80.
  Bytes counting(129);
  std::string counting_pairs;
  for (std::size_t index = 0; index < counting.size(); ++index) {
    counting[index] = static_cast<std::uint8_t>(index);
    counting_pairs += (index == 0 ? "00 " : " 00 ") + hex(Bytes{counting[index]});
  }
  // Run-length writes the count less one, up to 256 per pair. PackBits writes 257 less the count
  // for a run, up to 128, so 3 gives FE, and the count less one for a literal. A pair inside
  // literals stays in the literal: 03 01 02 02 03 takes 5 bytes, where splitting it out would take
  // 6.
  const EncodingCase cases[] = {
      {"empty row", {}, "", ""},
      {"run of 1", repeated(1, 5), "00 05", "00 05"},
      {"run of 2", repeated(2, 5), "01 05", "FF 05"},
      {"run of 3", repeated(3, 5), "02 05", "FE 05"},
      {"run of 127", repeated(127, 5), "7E 05", "82 05"},
      {"run of 128", repeated(128, 5), "7F 05", "81 05"},
      {"run of 129", repeated(129, 5), "80 05", "81 05 00 05"},
      {"run of 256", repeated(256, 5), "FF 05", "81 05 81 05"},
      {"run of 257", repeated(257, 5), "FF 05 00 05", "81 05 81 05 00 05"},
      {"literals around a run", bytes_from_hex("01 02 03 03 03 04 05"),
       "00 01 00 02 02 03 00 04 00 05", "01 01 02 FE 03 01 04 05"},
      {"a pair inside literals", bytes_from_hex("01 02 02 03"), "00 01 01 02 00 03",
       "03 01 02 02 03"},
      {"a pair before literals", bytes_from_hex("02 02 03 04"), "01 02 00 03 00 04",
       "FF 02 01 03 04"},
      {"the byte left over from a long run joins the literal after it",
       joined({repeated(129, 5), bytes_from_hex("07 08")}), "80 05 00 07 00 08",
       "81 05 02 05 07 08"},
      {"a literal of 129 bytes", counting, counting_pairs,
       "7F " + hex(Bytes(counting.begin(), counting.end() - 1)) + " 00 80"},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes seed(c.row.size(), 0);
    EXPECT_EQ(hex(encode(methods[0], c.row, seed)), c.method1);
    EXPECT_EQ(hex(encode(methods[1], c.row, seed)), c.method2);
  }
}

// A command byte holds the count less one in its top three bits and the offset in the lower five.
// Offset 31 means that more offset bytes follow, up to and including the first that is not FF: 286
// is 31 + 255 + 0, hence 1F FF 00. Later offsets count from the end of the previous replacement,
// so the second of the two runs has offset 1 and count 2, giving 21. A run of 9 needs a second
// command, as one replaces at most 8 bytes.
TEST(RowEncoders, FullDeltaRowWritesLongOffsets) {
  struct Case {
    const char* name;
    Bytes row;
    Bytes seed;  // empty means all zeros
    std::string encoding;
  };
  const auto zeros_with = [](std::size_t n, std::size_t index, std::uint8_t value) {
    Bytes row(n, 0);
    row[index] = value;
    return row;
  };
  const Case cases[] = {
      {"equal to the seed", bytes_from_hex("01 02 03"), bytes_from_hex("01 02 03"), ""},
      {"first byte changed", bytes_from_hex("07 00 00 00"), {}, "00 07"},
      {"offset 30", zeros_with(600, 30, 1), {}, "1E 01"},
      {"offset 31", zeros_with(600, 31, 1), {}, "1F 00 01"},
      {"offset 285", zeros_with(600, 285, 1), {}, "1F FE 01"},
      {"offset 286", zeros_with(600, 286, 1), {}, "1F FF 00 01"},
      {"offset 540", zeros_with(600, 540, 1), {}, "1F FF FE 01"},
      {"change in the last byte", zeros_with(6, 5, 9), {}, "05 09"},
      {"two runs", bytes_from_hex("01 00 02 02"), {}, "00 01 21 02 02"},
      {"a run of 9 after a long offset",
       joined({Bytes(40, 0), repeated(9, 4)}),
       {},
       "FF 09 " + times("04", 8) + " 00 04"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The encoder receives one length for both buffers, so the seed must be as long as the row.
    const Bytes seed = c.seed.empty() ? Bytes(c.row.size(), 0) : c.seed;
    EXPECT_EQ(hex(encode(methods[2], c.row, seed)), c.encoding);
  }
}

// Rows made of stretches and runs whose lengths sit at the limits of the formats.
Bytes random_row(std::mt19937& random, const Bytes& seed) {
  const std::size_t lengths[] = {1, 2, 3, 7, 8, 9, 29, 30, 31, 127, 128, 129, 256, 257, 285, 286};
  // Starting from the seed leaves the skipped stretches equal to it, which gives delta row its
  // offsets. Changed and kept stretches alternate, and either may come first.
  Bytes row = seed;
  bool changing = random() % 2 == 0;
  for (std::size_t at = 0; at < row.size();) {
    const std::size_t length = lengths[random() % std::size(lengths)];
    const bool flat = random() % 2 == 0;
    const auto value = static_cast<std::uint8_t>(random());
    // A kept stretch ends this loop at once, and min cuts the last stretch at the end of the row.
    // Values that are not flat stay within 0 to 2, so short runs and chance matches with the seed
    // are common.
    for (std::size_t index = at; index < std::min(row.size(), at + length) && changing; ++index) {
      row[index] = flat ? value : static_cast<std::uint8_t>(random() % 3);
    }
    at += length;
    changing = !changing;
  }
  // XOR with a nonzero value guarantees a last byte that differs from the seed, so an encoder that
  // stops too early at the row end is caught. Empty rows have no last byte to change.
  if (random() % 4 == 0 && !row.empty()) {
    row.back() = static_cast<std::uint8_t>(seed.back() ^ 0x5A);
  }
  return row;
}

TEST(RowEncoders, RandomRowsRoundTripThroughIndependentDecoders) {
  // The fixed seed repeats the same rows on each run, so the trial number in a failure message is
  // enough to find the row again.
  std::mt19937 random(20261216);
  for (int trial = 0; trial < 3000; ++trial) {
    const std::size_t n = random() % 1200;
    Bytes seed(n);
    for (std::uint8_t& byte : seed) {
      // About two thirds of the seed bytes are zero, so the seed itself contains runs.
      byte = static_cast<std::uint8_t>(random() % 3 == 0 ? random() : 0);
    }
    const Bytes row = random_row(random, seed);
    for (const Method& method : methods) {
      SCOPED_TRACE(std::string(method.name) + ", trial " + std::to_string(trial));
      const Bytes encoding = encode(method, row, seed);
      ASSERT_EQ(method.decode(encoding, seed), row);
      // This bound also keeps the output inside the buffer that encode allocates.
      ASSERT_LE(encoding.size(), 2 * n);
      // Stopped at its own length the encoder gives up there; one byte later it finishes.
      ASSERT_GE(encode(method, row, seed, encoding.size()).size(), encoding.size());
      ASSERT_EQ(encode(method, row, seed, encoding.size() + 1), encoding);
    }
  }
}

// The count of changed bytes and the encoders' counted lengths, against the plain count and
// the encodings themselves: rows of every length up to past 16 × 255 bytes, where the counting
// sums its lanes and starts them again, nearly equal and nearly all changed.
TEST(RowEncoders, CountsMatchWhatTheEncodingsHold) {
  std::mt19937 random(11);
  for (const std::size_t n : {0u, 1u, 7u, 8u, 15u, 16u, 17u, 100u, 4079u, 4080u, 4081u, 9000u}) {
    // At 16 the two rows are identical, and at 0 no byte is copied on purpose.
    for (const unsigned same_in_16 : {0u, 1u, 8u, 15u, 16u}) {
      SCOPED_TRACE(std::to_string(n) + " bytes, " + std::to_string(same_in_16) + " in 16 kept");
      std::vector<std::uint8_t> a(n);
      std::vector<std::uint8_t> b(n);
      std::size_t changed = 0;
      for (std::size_t index = 0; index < n; ++index) {
        // With only four values, neighbours are often equal, which gives PackBits runs as well as
        // literals.
        a[index] = static_cast<std::uint8_t>(random() % 4);
        b[index] = random() % 16 < same_in_16 ? a[index] : static_cast<std::uint8_t>(random());
        // Counted from the bytes themselves, because a freshly drawn byte can still happen to
        // equal the one in a.
        changed += a[index] != b[index] ? 1 : 0;
      }
      EXPECT_EQ(count_changed_bytes(a.data(), b.data(), n), changed);
      std::vector<std::uint8_t> out(2 * n + 2);
      // The length functions must predict exactly what the encoders write when no limit is given,
      // not just an upper bound.
      EXPECT_EQ(packbits_row_length(a.data(), n), encode_packbits_row(a.data(), n, out.data()));
      EXPECT_EQ(delta_row_full_length(a.data(), b.data(), n),
                encode_delta_row_full(a.data(), b.data(), n, out.data()));
    }
  }
}

}  // namespace
}  // namespace ppm2pcl
