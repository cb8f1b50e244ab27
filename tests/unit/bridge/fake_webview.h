// A webview that records the scripts evaluated in it.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/bridge/webview_context.h"
#include "host/platform/ports.h"

namespace nuvrel::host::testing {

// Records each evaluated script with its frame id under a mutex and always reports success.
// scripts() returns a copy, so it can be read while evaluations continue. Both labels are "main",
// and position and size are default values.
class RecordingWebview : public platform::Webview {
 public:
  struct Evaluated {
    std::string script;
    uint64_t frame_id;
  };

  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return label_; }
  Result<void> evaluate(std::string script, uint64_t frame_id) override {
    std::lock_guard lock(mutex_);
    scripts_.push_back({std::move(script), frame_id});
    return {};
  }
  platform::PhysicalPosition position() override { return {}; }
  platform::PhysicalSize size() override { return {}; }

  std::vector<Evaluated> scripts() const {
    std::lock_guard lock(mutex_);
    return scripts_;
  }

 private:
  std::string label_ = "main";
  mutable std::mutex mutex_;
  std::vector<Evaluated> scripts_;
};

// Pairs a recording view with a WebviewContext built on it. Tests pass context to the code under
// test and read the scripts from view.
struct FakeWebview {
  std::shared_ptr<RecordingWebview> view = std::make_shared<RecordingWebview>();
  std::shared_ptr<WebviewContext> context =
      std::make_shared<WebviewContext>(view, "http://tolvane.localhost");
};

}  // namespace nuvrel::host::testing
