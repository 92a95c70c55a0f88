// The PJL screen of raw PCL, fed whole and a byte at a time: the same bytes pass either way,
// the commands that reach beyond the job go, and binary data is skipped by its count.
#include "drivers/pjl_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ppm2pcl {
namespace {

using printer_app::PjlScreen;

// What one pass over a job gives: the bytes let through, and the names of the commands taken out,
// in the order they stood in the job.
struct Screened {
  std::string bytes;
  std::vector<std::string> removed;
};

// Feeds the job in parts of `piece` bytes, the last one shorter where the length does not divide.
// `piece` must be above zero, or the loop would never advance.
Screened screen(const std::string& job, std::size_t piece) {
  PjlScreen screen;
  Screened out;
  for (std::size_t at = 0; at < job.size(); at += piece) {
    const std::string part = job.substr(at, piece);
    screen.feed(part.data(), part.size(), &out.bytes);
  }
  // The list is read after finish: the last case's @PJL INITIALIZE has no line end, yet must be
  // among the removed.
  screen.finish(&out.bytes);
  out.removed = screen.removed();
  return out;
}

TEST(PjlScreen, RemovesWhatReachesBeyondTheJobAndSkipsBinaryData) {
  const std::string uel = "\x1b%-12345X";
  // 33 bytes (9, 22 and 2) that would lose their DEFAULT line if taken for PJL; as raster data
  // they follow ESC*b33W. The E has a literal of its own because the hex escape would take it in
  // as a further digit.
  const std::string data = uel + "@PJL DEFAULT COPIES=9\n\x1b" + "E";
  struct Case {
    const char* what;
    std::string job;
    std::string passed;
    std::vector<std::string> removed;
  };
  // Names are expected in capitals however the job spells them: "@pjl  Default" gives DEFAULT.
  const std::vector<Case> cases = {
      {"commands of the file system, the defaults and the panel",
       uel +
           "@PJL JOB\r\n@PJL FSMKDIR NAME=\"0:\\a\"\r\n@pjl  Default COPIES=9\r\n@PJL OPMSG "
           "DISPLAY=\"x\"\r\n@PJL STMSG DISPLAY=\"y\"\r\n@PJL ENTER LANGUAGE=PCL\r\n\x1b" +
           "E",
       uel + "@PJL JOB\r\n@PJL ENTER LANGUAGE=PCL\r\n\x1b" + "E",
       {"FSMKDIR", "DEFAULT", "OPMSG", "STMSG"}},
      {"raster data that holds an exit and PJL",
       "\x1b"
       "E\x1b*b" +
           std::to_string(data.size()) + "W" + data + "\x1b*r0C",
       "\x1b"
       "E\x1b*b" +
           std::to_string(data.size()) + "W" + data + "\x1b*r0C",
       {}},
      {"combined commands with data, and transparent data",
       "\x1b*b2m" + std::to_string(data.size()) + "w" + data + "0Y\x1b&p" +
           std::to_string(data.size()) + "X" + data + uel + "@PJL RDYMSG DISPLAY=\"\"\n",
       "\x1b*b2m" + std::to_string(data.size()) + "w" + data + "0Y\x1b&p" +
           std::to_string(data.size()) + "X" + data + uel,
       {"RDYMSG"}},
      {"PJL after the language has begun is data",
       "\x1b"
       "E@PJL FSDELETE NAME=\"x\"\n",
       "\x1b"
       "E@PJL FSDELETE NAME=\"x\"\n",
       {}},
      {"a long PJL line that is kept, and one without its line end",
       uel + "@PJL COMMENT " + std::string(200, 'c') + "\n@PJL INITIALIZE",
       uel + "@PJL COMMENT " + std::string(200, 'c') + "\n",
       {"INITIALIZE"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // Parts of seven bytes cut the 9-byte exit sequence, so it must be recognised across feeds.
    for (const std::size_t piece : {test.job.size(), std::size_t{1}, std::size_t{7}}) {
      SCOPED_TRACE(piece);
      const Screened out = screen(test.job, piece);
      EXPECT_EQ(out.bytes, test.passed);
      EXPECT_EQ(out.removed, test.removed);
    }
  }
}

}  // namespace
}  // namespace ppm2pcl
