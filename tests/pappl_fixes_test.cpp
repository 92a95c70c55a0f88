// The start-time check of the PAPPL that the printer application runs on, and the table of its
// workarounds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "pappl_fixes/fix_table.h"
#include "pappl_fixes/pappl_version.h"
#include "pappl_fixes/start_check.h"
#include "support/printer_app_server.h"
#include "support/runs.h"

namespace ppm2pcl::printer_app {
namespace {

using ppm2pcl::testing::read_file;
using ppm2pcl::testing::run_executable;
using ppm2pcl::testing::write_file;

TEST(PapplVersion, IsReadFromTheServerFieldInTheLibrary) {
  const struct {
    std::string bytes;
    std::optional<PapplVersion> version;
  } cases[] = {
      {std::string("\0%s/%s PAPPL/1.3.1 CUPS IPP/2.0\0Unknown PAPPL/1.3.1 CUPS IPP/2.0", 63),
       PapplVersion{1, 3, 1}},
      {"x PAPPL/1.4.10 CUPS IPP/2.0", PapplVersion{1, 4, 10}},
      {"PAPPL/1.4 CUPS IPP/2.0", std::nullopt},
      {"PAPPL/1.4.9b CUPS IPP/2.0", std::nullopt},
      {"PAPPL/ CUPS IPP/2.0 and PAPPL/1.2.3", std::nullopt},
      {"PAPPL/1.3.1 CUPS IPP/2.0 PAPPL/1.4.9 CUPS IPP/2.0", std::nullopt},
      {"no version at all", std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.bytes);
    EXPECT_EQ(pappl_version_in(test.bytes), test.version);
  }
}

TEST(PapplFixes, TheTableHasEveryFaultOnceAndTheReadmeListsEachPart) {
  const std::string readme = read_file(PPM2PCL_PRINTER_APP_SOURCE "/pappl_fixes/README.md");
  ASSERT_FALSE(readme.empty());
  std::set<PapplFault> faults;
  for (const PapplFix& fix : pappl_fixes()) {
    SCOPED_TRACE(std::string(fix.part));
    EXPECT_TRUE(faults.insert(fix.fault).second);
    EXPECT_EQ(&fix_of(fix.fault), &fix);
    EXPECT_TRUE(std::filesystem::exists(PPM2PCL_PRINTER_APP_SOURCE "/" + std::string(fix.part)));
    const std::string file = std::filesystem::path(fix.part).filename().string();
    EXPECT_NE(readme.find(file + "` |"), std::string::npos);
    if (!fix.pappl_issue.empty()) {
      EXPECT_NE(readme.find(std::string(fix.pappl_issue)), std::string::npos);
    }
  }
  EXPECT_EQ(faults.size(), static_cast<std::size_t>(PapplFault::streamed_job_started_twice) + 1);
}

// Which mends each tested release needs: 1.3.1 all of them; 1.4.9 all but those of the faults
// that 1.4 mended (it advertises every new printer, numbers it before it answers, and finds no
// network devices where it has no avahi client), while its PNG filter still loops (1.4.10).
TEST(PapplFixes, EachReleaseTestedGetsTheMendsOfTheFaultsItHas) {
  const std::set<PapplFault> mended_in_1_4_9 = {
      PapplFault::null_avahi_client, PapplFault::printer_id_zero, PapplFault::printer_unadvertised};
  const std::optional<PapplVersion> running = running_pappl();
  for (const PapplVersion& version : tested_pappl_versions()) {
    set_running_pappl(version);
    for (const PapplFix& fix : pappl_fixes()) {
      SCOPED_TRACE(version.text() + " " + std::string(fix.part));
      const bool mended = version == PapplVersion{1, 4, 9} && mended_in_1_4_9.count(fix.fault) > 0;
      EXPECT_EQ(fault_present(fix.fault), !mended);
    }
  }
  if (running) {
    set_running_pappl(*running);
  }
  EXPECT_EQ(tested_pappl_versions().size(), 2u);
}

// The server says in its log which workarounds its PAPPL needs, and which not.
TEST(PapplFixes, TheServersLogSaysWhichWorkaroundsApplyOnItsPappl) {
  std::string library;
  std::string problem;
  const std::optional<PapplVersion> version = loaded_pappl_version(&library, &problem);
  ASSERT_TRUE(version) << problem;
  const auto server = ppm2pcl::testing::PrinterAppServer::start(PPM2PCL_PRINTER_APP, &problem);
  ASSERT_NE(server, nullptr) << problem;
  const std::string expected =
      *version == PapplVersion{1, 4, 9}
          ? "PAPPL 1.4.9: 25 of 28 workarounds apply; not needed on this release: "
            "pappl_fixes/browsing_without_avahi.cpp, pappl_fixes/printer_id_zero.cpp, "
            "pappl_fixes/unadvertised_printer.cpp."
          : "PAPPL " + version->text() +
                ": 28 of 28 workarounds apply; not needed on this release: none.";
  EXPECT_NE(server->log().find(expected), std::string::npos) << server->log();
}

// The tests' own program has none of the stand-ins: the check finds the first one missing.
TEST(PapplFixes, AStandInThatIsNotBoundStopsTheStart) {
  std::string library;
  std::string problem;
  const std::optional<PapplVersion> version = loaded_pappl_version(&library, &problem);
  ASSERT_TRUE(version) << problem;
  const std::optional<std::string> refusal = stand_in_refusal(pappl_fixes(), *version, library);
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->find("PAPPL " + version->text()), std::string::npos) << *refusal;
  // The first stand-in of a fault that the release has.
  const PapplFix* first = nullptr;
  for (const PapplFix& fix : pappl_fixes()) {
    if (!fix.stand_ins.empty() && (!fix.fixed_in || *version < *fix.fixed_in)) {
      first = &fix;
      break;
    }
  }
  ASSERT_NE(first, nullptr);
  const std::string symbol(first->stand_ins.substr(0, first->stand_ins.find(' ')));
  EXPECT_NE(refusal->find(symbol + " of " + std::string(first->part) +
                          " is not the definition that is bound"),
            std::string::npos)
      << *refusal;
}

// The program under a copy of its PAPPL whose Server field says 1.2.9: it refuses to start,
// naming the release and the library, and what it was tested on.
TEST(PapplFixes, TheProgramRefusesAReleaseItWasNotTestedOn) {
  std::string library;
  std::string problem;
  const std::optional<PapplVersion> version = loaded_pappl_version(&library, &problem);
  ASSERT_TRUE(version) << problem;
  std::string bytes = read_file(library);
  const std::string from = "PAPPL/" + version->text() + " CUPS";
  // 1.2.9, or 1.2.99 for a release of as many letters: the library keeps its size.
  const std::string untested = "1.2." + std::string(version->text().size() - 4, '9');
  const std::string to = "PAPPL/" + untested + " CUPS";
  ASSERT_EQ(to.size(), from.size());
  for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at)) {
    bytes.replace(at, from.size(), to);
  }
  char folder_template[] = "/tmp/ppm2pcl-pappl-XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const std::string folder = folder_template;
  const std::string copy = folder + "/" + std::filesystem::path(library).filename().string();
  ASSERT_TRUE(write_file(copy, bytes));
  const auto result = run_executable({PPM2PCL_PRINTER_APP, "server", "-o", "server-port=0"},
                                     {"LD_LIBRARY_PATH=" + folder});
  std::filesystem::remove_all(folder);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("ppm2pcl-printer-app: PAPPL " + untested + " (" + copy +
                            ") is not a release that the program's workarounds of PAPPL's "
                            "faults were tested on (1.3.1 and 1.4.9); the printer application "
                            "does not start."),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(result.out.empty());
}

}  // namespace
}  // namespace ppm2pcl::printer_app
