/*
 * Checks the encoding of a row as its changes against the row before it, and the choice between
 * sending that encoding and sending the row itself. A table fixes exact bytes, random rows go
 * through a separate decoder and a reference encoder, and whole jobs show which commands reach the
 * output. The encoder is given its seed row by the caller, while a DeltaRowStage carries the
 * previous row from call to call, so the tests must feed a stage its rows in order.
 */
#include "pcl/delta_row.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/delta_reference.h"
#include "support/images.h"
#include "support/job_parser.h"
#include "support/method3_decoder.h"
#include "support/runs.h"

namespace ppm2pcl {
namespace {

using namespace std::string_literals;
using testing::Bytes;
using testing::bytes_from_hex;
using testing::decode_method3;

// The buffer allows two bytes of encoding for a byte of row, a ratio that a single changed byte
// reaches (05 against 00 gives 00 05), and one byte more, which keeps it from being empty for an
// empty row. The returned length then trims it. Under a limit, the result is a usable encoding
// only when it is shorter than the limit.
Bytes encode(const Bytes& row, const Bytes& seed, std::size_t limit = SIZE_MAX) {
  Bytes out(2 * row.size() + 1);
  out.resize(encode_delta_row(row.data(), seed.data(), row.size(), out.data(), limit));
  return out;
}

Bytes zeros_with(std::size_t n, std::size_t index, std::uint8_t value) {
  Bytes row(n, 0);
  row[index] = value;
  return row;
}

struct EncodingCase {
  const char* name;
  Bytes row;
  Bytes seed;  // empty means all zeros
  std::string encoding;
  RasterMethod sent_as;
};

TEST(DeltaRow, EncodesAndChoosesAsTheRulesSay) {
  Bytes changed_everywhere_seed(20);
  Bytes changed_everywhere(20);
  // The seed holds 0 to 19 and the row 100 to 119, so no byte matches. One command carries at most
  // eight bytes, so the encoding takes groups of 8, 8 and 4 with three command bytes: 23 bytes for
  // a row of 20.
  for (std::size_t index = 0; index < 20; ++index) {
    changed_everywhere_seed[index] = static_cast<std::uint8_t>(index);
    changed_everywhere[index] = static_cast<std::uint8_t>(index + 100);
  }
  // In a command byte the top three bits are the number of replaced bytes less one, and the low
  // five are the unchanged bytes to skip. In the case of 36 bytes, 00 00 rewrites byte 0 and
  // leaves the position at 1; 9E then skips 30 to byte 31 and writes five bytes, so the 01 lands
  // on byte 33.
  const EncodingCase cases[] = {
      {"unchanged row", Bytes(6, 0), {}, "00 00", RasterMethod::delta_row},
      {"last byte changed",
       bytes_from_hex("00 00 00 00 00 09"),
       {},
       "00 00 04 09",
       RasterMethod::delta_row},
      {"last but one changed",
       bytes_from_hex("00 00 00 00 09 00"),
       {},
       "00 00 23 09 00",
       RasterMethod::delta_row},
      {"first byte changed",
       bytes_from_hex("07 00 00 00 00 00"),
       {},
       "00 07",
       RasterMethod::delta_row},
      {"second byte changed",
       bytes_from_hex("00 05 00 00 00 00"),
       {},
       "20 00 05",
       RasterMethod::delta_row},
      {"twelve changed bytes",
       Bytes(12, 1),
       {},
       "E0 01 01 01 01 01 01 01 01 60 01 01 01 01",
       RasterMethod::unencoded},
      {"encoding as long as the row",
       bytes_from_hex("00 00 00 01 00 01"),
       {},
       "00 00 02 01 01 01",
       RasterMethod::unencoded},
      {"36 bytes, byte 33 changed",
       zeros_with(36, 33, 1),
       {},
       "00 00 9E 00 00 01 00 00",
       RasterMethod::delta_row},
      {"40 bytes, byte 39 changed",
       zeros_with(40, 39, 1),
       {},
       "00 00 FE 00 00 00 00 00 00 00 00 00 01",
       RasterMethod::delta_row},
      {"45 bytes, byte 0 changed",
       zeros_with(45, 0, 1),
       {},
       "00 01 FE 00 00 00 00 00 00 00 00",
       RasterMethod::delta_row},
      {"every byte changed", changed_everywhere, changed_everywhere_seed,
       "E0 64 65 66 67 68 69 6A 6B E0 6C 6D 6E 6F 70 71 72 73 60 74 75 76 77",
       RasterMethod::unencoded},
      {"single byte row", Bytes{5}, {}, "00 05", RasterMethod::unencoded},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes seed = c.seed.empty() ? Bytes(c.row.size(), 0) : c.seed;
    const Bytes encoding = encode(c.row, seed);
    EXPECT_EQ(testing::hex(std::string(encoding.begin(), encoding.end())), c.encoding);
    DeltaRowStage stage(c.row.size());
    // A new stage compares its first row with zeros, so a case with its own seed has to pass that
    // seed through the stage first. Only the effect on the next call matters here.
    if (!c.seed.empty()) {
      stage.prepare_delta_row(c.seed.data(), c.seed.size());
    }
    const PreparedRow prepared = stage.prepare_delta_row(c.row.data(), c.row.size());
    EXPECT_EQ(prepared.method, c.sent_as);
    const Bytes sent(prepared.bytes, prepared.bytes + prepared.length);
    // A tie goes to the plain row: 00 00 02 01 01 01 is six bytes for a row of six. The unchanged
    // row needs its own branch before the last one, since its encoding is 00 00 and not empty.
    if (c.sent_as == RasterMethod::unencoded) {
      EXPECT_EQ(sent, c.row);
    } else if (c.row == seed) {
      EXPECT_TRUE(sent.empty()) << "an unchanged row is a transfer of length 0";
    } else {
      EXPECT_EQ(sent, encoding);
    }
  }
}

TEST(DeltaRow, SeedRowFollowsEveryRowWhateverItsMethod) {
  const std::size_t n = 12;
  DeltaRowStage stage(n);
  const Bytes plain(n, 1);     // goes unencoded against zeros
  Bytes small_change = plain;  // then a one-byte change against it
  small_change[5] = 9;
  EXPECT_EQ(stage.prepare_delta_row(plain.data(), n).method, RasterMethod::unencoded);
  const PreparedRow changed = stage.prepare_delta_row(small_change.data(), n);
  EXPECT_EQ(changed.method, RasterMethod::delta_row);
  // Decoding against the plain row succeeds only if the stage kept that row as its seed although
  // it was sent unencoded.
  EXPECT_EQ(decode_method3(Bytes(changed.bytes, changed.bytes + changed.length), plain),
            small_change);
  const PreparedRow repeated = stage.prepare_delta_row(small_change.data(), n);
  EXPECT_EQ(repeated.method, RasterMethod::delta_row);
  EXPECT_EQ(repeated.length, 0u);
  // With no columns an encoding cannot be shorter than the row, so the method is unencoded with
  // length 0.
  DeltaRowStage empty(0);
  const std::uint8_t nothing[1] = {0};
  const PreparedRow no_columns = empty.prepare_delta_row(nothing, 0);
  EXPECT_EQ(no_columns.method, RasterMethod::unencoded);
  EXPECT_EQ(no_columns.length, 0u);
}

// Offsets of every command byte in an encoding.
std::vector<std::uint8_t> command_bytes(const Bytes& encoding) {
  std::vector<std::uint8_t> commands;
  // The step passes the command byte and its replacement bytes: E0 gives 7 + 2 = 9, one command
  // and eight bytes. It holds only while no command has further offset bytes after it.
  for (std::size_t index = 0; index < encoding.size(); index += (encoding[index] >> 5) + 2u) {
    commands.push_back(encoding[index]);
  }
  return commands;
}

TEST(DeltaRow, RandomRowsRoundTripThroughAnIndependentDecoder) {
  std::mt19937 random(20261215);
  // The lengths lie around the limits of a command: a skip of at most 30 without further offset
  // bytes, and at most eight replaced bytes. The generator's start value is fixed, so a failing
  // trial can be repeated.
  const std::size_t stretches[] = {29, 30, 31, 61, 75, 1, 2, 3};
  const std::size_t runs[] = {7, 8, 9, 1, 2, 3, 16};
  for (int trial = 0; trial < 20000; ++trial) {
    const std::size_t n = 1 + random() % 200;
    Bytes seed(n);
    for (std::uint8_t& byte : seed) {
      byte = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : 0xFF);
    }
    Bytes row = seed;
    // Alternate unchanged stretches and changed runs, from a random start.
    bool changing = random() % 2 == 0;
    for (std::size_t at = 0; at < n;) {
      const std::size_t length =
          changing ? runs[random() % std::size(runs)] : stretches[random() % std::size(stretches)];
      for (std::size_t index = at; index < std::min(n, at + length) && changing; ++index) {
        // Adding 1 to 255 modulo 256 can never give the seed byte back, so a changed run differs
        // from the seed in each of its bytes.
        row[index] = static_cast<std::uint8_t>(seed[index] + 1 + random() % 255);
      }
      at += length;
      changing = !changing;
    }
    if (random() % 4 == 0) {
      row[n - 1] = static_cast<std::uint8_t>(seed[n - 1] ^ 0x5A);
    }
    const Bytes encoding = encode(row, seed);
    SCOPED_TRACE("trial " + std::to_string(trial) + ", n " + std::to_string(n));
    ASSERT_EQ(decode_method3(encoding, seed), row);
    ASSERT_LE(encoding.size(), 2 * n);
    for (std::uint8_t command : command_bytes(encoding)) {
      // Low bits of 31 would announce further offset bytes; longer stretches must be split
      // instead, with unchanged bytes sent again between skips.
      ASSERT_NE(command & 0x1F, 31);
    }
    ASSERT_EQ(encoding, testing::reference_delta_encoding(row, seed));
    // The stage sends the encoding exactly when it is shorter than the row.
    DeltaRowStage stage(n);
    stage.prepare_delta_row(seed.data(), n);
    const PreparedRow prepared = stage.prepare_delta_row(row.data(), n);
    // A row equal to its seed passes both branches unchecked, as its transfer is empty whatever
    // the encoder returns.
    if (encoding.size() < n && row != seed) {
      ASSERT_EQ(prepared.method, RasterMethod::delta_row);
      ASSERT_EQ(Bytes(prepared.bytes, prepared.bytes + prepared.length), encoding);
    } else if (row != seed) {
      ASSERT_EQ(prepared.method, RasterMethod::unencoded);
      ASSERT_EQ(prepared.length, n);
    }
    // Stopping at the row length decides the method the same way, with the same bytes.
    const Bytes limited = encode(row, seed, n);
    // When the encoding does not fit, the limited result must still be at least n long, or the
    // caller would take it for a finished one. Its bytes are not compared then.
    ASSERT_EQ(limited.size() < n, encoding.size() < n);
    if (encoding.size() < n) {
      ASSERT_EQ(limited, encoding);
    }
  }
}

// The job bytes after the header of a -delta -noreset run.
std::string delta_rows(const std::string& image) {
  const testing::RunResult result = testing::run_in_process({"-delta", "-noreset"}, image);
  EXPECT_EQ(result.status, 0) << result.err;
  // The method command is five bytes long and ends the header, so the rows start with method 3
  // already in force.
  const std::size_t header_end = result.out.find("\x1b*b3M") + 5;
  return result.out.substr(header_end);
}

TEST(DeltaRow, JobsSendMethodCommandsOnlyWhereTheMethodChanges) {
  using testing::raw_ppm;
  // Row 1 all zeros, row 2 the same, row 3 changed everywhere (unencoded), row 4 one pixel
  // changed against row 3.
  const std::vector<unsigned> samples{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 9};
  // Row 3 would take seven bytes encoded against six plain, so it switches to method 0; row 4
  // takes four and switches back. The s suffix covers the joined literals and keeps the zero
  // bytes.
  EXPECT_EQ(testing::hex(delta_rows(raw_ppm(2, 4, 255, samples))),
            testing::hex("\x1b*b0W\x1b*b0W\x1b*b0M\x1b*b6W\x01\x02\x03\x04\x05\x06"
                         "\x1b*b3M\x1b*b4W\x00\x01\x04\x09\x1b*r0C"s));
  EXPECT_EQ(delta_rows("P6 5 0 255\n"), "\x1b*r0C");
  EXPECT_EQ(delta_rows("P6 0 2 255\n"), "\x1b*b0M\x1b*b0W\x1b*b0W\x1b*r0C");
}

TEST(DeltaRow, DeltaJobRebuildsTheSameRowsAsThePlainJob) {
  // Rows that repeat, change in a few pixels, change everywhere, and come back.
  const int cols = 40;
  const int rows = 30;
  std::vector<unsigned> samples = testing::pattern_samples(cols, rows);
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols * 3; ++col) {
      const std::size_t at = static_cast<std::size_t>(row * cols * 3 + col);
      // Rows 3, 8, 13 and so on keep the whole pattern, as do multiples of 7. The others keep one
      // byte in 13, at a place that moves with the row, and are 255 elsewhere.
      if (row % 5 != 3) {
        samples[at] = row % 7 == 0 || col % 13 == row % 13 ? samples[at] : 255;
      }
    }
  }
  const std::string image = testing::raw_ppm(cols, rows, 255, samples);
  const testing::RunResult plain = testing::run_in_process({}, image);
  const testing::RunResult delta = testing::run_in_process({"-delta"}, image);
  const auto plain_job = testing::parse_job(plain.out);
  const auto delta_job = testing::parse_job(delta.out);
  ASSERT_TRUE(plain_job && delta_job);
  EXPECT_EQ(delta_job->pages.at(0).rows, plain_job->pages.at(0).rows);
  // Equal rows alone would not show a row that both jobs had lost.
  EXPECT_EQ(delta_job->pages[0].rows.size(), static_cast<std::size_t>(rows));
  EXPECT_LT(delta.out.size(), plain.out.size());
}

}  // namespace
}  // namespace ppm2pcl
