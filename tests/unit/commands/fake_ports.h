// Scripted stand-ins for the platform ports, for the host's logic only.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/bridge/command.h"
#include "host/bridge/webview_context.h"
#include "host/platform/ports.h"

namespace nuvrel::testing {

// Records every script handed to it; can be told to refuse.
class FakeWebview : public platform::Webview {
 public:
  // Both labels are fixed at construction and returned by reference.
  FakeWebview(std::string label, std::string window_label)
      : label_(std::move(label)), window_label_(std::move(window_label)) {}
  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return window_label_; }
  // A refused call returns an error and records nothing. Otherwise the script and its frame id are
  // appended at the same index of scripts and frames.
  Result<void> evaluate(std::string script, uint64_t frame_id) override {
    std::lock_guard lock(mutex);  // evaluate may be called from any thread
    if (refuse) return fail("webview is gone");
    scripts.push_back(std::move(script));
    frames.push_back(frame_id);
    return {};
  }
  platform::PhysicalPosition position() override { return pos; }
  platform::PhysicalSize size() override { return sz; }

  // The mutex is public so a test can lock it before reading scripts while other threads may still
  // be calling evaluate.
  std::mutex mutex;
  bool refuse = false;
  std::vector<std::string> scripts;
  std::vector<uint64_t> frames;
  platform::PhysicalPosition pos;
  platform::PhysicalSize sz{800, 600};

 private:
  std::string label_;
  std::string window_label_;
};

struct FakeWebviewHandle {
  std::shared_ptr<FakeWebview> view;
  std::shared_ptr<host::WebviewContext> context;
};

// The view and the context are returned together so a test can inspect the scripts a command sent
// through the context.
inline FakeWebviewHandle make_webview(std::string label, std::string window_label) {
  auto view = std::make_shared<FakeWebview>(std::move(label), std::move(window_label));
  auto context = std::make_shared<host::WebviewContext>(view, "http://tolvane.localhost");
  return {view, context};
}

// Runs posted work at once, counting posts.
class InlineMainThread : public platform::MainThread {
 public:
  // Work runs synchronously inside post, so anything a command posts has finished by the time post
  // returns.
  void post(std::function<void()> work) override {
    ++posts;
    work();
  }
  int posts = 0;
};

// A window whose state each test sets.
class FakeWindow : public platform::Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  double scale_factor() override { return scale; }
  platform::PhysicalPosition inner_position() override { return inner_pos; }
  platform::PhysicalPosition outer_position() override { return outer_pos; }
  platform::PhysicalSize inner_size() override { return inner; }
  platform::PhysicalSize outer_size() override { return outer; }
  bool is_fullscreen() override { return flag("fullscreen"); }
  bool is_minimized() override { return flag("minimized"); }
  bool is_maximized() override { return flag("maximized"); }
  bool is_focused() override { return flag("focused"); }
  bool is_decorated() override { return flag("decorated"); }
  bool is_resizable() override { return flag("resizable"); }
  bool is_maximizable() override { return flag("maximizable"); }
  bool is_minimizable() override { return flag("minimizable"); }
  bool is_closable() override { return flag("closable"); }
  bool is_visible() override { return flag("visible"); }
  bool is_enabled() override { return flag("enabled"); }
  bool is_always_on_top() override { return flag("always_on_top"); }
  std::string title() override { return caption; }
  platform::Theme theme() override { return dark ? platform::Theme::Dark : platform::Theme::Light; }
  std::optional<platform::Monitor> current_monitor() override { return monitor; }
  // A flag that was never set reads false, so the first toggle sets "maximized" to true.
  void toggle_maximize() override { flags["maximized"] = !flag("maximized"); }

  // Names absent from the map read as false, and the map is never changed by reading.
  bool flag(const std::string& name) const {
    auto it = flags.find(name);
    return it != flags.end() && it->second;
  }

  double scale = 1.0;
  platform::PhysicalPosition inner_pos, outer_pos;
  // inner and outer sizes start equal, so a window has no frame until a test sets them apart.
  platform::PhysicalSize inner{1180, 800}, outer{1180, 800};
  std::map<std::string, bool> flags;
  std::string caption = "Nuvrel";
  bool dark = false;
  std::optional<platform::Monitor> monitor;

 private:
  std::string label_;
};

class FakeDisplay : public platform::Display {
 public:
  std::vector<platform::Monitor> monitors() override { return all; }
  // The first monitor in all is treated as primary; an empty list has no primary.
  std::optional<platform::Monitor> primary_monitor() override {
    if (all.empty()) return std::nullopt;
    return all.front();
  }
  // Each queried point is logged in asked before the search, even when no monitor matches.
  std::optional<platform::Monitor> monitor_from_point(int32_t x, int32_t y) override {
    asked.emplace_back(x, y);
    for (const auto& m : all) {
      const auto& b = m.bounds;
      // Bounds are half-open: a monitor at x 0 with width 1920 holds x 1919 but not x 1920. The
      // right and bottom edges are summed in 64 bits so a large position plus size cannot overflow
      // int32_t.
      if (x >= b.position.x && y >= b.position.y &&
          int64_t{x} < int64_t{b.position.x} + b.size.width &&
          int64_t{y} < int64_t{b.position.y} + b.size.height)
        return m;
    }
    return std::nullopt;
  }
  Result<std::pair<double, double>> cursor_position() override {
    // With no cursor set, the lookup fails with "no pointer".
    if (!cursor) return fail("no pointer");
    return *cursor;
  }

  std::vector<platform::Monitor> all;
  std::optional<std::pair<double, double>> cursor;
  std::vector<std::pair<int32_t, int32_t>> asked;
};

// Collects the one answer of a call.
struct Answer {
  std::vector<host::Reply> replies;
  host::Responder responder() {
    // The responder captures this, so the Answer must outlive every call to the responder it hands
    // out.
    return [this](host::Reply r) { replies.push_back(std::move(r)); };
  }
  // at(0) throws when no reply was given.
  const host::Reply& only() const { return replies.at(0); }
};

// Only the body, the calling webview and the responder are filled in; every other Invocation field
// keeps its default.
inline host::Invocation invocation(const host::Json& body,
                                   std::shared_ptr<host::WebviewContext> webview, Answer& answer) {
  host::Invocation call;
  call.request.body = body;
  call.caller.webview = std::move(webview);
  call.respond = answer.responder();
  return call;
}

// Calls `command` of `group` with `body`; the single reply it gave.
inline host::Reply call_group(host::CommandGroup& group, std::string_view command,
                              const host::Json& body,
                              std::shared_ptr<host::WebviewContext> webview) {
  Answer answer;
  auto call = invocation(body, std::move(webview), answer);
  // A command the group does not take gives the error "<not handled>". A handled call that replied
  // zero or several times gives "<N replies>", so a test comparing text sees the miscount.
  if (!group.handle(command, call)) return host::Reply::error("<not handled>");
  if (answer.replies.size() != 1)
    return host::Reply::error("<" + std::to_string(answer.replies.size()) + " replies>");
  return answer.replies.front();
}

// Error replies carry their message as a JSON string, so callers can use get<std::string>(). A
// raw-bytes reply is not valid JSON and must be read through body() instead.
inline host::Json reply_value(const host::Reply& r) { return host::Json::parse(r.body()); }

}  // namespace nuvrel::testing
