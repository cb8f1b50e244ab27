// The run sequence with its steps replaced, to provoke each start-up failure
// for real. Test-only: the program itself has no such switch.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "run.h"

namespace {

std::string kernel_thread_name() {
  std::ifstream comm("/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// Leaves the process a little more address space than it uses now, far less
// than the context thread's 8 MiB stack.
void limit_address_space() {
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  statm >> pages;
  rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + 2 * 1024 * 1024;
  rlimit rl{limit, limit};
  setrlimit(RLIMIT_AS, &rl);
}

}  // namespace

int main(int argc, char** argv) {
  nuvrel::set_current_thread_name("main");
  const std::string mode = argc > 1 ? argv[1] : "ok";
  nuvrel::RunSteps steps;

  steps.build_context = [mode](nuvrel::AssetTableDescriptor assets) {
    std::printf("context thread: %s | kernel: %s\n", nuvrel::current_thread_name(),
                kernel_thread_name().c_str());
    if (mode == "context") throw nuvrel::ContextError("called `Result::unwrap()` on an `Err` value");
    return nuvrel::build_context(std::move(assets));
  };
  steps.run = [mode](nuvrel::host::Builder builder, nuvrel::Context context) -> nuvrel::Result<void> {
    std::printf("run on: %s | kernel: %s | windows: %zu | key length: %zu\n",
                nuvrel::current_thread_name(), kernel_thread_name().c_str(),
                context.config.windows.size(), builder.invoke_key().size());
    std::fflush(stdout);
    if (mode == "run") return nuvrel::fail("the window could not be created");
    return {};
  };

  if (mode == "thread") limit_address_space();
  return nuvrel::run_sequence(steps);
}
