/*
 * Checks how command lines turn into job settings and an input name, or into a usage report. The
 * table and the operand tests go through parse(), which calls parse_command_line directly and
 * turns a thrown exit_request into a flag. Tests that look at the exit status and the text on each
 * output stream use run_in_process instead, and keyword matching is tested on its own. Expected
 * settings start from a default JobSettings, so a row states only what its arguments change.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion.h"
#include "support/runs.h"
#include "tesarn/exit_request.h"
#include "tesarn/program.h"

namespace ppm2pcl {
namespace {

using testing::run_in_process;
using testing::TemporaryFile;

// The settings and input name that a command line yields, or "usage" for the usage report.
struct Parsed {
  // When this is set, the other two members keep their defaults and say nothing about the
  // arguments.
  bool usage = false;
  JobSettings settings;
  std::string input_name;
};

Parsed parse(std::vector<std::string> arguments) {
  // The program name goes in before argv is built and the size is taken, so that both count it, as
  // main's argc and argv do.
  arguments.insert(arguments.begin(), "ppm2pcl");
  std::vector<char*> argv = testing::argument_vector(arguments);
  Parsed parsed;
  try {
    CommandLine line = parse_command_line(static_cast<int>(arguments.size()), argv.data(), stdin);
    parsed.settings = line.settings;
    parsed.input_name = line.input.name();
  } catch (const tesarn::exit_request& request) {
    // These checks do not stop the function: an exit_request of another kind still sets usage, but
    // the test fails. Searching backwards from position 0 can only match at the start, so the next
    // check is a prefix test.
    EXPECT_EQ(request.status(), 1);
    EXPECT_EQ(std::string(request.what()).rfind("usage: ", 0), 0u) << request.what();
    parsed.usage = true;
  }
  return parsed;
}

// Takes a plain function pointer, so the lambdas passed in must not capture anything.
JobSettings with(void (*change)(JobSettings&)) {
  JobSettings settings;
  change(settings);
  return settings;
}

struct ParseCase {
  std::vector<std::string> arguments;
  bool usage;
  JobSettings expected;
};

// GoogleTest finds this function by its name and parameter type when it describes a parameter. The
// quotes keep an empty argument or one of blanks visible.
void PrintTo(const ParseCase& c, std::ostream* os) {
  for (const std::string& argument : c.arguments) {
    *os << '"' << argument << "\" ";
  }
}

class CommandLineParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, YieldsSettingsOrUsage) {
  const ParseCase& c = GetParam();
  const Parsed parsed = parse(c.arguments);
  // A mismatch ends the test here, since comparing settings makes no sense when one side is a
  // usage report.
  ASSERT_EQ(parsed.usage, c.usage);
  // Rows that expect usage carry an empty JobSettings as a filler, which must not be compared.
  if (c.usage) {
    return;
  }
  EXPECT_EQ(parsed.settings.resolution, c.expected.resolution);
  EXPECT_EQ(parsed.settings.gamma, c.expected.gamma);
  EXPECT_EQ(parsed.settings.compression, c.expected.compression);
  EXPECT_EQ(parsed.settings.float_on_page, c.expected.float_on_page);
  EXPECT_EQ(parsed.settings.reset_mask, c.expected.reset_mask);
  EXPECT_EQ(parsed.settings.compact, c.expected.compact);
  EXPECT_EQ(parsed.settings.multipage, c.expected.multipage);
  // No row names a file: the input is either left out or given as "-", and both yield this name.
  EXPECT_EQ(parsed.input_name, "standard input");
}

const JobSettings defaults;
const JobSettings delta = with([](JobSettings& s) { s.compression = RasterMethod::delta_row; });
const JobSettings compact = with([](JobSettings& s) { s.compact = true; });
const JobSettings multipage = with([](JobSettings& s) { s.multipage = true; });

// The rows also fix how numbers are read: leading blanks and a plus sign are accepted, text after
// the digits is ignored ("300dpi" gives 300), and a value without digits is an error. A repeated
// option takes its last value. Resolutions are not checked against the list in the usage text
// here, so 123 and even -5 come through.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineParse,
    ::testing::Values(
        ParseCase{{}, false, defaults}, ParseCase{{"-"}, false, defaults},
        ParseCase{{"-delta"}, false, delta}, ParseCase{{"-d"}, false, delta},
        ParseCase{{"--delta"}, false, delta}, ParseCase{{"-DeLtA"}, false, delta},
        ParseCase{{"-delta", "-delta"}, false, delta},
        ParseCase{{"-float"}, false, with([](JobSettings& s) { s.float_on_page = true; })},
        ParseCase{{"-noreset"}, false, with([](JobSettings& s) { s.reset_mask = 0; })},
        ParseCase{{"-n", "-f", "-d"}, false, with([](JobSettings& s) {
                    s.reset_mask = 0;
                    s.float_on_page = true;
                    s.compression = RasterMethod::delta_row;
                  })},
        ParseCase{{"-resolution", "600"}, false, with([](JobSettings& s) { s.resolution = 600; })},
        ParseCase{{"-r", "300dpi"}, false, with([](JobSettings& s) { s.resolution = 300; })},
        ParseCase{{"-res", " \t+75"}, false, with([](JobSettings& s) { s.resolution = 75; })},
        ParseCase{{"-resolution", "123"}, false, with([](JobSettings& s) { s.resolution = 123; })},
        ParseCase{{"-resolution", "-5"}, false, with([](JobSettings& s) { s.resolution = -5; })},
        ParseCase{
            {"-r", "100", "-r", "200"}, false, with([](JobSettings& s) { s.resolution = 200; })},
        ParseCase{{"-resolution", "2147483647"}, false, with([](JobSettings& s) {
                    // The largest 32-bit int is accepted, while 2147483648 among the error rows
                    // gives the usage report: a number out of range is refused, not wrapped or
                    // clamped.
                    s.resolution = 2147483647;
                  })},
        ParseCase{{"-gamma", "-2147483648"}, false, with([](JobSettings& s) {
                    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so
                    // negating that literal would not be an int expression.
                    s.gamma = -2147483647 - 1;
                  })},
        ParseCase{{"-gamma", "-2"}, false, with([](JobSettings& s) { s.gamma = -2; })},
        ParseCase{{"-gamma", "0"}, false, defaults},
        // The options beyond the usage line, abbreviated like the others; they take nothing
        // from the abbreviations of the older keywords.
        ParseCase{{"-compact"}, false, compact}, ParseCase{{"-c"}, false, compact},
        ParseCase{{"--co"}, false, compact}, ParseCase{{"-multipage"}, false, multipage},
        ParseCase{{"-m"}, false, multipage}, ParseCase{{"--multipage"}, false, multipage},
        ParseCase{{"-c", "-d", "-m"}, false, with([](JobSettings& s) {
                    s.compact = true;
                    s.compression = RasterMethod::delta_row;
                    s.multipage = true;
                  })},
        ParseCase{{"-compacts"}, true, {}}, ParseCase{{"-mu", "-x"}, true, {}},
        // Errors: each ends in the usage report.
        ParseCase{{"-resolution"}, true, {}}, ParseCase{{"-gamma"}, true, {}},
        ParseCase{{"-r"}, true, {}}, ParseCase{{"-resolution", "abc"}, true, {}},
        ParseCase{{"-resolution", ""}, true, {}}, ParseCase{{"-gamma", "-"}, true, {}},
        ParseCase{{"-gamma", "-delta"}, true, {}},
        ParseCase{{"-resolution", "2147483648"}, true, {}},
        ParseCase{{"-gamma", "-2147483649"}, true, {}},
        ParseCase{{"-resolution", "99999999999999999999"}, true, {}}, ParseCase{{"--"}, true, {}},
        ParseCase{{"-x"}, true, {}}, ParseCase{{"-deltas"}, true, {}},
        ParseCase{{"---delta"}, true, {}}, ParseCase{{"-", "-delta"}, true, {}},
        ParseCase{{"-", "-"}, true, {}}));

TEST(KeywordMatch, AcceptsPrefixesOfAtLeastTwoCharacters) {
  struct Case {
    const char* argument;
    int expected;
  };
  // Two rejected arguments take different paths. "---delta" loses one dash, and the seven
  // characters left are longer than the six of "-delta". "--" is kept whole and passes both length
  // checks, then fails at its second character, where "d" is wanted.
  const Case cases[] = {{"-d", 1},       {"-del", 1},  {"-delta", 1}, {"--delta", 1}, {"--de", 1},
                        {"-DELTA", 1},   {"-", 0},     {"--", 0},     {"-deltax", 0}, {"-e", 0},
                        {"---delta", 0}, {"delta", 0}, {"", 0},       {"-dalta", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(tesarn::pm_keymatch(c.argument, "-delta", 2), c.expected);
  }
  // "-de" is a true prefix, but its three characters fall short of the minimum of four.
  EXPECT_EQ(tesarn::pm_keymatch("-de", "-delta", 4), 0);
}

TEST(CommandLineOperand, OpensTheNamedFileAndRejectsWhatFollows) {
  TemporaryFile image("P6 1 1 255\n\x01\x02\x03");
  EXPECT_EQ(parse({"-delta", image.path()}).input_name, image.path());
  // The operand must come last: a second file and an otherwise valid option are both refused after
  // it.
  EXPECT_TRUE(parse({image.path(), image.path()}).usage);
  EXPECT_TRUE(parse({image.path(), "-delta"}).usage);

  // The operand is opened before what follows it is looked at.
  const testing::RunResult missing = run_in_process({"/nonexistent/dir/a.ppm", "extra"});
  // A usage error would also give status 1, so only the message below proves that opening the file
  // failed first.
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "ppm2pcl: /nonexistent/dir/a.ppm: No such file or directory\n");
}

TEST(ProgramInit, AnswersHelpAndVersionOnStandardOutput) {
  for (const char* option : {"--help", "-help"}) {
    // The valid option in front shows that help is found at a later position too, and that it wins
    // over converting anything.
    const testing::RunResult help = run_in_process({"-delta", option});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(std::string("usage: ppm2pcl ") + USAGE_TEXT + "\n", 0), 0u);
    for (const char* listed : {"-resolution N", "-compact", "-multipage", "-paper NAME", "-fit",
                               "-duplex long|short", "-copies N", "-jobname NAME"}) {
      // Looks for the option anywhere in the text, so the order and wording of the descriptions
      // may change freely.
      EXPECT_NE(help.out.find(listed), std::string::npos) << listed;
    }
    EXPECT_EQ(help.err, "");
  }
  const testing::RunResult version = run_in_process({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string(VERSION_TEXT) + "\n");
  // Only the whole word counts: "--hel" is an ordinary unknown option.
  EXPECT_EQ(run_in_process({"--hel"}).status, 1);
}

TEST(UsageReport, IsTheUsageTextOnStandardError) {
  // Unlike requested help, a usage error leaves standard output empty, so a pipeline reading it
  // gets no stray text.
  const testing::RunResult result = run_in_process({"-bogus"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  // The text is spelled out here, whereas the help test builds its expectation from USAGE_TEXT. A
  // change to the usage wording therefore has to be repeated in this test.
  EXPECT_EQ(result.err,
            "usage: ppm2pcl [-noreset][-float][-delta][-gamma <val>] [-resolution N] [ppmfile]\n"
            "\tresolution = [75|100|150|300|600] (dpi)\n");
}

}  // namespace
}  // namespace ppm2pcl
