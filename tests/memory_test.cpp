#include "tesarn/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/images.h"
#include "support/job_parser.h"
#include "support/runs.h"
#include "tesarn/exit_request.h"

namespace ppm2pcl {
namespace {

std::string report_of(void (*allocate)()) {
  try {
    allocate();
  } catch (const tesarn::exit_request& request) {
    EXPECT_EQ(request.status(), 1);
    return request.what();
  }
  return "";
}

TEST(Memory, SizesAreCheckedBeforeAnythingIsAllocated) {
  EXPECT_EQ(tesarn::checked_product(SIZE_MAX / 6, 6), SIZE_MAX / 6 * 6);
  EXPECT_FALSE(tesarn::checked_product(SIZE_MAX / 6 + 1, 6));
  EXPECT_EQ(tesarn::checked_product(SIZE_MAX, 0), 0u);

  tesarn::pm_set_program_name("ppm2pcl");
  EXPECT_EQ(report_of([] { tesarn::pm_allocrow(SIZE_MAX / 2 + 1, 2); }),
            "ppm2pcl: row buffer: a row of 9223372036854775808 elements of 2 bytes is too large "
            "to allocate");
  EXPECT_EQ(report_of([] { tesarn::pm_allocrow_zeroed(SIZE_MAX / 4, 1); }),
            "ppm2pcl: row buffer: out of memory allocating 4611686018427387903 bytes");
  EXPECT_FALSE(tesarn::mapped_block::map(SIZE_MAX - 1));
  // A caller (the CUPS filter) tells memory that the system refused from any other report by
  // the report's cause, not its text.
  const auto refused_memory = [](const auto& work) {
    try {
      work();
    } catch (const tesarn::exit_request& request) {
      return request.out_of_memory();
    }
    return false;
  };
  EXPECT_TRUE(refused_memory([] { tesarn::pm_allocrow_zeroed(SIZE_MAX / 4, 1); }));
  EXPECT_FALSE(refused_memory([] { tesarn::pm_allocrow(SIZE_MAX / 2 + 1, 2); }));
}

TEST(Memory, RowsAreUsableAtEverySizeAndZeroedOnRequest) {
  EXPECT_NE(tesarn::pm_allocrow(0, 1), nullptr);
  const tesarn::byte_row zeroed = tesarn::pm_allocrow_zeroed(1000, 3);
  for (std::size_t index = 0; index < 3000; ++index) {
    ASSERT_EQ(zeroed[index], 0);
  }
  std::optional<tesarn::mapped_block> block = tesarn::mapped_block::map(std::size_t{5} << 20);
  ASSERT_TRUE(block);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block->data()) % (std::size_t{2} << 20), 0u)
      << "a large block starts on a huge page";
  static_cast<unsigned char*>(block->data())[block->size() - 1] = 1;
}

// A stream whose second image the system has no memory for, under ulimit -v: the first page
// goes out as a whole job, and the run fails with the reason. The first image is refused its
// raster outright; the second gets its raster but not the table of its rows, which it asks for
// at once for that reason.
TEST(Memory, AStreamWhoseLaterImageCannotBeHeldEndsAClosedJob) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
  const std::string first = testing::raw_ppm(8, 8, 255, testing::pattern_samples(8, 8));
  for (const int rows : {100000000, 5400000}) {
    SCOPED_TRACE(rows);
    const std::string stream =
        first + "P6 64 " + std::to_string(rows) + " 255\n" + std::string(64 * 3 * 100, '\0');
    const testing::RunResult result =
        testing::run_program({"-multipage", "-compact"}, stream, testing::OutputTarget::capture,
                             testing::InputSource::file, std::size_t{1} << 30);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("ppm2pcl: standard input: image 2: out of memory for an image of 64 "
                              "by " +
                              std::to_string(rows) + " pixels"),
              std::string::npos)
        << result.err;
    std::string problem;
    const auto job = testing::parse_job(result.out, &problem);
    ASSERT_TRUE(job) << problem;
    EXPECT_EQ(job->pages.size(), 1u);
    EXPECT_EQ(result.out.substr(result.out.size() - 2),
              "\x1b"
              "E");
  }
}

}  // namespace
}  // namespace ppm2pcl
