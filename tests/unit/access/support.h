// Fakes shared by the access tests: command groups that record what reached
// them, and a responder that records every answer.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/access/router.h"
#include "host/bridge/command.h"

namespace nuvrel::host::access::testing {

struct Dispatched {
  std::string group;
  std::string command;      // what handle() was given
  std::string request_cmd;  // the request's command as the group saw it
  std::string body;         // request body text, to see it passed through
};

// Knows every command except those in `declines`; answers with a JSON text
// naming itself and the command.
class RecordingGroup : public CommandGroup {
 public:
  RecordingGroup(std::string name, std::vector<Dispatched>& log,
                 std::set<std::string> declines = {})
      : name_(std::move(name)), log_(log), declines_(std::move(declines)) {}
  std::string_view name() const override { return name_; }
  bool handle(std::string_view command, Invocation& call) override {
    if (declines_.count(std::string(command))) return false;
    log_.push_back({name_, std::string(command), call.request.cmd,
                    call.request.has_bytes_body() ? std::get<1>(call.request.body)
                                                  : std::get<0>(call.request.body).dump()});
    call.respond(Reply::json(Json(name_ + "/" + std::string(command))));
    return true;
  }

 private:
  std::string name_;
  std::vector<Dispatched>& log_;
  std::set<std::string> declines_;
};

inline constexpr const char* kGroupOrder[] = {"path",    "event", "window",
                                              "webview", "app",   "resources",
                                              "image",   "menu",  "__TOLVANE_CHANNEL__"};

// Registers recording groups in the host's order.
inline void add_groups(CommandRouter& router, std::vector<Dispatched>& log,
                       std::set<std::string> window_declines = {}) {
  for (const char* name : kGroupOrder) {
    auto declines = std::string(name) == "window" ? window_declines : std::set<std::string>{};
    (void)router.add_group(std::make_unique<RecordingGroup>(name, log, declines));
  }
}

struct Answers {
  std::vector<Reply> replies;
  Responder responder() {
    return [this](Reply r) { replies.push_back(std::move(r)); };
  }
};

inline CommandRequest make_request(std::string cmd, std::string_view page, std::string key) {
  CommandRequest req;
  req.cmd = std::move(cmd);
  auto url = Url::parse(page);
  if (url) req.url = std::move(url.value());
  req.invoke_key = std::move(key);
  req.body = Json::object({{"marker", 7}});
  return req;
}

// The text of an error reply, which travels as a JSON string.
inline std::string error_text(const Reply& r) {
  auto j = Json::parse(r.body(), nullptr, false);
  return j.is_string() ? j.get<std::string>() : "<not a JSON string: " + r.body() + ">";
}

}  // namespace nuvrel::host::access::testing
