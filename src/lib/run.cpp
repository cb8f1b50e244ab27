/*
 * Runs the start sequence: the host builder is made on the calling thread, the context is built on
 * a new thread with an 8 MiB stack, and both go to the run step; any failure is reported on stderr
 * and becomes exit code 101. The worker and the caller share one ContextJob on the caller's stack,
 * and the caller reads its context only after pthread_join. An exception while building is printed
 * by the worker and reaches the caller only as an empty context.
 */
#include "run.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace nuvrel {
namespace {

// Holds the pointer, not a copy, so a name passed to set_current_thread_name must outlive its use
// on that thread; while null the name is reported as "<unnamed>".
thread_local const char* t_thread_name = nullptr;

// The runtime's report of a fatal error: which thread, where, and the message
// on a line of its own.
void report_fatal(const std::string& message) {
  std::fprintf(stderr, "thread '%s' stopped in the run sequence:\n%s\n", current_thread_name(),
               message.c_str());
  std::fflush(stderr);
}

struct ContextJob {
  AssetTableDescriptor assets;
  const RunSteps* steps;
  std::optional<Context> context;
};

void* build_on_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  set_current_thread_name(kContextThreadName);
  try {
    // Catching here keeps an exception from leaving the thread function; on any failure context
    // stays empty, which run_sequence checks after the join.
    job->context.emplace(job->steps->build_context(std::move(job->assets)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "thread '%s' failed:\n%s\n", current_thread_name(), e.what());
  } catch (...) {
    std::fprintf(stderr, "thread '%s' failed\n", current_thread_name());
  }
  return nullptr;
}

// A pthread attribute object released on every path.
class ThreadAttributes {
 public:
  ThreadAttributes() : ok_(pthread_attr_init(&attr_) == 0) {}
  ~ThreadAttributes() {
    if (ok_) pthread_attr_destroy(&attr_);
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;
  pthread_attr_t* get() { return ok_ ? &attr_ : nullptr; }

 private:
  pthread_attr_t attr_;
  bool ok_;
};

std::string os_error(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

const char* current_thread_name() { return t_thread_name ? t_thread_name : "<unnamed>"; }

void set_current_thread_name(const char* name) {
  t_thread_name = name;
  // The kernel keeps 15 bytes and a terminator.
  std::string kernel_name(name, std::min<std::size_t>(std::strlen(name), 15));
  pthread_setname_np(pthread_self(), kernel_name.c_str());
}

int run_sequence(const RunSteps& steps) {
  host::Builder builder;
  ContextJob job{asset_table_descriptor(), &steps, std::nullopt};

  ThreadAttributes attributes;
  // A failed attribute init leaves get() null and is reported as ENOMEM; errors from setting the
  // stack size and from creating the thread take the same exit.
  int error = attributes.get() ? pthread_attr_setstacksize(attributes.get(), kContextThreadStack)
                               : ENOMEM;
  pthread_t thread{};
  if (error == 0) error = pthread_create(&thread, attributes.get(), build_on_thread, &job);
  if (error != 0) {
    report_fatal("unable to create thread with 8MiB stack: " + os_error(error));
    return kFatalExitCode;
  }
  // The join orders the worker's writes to job before the reads below.
  pthread_join(thread, nullptr);

  if (!job.context) {
    std::fputs("the generated Tolvane `Context` panicked during creation\n", stderr);
    std::fflush(stderr);
    return kFatalExitCode;
  }

  auto result = steps.run(std::move(builder), std::move(*job.context));
  if (!result) {
    report_fatal("error while running tolvane application: " + result.error());
    return kFatalExitCode;
  }
  return 0;
}

}  // namespace nuvrel
