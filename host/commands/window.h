// The "window" and "webview" command groups. Their native work runs on the
// main thread; the reply is sent when it is done.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/bridge/command.h"
#include "host/platform/ports.h"

namespace nuvrel::host {

class WebviewContext;

// How the groups reach the native side. The lookups run on the main thread.
struct NativeAccess {
  platform::MainThread* main_thread = nullptr;
  platform::Display* display = nullptr;
  std::function<platform::Window*(std::string_view label)> find_window;
  std::function<std::vector<std::string>()> window_labels;
  std::function<std::vector<std::shared_ptr<WebviewContext>>()> webviews;
};

// {name, size, position, workArea, scaleFactor}.
Json monitor_json(const platform::Monitor& monitor);
// A page's number as a screen coordinate: cut to a whole number, limited to
// the signed 32-bit range (NaN gives 0).
int32_t to_coordinate(double value);

class WindowGroup : public CommandGroup {
 public:
  explicit WindowGroup(NativeAccess native) : native_(std::move(native)) {}
  std::string_view name() const override { return "window"; }
  bool handle(std::string_view command, Invocation& call) override;

 private:
  NativeAccess native_;
};

class WebviewGroup : public CommandGroup {
 public:
  explicit WebviewGroup(NativeAccess native) : native_(std::move(native)) {}
  std::string_view name() const override { return "webview"; }
  bool handle(std::string_view command, Invocation& call) override;

 private:
  NativeAccess native_;
};

}  // namespace nuvrel::host
