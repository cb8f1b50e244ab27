// The process's event listeners: page listeners filed by webview label, the
// host's own listeners, and the emissions that reach them. Page listeners
// are driven by scripts evaluated in the page.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "host/events/target.h"
#include "support/result.h"

namespace nuvrel::host {
class WebviewContext;
}

namespace nuvrel::host::events {

inline constexpr std::string_view kCloseRequested = "tolvane://close-requested";

// The script that files a page listener in the page-side registry.
std::string registration_script(std::string_view event, const Target& target, uint32_t id,
                                uint32_t handler);
// The script that hands one emission to the page's delivery function.
std::string delivery_script(std::string_view event, const nlohmann::json& payload,
                            const std::vector<uint32_t>& ids);

class Hub {
 public:
  using Webviews = std::function<std::vector<std::shared_ptr<WebviewContext>>()>;
  using HostHandler = std::function<void(const nlohmann::json& envelope)>;
  // Which listener targets an emission reaches.
  using Filter = std::function<bool(const Target& listener)>;

  // `webviews` lists the webviews that exist now; deliveries go only there.
  explicit Hub(Webviews webviews);

  // The next listener id; page and host listeners share one counter from 0.
  uint32_t next_id() { return next_id_.fetch_add(1, std::memory_order_relaxed); }

  // Files a page listener of `webview` after its registration script was
  // handed over; on failure nothing is filed (the id stays used).
  Result<uint32_t> listen(WebviewContext& webview, std::string event, Target target,
                          uint32_t handler);
  // Drops the listener with that name and id wherever it is; unknown ids are
  // ignored. No script is evaluated.
  void unlisten(std::string_view event, uint32_t id);

  // A host listener, with the same matching rules as a page listener.
  uint32_t listen_host(std::string event, Target target, HostHandler handler);
  void unlisten_host(uint32_t id);

  Result<void> emit(std::string_view event, const nlohmann::json& payload);
  Result<void> emit_to(const Target& target, std::string_view event, const nlohmann::json& payload);
  Result<void> emit_filtered(std::string_view event, const nlohmann::json& payload,
                             const Filter& filter);

  // Events the host raises about its own windows and webviews.
  Result<void> emit_window_event(std::string_view window_label, std::string_view event,
                                 const nlohmann::json& payload);
  Result<void> emit_webview_event(std::string_view webview_label, std::string_view event,
                                  const nlohmann::json& payload);
  // Drag events raised by a window: labelled when every webview of the window
  // carries the window's label, else the window filter.
  Result<void> emit_window_drag_event(std::string_view window_label, std::string_view event,
                                      const nlohmann::json& payload);

  // Whether a page listener holds a close of that window: a listener of
  // "tolvane://close-requested" targeting Window or WebviewWindow with its
  // label.
  bool holds_close(std::string_view window_label) const;

  static Filter window_filter(std::string label);
  static Filter webview_filter(std::string label);

 private:
  struct Record {
    Target target;
    uint32_t id;
  };
  struct HostListener {
    std::string event;
    Target target;
    HostHandler handler;
  };
  // webview label -> event name -> records
  using Registry =
      std::map<std::string, std::map<std::string, std::vector<Record>, std::less<>>, std::less<>>;

  Webviews webviews_;
  std::atomic<uint32_t> next_id_{0};
  mutable std::mutex mutex_;
  Registry registry_;
  std::map<uint32_t, HostListener> host_listeners_;
};

}  // namespace nuvrel::host::events
