// What the host keeps for one webview: the engine view, its labels, the
// window origin fixed from its first URL, and its resource table.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "host/commands/resources.h"
#include "host/platform/ports.h"

namespace nuvrel::host {

class WebviewContext {
 public:
  WebviewContext(std::shared_ptr<platform::Webview> view, std::string window_origin)
      : view_(std::move(view)), window_origin_(std::move(window_origin)) {}

  const std::string& label() const { return view_->label(); }
  const std::string& window_label() const { return view_->window_label(); }
  const std::string& window_origin() const { return window_origin_; }
  platform::Webview& view() { return *view_; }
  ResourceTable& resources() { return resources_; }

 private:
  std::shared_ptr<platform::Webview> view_;
  std::string window_origin_;
  ResourceTable resources_;
};

}  // namespace nuvrel::host
