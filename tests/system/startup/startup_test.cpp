/*
 * Runs the startup probe as a child process in each of its modes and checks its exit code, stdout
 * and stderr. The normal run must build the context on a separately named thread and hand it to
 * run on main. Each failure mode must print its own fatal line and exit with 101.
 */
#include <gtest/gtest.h>

#include "process.h"

namespace nuvrel::testing {
namespace {

ProcessResult probe(const std::string& mode) { return run_process({STARTUP_PROBE, mode}); }

TEST(Startup, NormalRunBuildsContextOnNamedThreadAndHandsItOver) {
  auto result = probe("ok");
  EXPECT_EQ(result.exit_code, 0);
  // The kernel keeps at most 15 characters of a thread name, so the full name reads back as
  // "generated tolva".
  EXPECT_NE(result.out.find("context thread: generated tolvane context creation | kernel: "
                            "generated tolva\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("run on: main | kernel: main | windows: 1 | key length: 20"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.err, "");
}

struct FatalCase {
  const char* mode;
  const char* line;    // a whole line of stderr
  bool reaches_run;    // whether the host's run operation was called
};

class StartupFailure : public ::testing::TestWithParam<FatalCase> {};

TEST_P(StartupFailure, ReportsItsLineAndExits101) {
  const auto& c = GetParam();
  auto result = probe(c.mode);
  EXPECT_EQ(result.exit_code, 101);
  // A newline is put before both sides so the expected text must begin a line, the first line
  // included; the thread case has no trailing newline, so only the start of its line is fixed.
  EXPECT_NE(("\n" + result.err).find("\n" + std::string(c.line)), std::string::npos) << result.err;
  EXPECT_EQ(result.out.find("run on:") != std::string::npos, c.reaches_run) << result.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFailure,
    ::testing::Values(
        FatalCase{"thread", "unable to create thread with 8MiB stack: ", false},
        FatalCase{"context", "the generated Tolvane `Context` panicked during creation\n", false},
        FatalCase{"run", "error while running tolvane application: the window could not be created\n",
                  true}),
    [](const auto& info) { return std::string(info.param.mode); });

// Only the order is checked: the thread name's first appearance must come before the fatal line.
TEST(Startup, ContextFailureNamesTheThreadBeforeTheFatalLine) {
  auto result = probe("context");
  auto thread = result.err.find("generated tolvane context creation");
  auto fatal = result.err.find("the generated Tolvane `Context` panicked during creation");
  ASSERT_NE(thread, std::string::npos);
  EXPECT_LT(thread, fatal);
}

}  // namespace
}  // namespace nuvrel::testing
