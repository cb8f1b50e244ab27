// The host's entry points used by the run sequence: the application builder
// with its default settings, and the run operation.
#pragma once

#include <string>

#include "context/context.h"
#include "support/result.h"

namespace nuvrel::host {

class Builder {
 public:
  // Default settings, among them the process's invoke key: 16 random bytes
  // in Z85, made here once and never changed.
  Builder();

  const std::string& invoke_key() const { return invoke_key_; }

 private:
  std::string invoke_key_;
};

// Opens the configured windows and runs the event loop. Ends the process
// itself when the last window is gone; returns only on an error that stopped
// the application from being built or started.
Result<void> run(Builder builder, Context context);

}  // namespace nuvrel::host
