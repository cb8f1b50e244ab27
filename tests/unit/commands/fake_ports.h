// Scripted stand-ins for the platform ports, for the host's logic only.
#pragma once

#include <map>
#include <memory>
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
  FakeWebview(std::string label, std::string window_label)
      : label_(std::move(label)), window_label_(std::move(window_label)) {}
  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return window_label_; }
  Result<void> evaluate(std::string script, uint64_t frame_id) override {
    if (refuse) return fail("webview is gone");
    scripts.push_back(std::move(script));
    frames.push_back(frame_id);
    return {};
  }
  platform::PhysicalPosition position() override { return pos; }
  platform::PhysicalSize size() override { return sz; }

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

inline FakeWebviewHandle make_webview(std::string label, std::string window_label) {
  auto view = std::make_shared<FakeWebview>(std::move(label), std::move(window_label));
  auto context = std::make_shared<host::WebviewContext>(view, "http://tolvane.localhost");
  return {view, context};
}

// Runs posted work at once, counting posts.
class InlineMainThread : public platform::MainThread {
 public:
  void post(std::function<void()> work) override {
    ++posts;
    work();
  }
  int posts = 0;
};

// Collects the one answer of a call.
struct Answer {
  std::vector<host::Reply> replies;
  host::Responder responder() {
    return [this](host::Reply r) { replies.push_back(std::move(r)); };
  }
  const host::Reply& only() const { return replies.at(0); }
};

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
  if (!group.handle(command, call)) return host::Reply::error("<not handled>");
  if (answer.replies.size() != 1)
    return host::Reply::error("<" + std::to_string(answer.replies.size()) + " replies>");
  return answer.replies.front();
}

inline host::Json reply_value(const host::Reply& r) { return host::Json::parse(r.body()); }

}  // namespace nuvrel::testing
