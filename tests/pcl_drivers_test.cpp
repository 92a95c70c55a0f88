// The drivers' choices and their data, without a server: which devices each takes, and that
// their data passes the checks that PAPPL 1.3.1 makes and then ignores.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "drivers/pcl_drivers.h"
#include "drivers/printer_papers.h"

namespace ppm2pcl {
namespace {

using namespace printer_app;

// The rows pin how the command set is read. Its entries count as whole words: PCLXL alone must not
// pass for PCL, or the M454dw row would get pcl5c instead of pclxl. Blanks around an entry do not
// matter, as in " PCL6 ", both key spellings (CMD and COMMAND SET) work, and so do Color and
// Colour in the model.
TEST(Pcl5cDriver, IsPickedForColourPrintersThatSpeakPclAndPcl5eForOthers) {
  // PCL XL drivers go to printers that speak PCL XL and not PCL 5.
  const struct {
    const char* device_id;
    // Null where no driver may be picked; EXPECT_STREQ takes two null pointers as equal.
    const char* picked;
  } cases[] = {
      {"MFG:HP;MDL:Color LaserJet CP2025;CMD:PJL,PCL,POSTSCRIPT;CLS:PRINTER;", "pcl5c"},
      {"MANUFACTURER:Acme;MODEL:Colour Laser 5;COMMAND SET:PCL5C,PJL;", "pcl5c"},
      {"MFG:HP;MDL:LaserJet 4;CMD:PCL,PJL;", "pcl5e"},           // not a colour printer
      {"MFG:HP;MDL:Color Inkjet;CMD:PostScript,PJL;", nullptr},  // no PCL
      {"MFG:HP;MDL:Color LaserJet Pro M454dw;CMD:PJL,PCLXL,URF,PDF;", "pclxl"},
      {"MFG:Kyocera;MDL:ECOSYS P2040dn;COMMAND SET:PJL, PCL6 ,POSTSCRIPT;", "pclxl-mono"},
      {"MFG:HP;MDL:Color LaserJet 4700;CMD:PJL,PCL,PCLXL,POSTSCRIPT;", "pcl5c"},  // both
      {"MFG:HP;MDL:LaserJet P2055;CMD:PJL,MLC,PCL,PCLXL,POSTSCRIPT;", "pcl5e"},
      {"", nullptr},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.device_id);
    const char* driver = pick_driver("", "socket://printer", test.device_id, nullptr);
    EXPECT_STREQ(driver, test.picked);
  }
  // A device that reports no ID at all passes null, which is a separate case from the empty string
  // in the table.
  EXPECT_EQ(pick_driver("", "", nullptr, nullptr), nullptr);
}

// The filled data is the sound starting point, so the fills are asserted: on data that was already
// bad, a refusal further down would prove nothing about the break.
TEST(Pcl5cDriver, ItsDataPassesEveryCheckAndEachBreakIsFound) {
  pappl_pr_driver_data_t data{};
  std::string problem;
  ASSERT_TRUE(fill_driver_data(&data, *driver_named("pcl5c"), &problem)) << problem;
  pappl_pr_driver_data_t mono{};
  ASSERT_TRUE(fill_driver_data(&mono, *driver_named("pcl5e"), &problem)) << problem;
  EXPECT_EQ(mono.color_supported, PAPPL_COLOR_MODE_MONOCHROME);
  EXPECT_NE(mono.raster_types & PAPPL_PWG_RASTER_TYPE_BLACK_1, 0);
  EXPECT_STREQ(data.format, "application/vnd.hp-pcl");
  EXPECT_EQ(data.num_resolution, 2);
  EXPECT_EQ(data.x_resolution[0], 300);
  EXPECT_EQ(data.x_resolution[1], 600);
  EXPECT_EQ(data.num_media, 11);
  // PAPPL counts margins in hundredths of a millimetre: 423 is 4.23 mm, and the 100 of the small
  // margin case is 1 mm.
  EXPECT_EQ(data.left_right, 423);

  const struct {
    const char* name;
    void (*damage)(pappl_pr_driver_data_t&);
    // A part of the expected message, not its whole text.
    const char* problem;
  } breaks[] = {
      {"pages per minute", [](pappl_pr_driver_data_t& d) { d.ppm = 0; }, "pages-per-minute"},
      {"raster types", [](pappl_pr_driver_data_t& d) { d.raster_types = {}; }, "raster type"},
      {"no type", [](pappl_pr_driver_data_t& d) { d.num_type = 0; }, "one type"},
      {"unknown source",
       [](pappl_pr_driver_data_t& d) { std::strcpy(d.media_ready[1].source, "tray-9"); },
       "not a tray"},
      {"unknown size",
       [](pappl_pr_driver_data_t& d) { std::strcpy(d.media_ready[0].size_name, "na_foo_1x1in"); },
       "not a medium"},
      {"small margin", [](pappl_pr_driver_data_t& d) { d.media_ready[2].left_margin = 100; },
       "margins"},
  };
  for (const auto& test : breaks) {
    SCOPED_TRACE(test.name);
    // Each round damages a fresh copy, so one break cannot hide behind an earlier one.
    pappl_pr_driver_data_t broken = data;
    test.damage(broken);
    std::string found;
    EXPECT_FALSE(driver_data_is_valid(broken, &found));
    // Refusal alone is not enough: the message must point at the field that was damaged.
    EXPECT_NE(found.find(test.problem), std::string::npos) << found;
  }
  EXPECT_EQ(paper_source_code("auto"), 7);
  EXPECT_EQ(paper_source_code("tray-2"), 1);
  EXPECT_EQ(paper_source_code("manual"), 2);
  // A source without a code of its own yields 0.
  EXPECT_EQ(paper_source_code("roll-1"), 0);
  EXPECT_STREQ(paper_of_media("iso_a4_210x297mm")->name, "a4");
  EXPECT_EQ(paper_of_media("na_foo_1x1in"), nullptr);
}

}  // namespace
}  // namespace ppm2pcl
