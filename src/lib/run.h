// The program's own control flow: make the builder, build the context on its
// own thread, hand both to the host.
#pragma once

#include <cstddef>
#include <functional>

#include "host/app.h"
#include "context/context.h"

namespace nuvrel {

inline constexpr int kFatalExitCode = 101;
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
inline constexpr const char* kContextThreadName = "generated tolvane context creation";

// What the run sequence calls. The program uses the defaults; test programs
// replace them to provoke each failure.
struct RunSteps {
  std::function<Context(AssetTableDescriptor)> build_context = nuvrel::build_context;
  std::function<Result<void>(host::Builder, Context)> run = host::run;
};

// Runs the sequence and returns the process's exit code.
int run_sequence(const RunSteps& steps = {});

// The full name of the calling thread as the program reports it (the kernel
// keeps only 15 bytes).
const char* current_thread_name();
void set_current_thread_name(const char* name);

}  // namespace nuvrel
