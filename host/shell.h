// The host's core, assembled: command groups behind the access check, the
// event hub, the bridge's start-up scripts and the asset scheme, with the
// windows and webviews the platform layer creates. No GTK or WebKit here.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/context.h"
#include "host/access/router.h"
#include "host/assets/asset_scheme.h"
#include "host/bridge/startup_scripts.h"
#include "host/bridge/webview_context.h"
#include "host/commands/menu_backend.h"
#include "host/events/hub.h"
#include "host/platform/ports.h"
#include "support/http.h"

namespace nuvrel::host {

class Shell {
 public:
  // `context` must outlive the shell.
  Shell(const Context& context, std::string invoke_key, platform::MainThread& main_thread,
        platform::Display& display, std::shared_ptr<menu::MenuBackend> menus);

  // Main thread: windows and webviews as the platform layer creates them.
  void add_window(platform::Window& window);
  void remove_window(std::string_view label);
  std::shared_ptr<WebviewContext> add_webview(std::shared_ptr<platform::Webview> view,
                                              std::string_view first_url);

  // The bridge's start-up scripts for a webview, in order.
  std::vector<std::string> startup_scripts(std::string_view window_label,
                                           std::string_view webview_label) const;

  // From the engine. Requests arrive on the endpoint's thread and may be
  // answered later from any thread; page messages arrive on the main thread.
  void handle_ipc(http::Request request, std::optional<std::string> webview_label,
                  std::function<void(http::Response)> respond) const;
  void handle_asset(http::Request request, std::optional<std::string> webview_label,
                    std::function<void(http::Response)> respond) const;
  void handle_message(std::string_view webview_label, uint64_t frame_id, std::string_view page_url,
                      std::string_view text) const;

  // What the windows report, turned into events for pages. Main thread.
  platform::WindowEvents window_events(std::string window_label);

  events::Hub& events() { return *hub_; }
  std::shared_ptr<WebviewContext> find_webview(std::string_view label) const;
  std::vector<std::shared_ptr<WebviewContext>> webviews() const;

 private:
  using WebviewList = std::vector<std::shared_ptr<WebviewContext>>;

  platform::Window* find_window(std::string_view label) const;  // main thread
  void register_groups(platform::MainThread& main_thread, platform::Display& display,
                       std::shared_ptr<menu::MenuBackend> menus);

  const Context& context_;
  // Read from the endpoint's thread, replaced on the main thread: an
  // immutable list swapped whole.
  std::atomic<std::shared_ptr<const WebviewList>> webviews_;
  std::map<std::string, platform::Window*, std::less<>> windows_;  // main thread only
  std::shared_ptr<events::Hub> hub_;
  access::CommandRouter router_;
  BridgeScripts scripts_;
  AssetSecurity asset_security_;
};

}  // namespace nuvrel::host
