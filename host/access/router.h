// The access check in front of the command groups: every command request
// from a page passes here, is checked against the access-control table, and
// is either dispatched to its group or answered with a refusal text.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "context/acl.h"
#include "host/access/origin.h"
#include "host/bridge/command.h"
#include "support/result.h"

namespace nuvrel::host::access {

inline constexpr std::string_view kPluginPrefix = "plugin:";

// Byte-wise equality whose running time does not depend on where the texts
// differ, for comparing invoke keys.
bool keys_equal(std::string_view a, std::string_view b);

// A command string split for dispatch: "plugin:group|name|ignored".
struct CommandName {
  bool plugin = false;
  std::string_view group;    // plugin commands only
  std::string_view command;  // plugin commands: the name; otherwise the whole string
};
CommandName split_command(std::string_view cmd);

// The application's own command handler: true when it took the call.
using AppHandler = std::function<bool(Invocation&)>;

class CommandRouter {
 public:
  // `authority` must outlive the router (the context owns it for the life of
  // the process). The default application handler declines every command.
  CommandRouter(const acl::Authority& authority, std::string invoke_key,
                OriginClassifier classifier = OriginClassifier(), AppHandler app = nullptr);

  // Registers a group under its name; a second group with a taken name is
  // refused.
  Result<void> add_group(std::unique_ptr<CommandGroup> group);
  std::vector<std::string_view> group_names() const;

  // The production entry: labels come from the calling webview. Answers
  // through `respond` exactly once, or drops the request when its invoke key
  // is wrong.
  void handle(CommandRequest request, Caller caller, Responder respond) const;

  // The same with the calling window's and webview's labels given.
  void handle(CommandRequest request, Caller caller, std::string_view window_label,
              std::string_view webview_label, Responder respond) const;

 private:
  CommandGroup* find_group(std::string_view name) const;

  const acl::Authority& authority_;
  const std::string invoke_key_;
  const OriginClassifier classifier_;
  AppHandler app_;
  std::vector<std::unique_ptr<CommandGroup>> groups_;  // registration order
};

}  // namespace nuvrel::host::access
