// Runs a program and collects what it printed and how it ended.
#pragma once

#include <string>
#include <vector>

namespace nuvrel::testing {

struct ProcessResult {
  int exit_code = -1;  // -1 when killed by a signal
  std::string out;
  std::string err;
};

ProcessResult run_process(const std::vector<std::string>& argv);

}  // namespace nuvrel::testing
