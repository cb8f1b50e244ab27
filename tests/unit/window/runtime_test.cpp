/*
 * Checks `engine_runtime_present`, using a fresh temporary folder per test filled with helper
 * files of chosen permissions, and checks the layout of `missing_runtime_text`. The table cases
 * show that both WebKitNetworkProcess and WebKitWebProcess must be present and executable.
 */
#include "host/window/runtime.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

namespace nuvrel::window {
namespace {

namespace fs = std::filesystem;

class RuntimeCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent runs and separate tests from sharing a folder.
    dir_ = fs::temp_directory_path() /
           ("nuvrel-runtime-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void helper(const std::string& name, fs::perms perms) {
    // The temporary stream is closed at the end of this statement, before the permissions are
    // changed.
    std::ofstream(dir_ / name) << "#!/bin/sh\n";
    fs::permissions(dir_ / name, perms);
  }
  fs::path dir_;
};

TEST_F(RuntimeCheck, Table) {
  const auto exec = fs::perms::owner_all;
  const auto noexec = fs::perms::owner_read | fs::perms::owner_write;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, fs::perms>> files;
    bool present;
  };
  const std::vector<Case> table = {
      {"both helpers", {{"WebKitNetworkProcess", exec}, {"WebKitWebProcess", exec}}, true},
      {"empty folder", {}, false},
      {"network process missing", {{"WebKitWebProcess", exec}}, false},
      {"web process not executable",
       {{"WebKitNetworkProcess", exec}, {"WebKitWebProcess", noexec}},
       false},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    // The folder is recreated for each row so that files from earlier rows cannot make a later one
    // pass.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const auto& [name, perms] : c.files) helper(name, perms);
    EXPECT_EQ(engine_runtime_present(dir_), c.present);
  }
}

TEST_F(RuntimeCheck, FolderMissingOrHelperIsAFolder) {
  EXPECT_FALSE(engine_runtime_present(dir_ / "nowhere"));
  fs::create_directories(dir_ / "WebKitNetworkProcess");
  helper("WebKitWebProcess", fs::perms::owner_all);
  // A folder under a helper's name does not count, even next to an executable second helper.
  EXPECT_FALSE(engine_runtime_present(dir_));
}

TEST(MissingRuntimeText, ThreeLinesAndALink) {
  const std::string text = missing_runtime_text();
  const std::string url = kRuntimeDownloadUrl;
  // The heading must come first, at offset 0.
  EXPECT_EQ(text.find("Could not find the WebKitGTK 4.1 runtime.\n\n"), 0u);
  EXPECT_NE(text.find("<a href=\"" + url + "\">" + url + "</a>\n\n"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(text.find("not available for this one.\n"), std::string::npos);
}

}  // namespace
}  // namespace nuvrel::window
