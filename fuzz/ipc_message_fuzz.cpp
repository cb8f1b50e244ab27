// The message transport: a JSON text from the page's message channel.
// Input: "page address\nmessage text". A malformed message is reported on
// the page's console by a script that must itself be valid; an accepted one
// reaches the access check and gets exactly one reply script.
#include <cstdint>
#include <memory>
#include <string>

#include "context/acl.h"
#include "fake_webview.h"
#include "fuzz_support.h"
#include "host/access/router.h"
#include "host/bridge/channel.h"
#include "host/bridge/transport.h"
#include "host/commands/app.h"

namespace {

using namespace nuvrel;
using namespace nuvrel::host;

constexpr const char* kKey = "fuzz-key";

struct World {
  std::unique_ptr<acl::Authority> authority = acl::make_authority();
  access::CommandRouter router{*authority, kKey};

  World() {
    (void)router.add_group(std::make_unique<ChannelGroup>());
    (void)router.add_group(
        std::make_unique<AppGroup>(AppInfo{"Nuvrel", "2.0.0", "fr.nuv.desktop"}));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  std::string_view input = fuzz::as_text(data, size);
  const std::string_view page_url = fuzz::next_line(input);
  const std::string_view text = input;

  auto parsed = parse_ipc_message(text, page_url);
  if (parsed) {
    FUZZ_CHECK(fuzz::is_json(std::get<Json>(parsed->request.body).dump()), text);
  }

  host::testing::FakeWebview webview;  // fresh: its scripts are this input's only
  int routed = 0;
  bool dropped_key = false;
  Dispatch dispatch = [&](CommandRequest command, Caller caller, Responder respond) {
    // The access check drops a wrong key with a line on stderr; skip the
    // noise, the drop itself has its unit tests.
    dropped_key = !access::keys_equal(command.invoke_key, kKey);
    if (dropped_key) return;
    world.router.handle(std::move(command), std::move(caller), "main", "main",
                        [&routed, respond](Reply reply) {
                          ++routed;
                          respond(std::move(reply));
                        });
  };
  handle_ipc_message(text, page_url, webview.context, 0, dispatch);

  const auto scripts = webview.view->scripts();
  for (const auto& s : scripts) FUZZ_CHECK(fuzz::is_script_text(s.script), s.script);
  if (!parsed) {
    FUZZ_CHECK(routed == 0 && scripts.size() == 1, parsed.error());
    const std::string& script = scripts.front().script;
    FUZZ_CHECK(script.starts_with("console.error(") && script.ends_with(")"), script);
    // The argument is one JSON string literal.
    FUZZ_CHECK(fuzz::is_json(std::string_view(script).substr(14, script.size() - 15)), script);
    return 0;
  }
  if (dropped_key) {
    FUZZ_CHECK(routed == 0 && scripts.empty(), text);
    return 0;
  }
  FUZZ_CHECK(routed == 1, text);
  FUZZ_CHECK(scripts.size() == 1, std::to_string(scripts.size()));
  // An inline reply hands the page one JSON value.
  const std::string& script = scripts.front().script;
  constexpr std::string_view kRun = "window.__TOLVANE_INTERNALS__.runCallback(";
  if (script.starts_with(kRun)) {
    size_t comma = script.find(", ");
    FUZZ_CHECK(comma != std::string::npos && script.ends_with(")"), script);
    FUZZ_CHECK(fuzz::is_json(std::string_view(script).substr(comma + 2, script.size() - comma - 3)),
               script);
  }
  return 0;
}
