/*
 * Checks every command request from a page and sends it on. handle first drops any request whose
 * invoke key differs, without answering. It then asks the authority for grants matching the
 * command, the calling labels and the page origin, and refuses ungranted commands when the table
 * applies. Plugin commands go to the group registered under the split-out name, and other commands
 * go to the application handler. Every refusal is answered once through respond, with the page's
 * bytes made valid UTF-8. add_group keeps group names unique, and lookups follow registration
 * order.
 */
#include "host/access/router.h"

#include <cstdio>
#include <utility>

#include "host/bridge/channel.h"
#include "host/bridge/webview_context.h"
#include "support/url.h"

namespace nuvrel::host::access {

namespace {
// Refusal texts repeat page-sent bytes; replies must stay valid UTF-8 JSON.
Reply refusal(const std::string& text) { return Reply::error(to_utf8_lossy(text)); }
}  // namespace

bool keys_equal(std::string_view a, std::string_view b) {
  // Walk the longer text fully so the time depends on lengths only.
  const size_t n = a.size() > b.size() ? a.size() : b.size();
  // A length mismatch alone marks the keys different, because the zero padding of the shorter key
  // would otherwise match trailing zero bytes in the longer one.
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned>(x ^ y);
  }
  return diff == 0;
}

CommandName split_command(std::string_view cmd) {
  if (!cmd.starts_with(kPluginPrefix)) return {false, {}, cmd};
  std::string_view rest = cmd.substr(kPluginPrefix.size());
  // "plugin:window|close|x" gives group "window" and command "close", while "plugin:window" with
  // no bar gives group "window" and an empty command.
  size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return {true, rest, {}};
  std::string_view name = rest.substr(bar + 1);
  size_t second = name.find('|');
  if (second != std::string_view::npos) name = name.substr(0, second);
  return {true, rest.substr(0, bar), name};
}

CommandRouter::CommandRouter(const acl::Authority& authority, std::string invoke_key,
                             OriginClassifier classifier, AppHandler app)
    : authority_(authority),
      invoke_key_(std::move(invoke_key)),
      classifier_(std::move(classifier)),
      app_(std::move(app)) {}

Result<void> CommandRouter::add_group(std::unique_ptr<CommandGroup> group) {
  if (!group) return fail("no command group given");
  if (find_group(group->name())) {
    return fail("a command group named " + std::string(group->name()) + " is already registered");
  }
  groups_.push_back(std::move(group));
  return {};
}

std::vector<std::string_view> CommandRouter::group_names() const {
  std::vector<std::string_view> names;
  names.reserve(groups_.size());
  for (const auto& g : groups_) names.push_back(g->name());
  return names;
}

CommandGroup* CommandRouter::find_group(std::string_view name) const {
  for (const auto& g : groups_) {
    if (g->name() == name) return g.get();
  }
  return nullptr;
}

void CommandRouter::handle(CommandRequest request, Caller caller, Responder respond) const {
  // Labels are copied out before the lookup; the webview keeps them fixed.
  std::string window_label, webview_label;
  if (caller.webview) {
    window_label = caller.webview->window_label();
    webview_label = caller.webview->label();
  }
  handle(std::move(request), std::move(caller), window_label, webview_label, std::move(respond));
}

void CommandRouter::handle(CommandRequest request, Caller caller, std::string_view window_label,
                           std::string_view webview_label, Responder respond) const {
  const acl::Origin origin = classifier_.classify(request.url);

  if (!keys_equal(request.invoke_key, invoke_key_)) {
    // Never name either key: the process's key must stay secret.
    std::fputs("nuvrel: dropped a command request whose invoke key does not match\n", stderr);
    std::fflush(stderr);
    return;
  }

  // The authority locks internally and releases before returning; the
  // handlers below run without any of its locks.
  const bool granted = [&] {
    auto entries = authority_.lookup(request.cmd, window_label, webview_label, origin);
    return entries && !entries->empty();
  }();

  const CommandName name = split_command(request.cmd);
  // The table is enforced for plugin commands, for remote pages, and for application commands once
  // the authority lists any. Otherwise a local page's application command passes without a grant,
  // and the fetch command always passes.
  const bool table_applies = name.plugin || authority_.application_commands_listed() ||
                             origin.kind == acl::Origin::Kind::Remote;
  if (table_applies && !(request.cmd == kFetchCommand || granted)) {
    respond(refusal("Command " + request.cmd + " not allowed by ACL"));
    return;
  }

  if (name.plugin) {
    CommandGroup* group = find_group(name.group);
    if (!group) {
      respond(refusal("plugin " + std::string(name.group) + " not found"));
      return;
    }
    // The group sees the bare command name; keep copies, the request moves.
    const std::string command(name.command);
    request.cmd = command;
    Invocation call{std::move(request), std::move(caller), std::move(respond)};
    // When the group declines the command, the router answers through the moved responder, so the
    // request still gets its one reply.
    if (!group->handle(command, call)) {
      call.respond(refusal("Command " + command + " not found"));
    }
    return;
  }

  const std::string full = request.cmd;
  Invocation call{std::move(request), std::move(caller), std::move(respond)};
  // With no application handler, or one that declines, a non-plugin command is refused as not
  // found.
  if (!app_ || !app_(call)) call.respond(refusal("Command " + full + " not found"));
}

}  // namespace nuvrel::host::access
