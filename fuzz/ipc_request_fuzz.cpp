// The request transport: a POST to the "ipc" local name, parsed and run
// through the real access check. Input: "METHOD\nURL\nName: value\n...\n\nbody".
// Every request must get exactly one well-formed answer, even when a handler
// tries to answer twice, and JSON answers must stay valid JSON.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
  ChannelDataQueue queue;
  access::CommandRouter router{*authority, kKey};
  host::testing::FakeWebview webview;

  World() {
    (void)router.add_group(std::make_unique<ChannelGroup>(queue));
    (void)router.add_group(
        std::make_unique<AppGroup>(AppInfo{"Nuvrel", "2.0.0", "fr.nuv.desktop"}));
    // Something to fetch for "Tolvane-Channel-Id: 0".
    (void)queue.store(Reply::json_text("[1,2,3]"));
  }
};

void check_parse(const http::Request& request) {
  auto parsed = parse_ipc_request(request);
  if (!parsed) {
    FUZZ_CHECK(!parsed.error().empty(), request.url);
    return;
  }
  // A parsed request carries what the checks need.
  FUZZ_CHECK(is_visible_ascii(parsed->invoke_key), parsed->invoke_key);
  if (!parsed->has_bytes_body()) {
    FUZZ_CHECK(fuzz::is_json(std::get<Json>(parsed->body).dump()), request.body);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  const http::Request request = fuzz::request_from(fuzz::as_text(data, size));
  check_parse(request);

  std::vector<http::Response> responses;
  int routed = 0;
  bool dropped_key = false;
  Dispatch dispatch = [&](CommandRequest command, Caller caller, Responder respond) {
    // The access check drops a wrong key with a line on stderr; skip the
    // noise, the drop itself has its unit tests.
    dropped_key = !access::keys_equal(command.invoke_key, kKey);
    if (dropped_key) {
      respond(Reply::error("dropped"));
      return;
    }
    world.router.handle(std::move(command), std::move(caller), "main", "main",
                        [&routed, respond](Reply reply) {
                          ++routed;
                          respond(std::move(reply));
                        });
    // A second answer must never reach the engine.
    respond(Reply::error("second answer"));
  };
  handle_ipc_request(request, world.webview.context, dispatch,
                     [&](http::Response r) { responses.push_back(std::move(r)); });

  FUZZ_CHECK(responses.size() == 1, std::to_string(responses.size()));
  FUZZ_CHECK(routed <= 1, std::to_string(routed));
  if (!dropped_key && request.method == "POST" && parse_ipc_request(request).ok()) {
    FUZZ_CHECK(routed == 1, request.url);
  }
  const http::Response& r = responses.front();
  FUZZ_CHECK(r.status == 200 || r.status == 405 || r.status == 500, std::to_string(r.status));
  FUZZ_CHECK(r.headers.get("Access-Control-Allow-Origin") == "*", request.url);
  if (auto kind = r.headers.get("Tolvane-Response")) {
    FUZZ_CHECK(*kind == "ok" || *kind == "error", std::string(*kind));
    if (r.headers.get("Content-Type") == "application/json")
      FUZZ_CHECK(fuzz::is_json(r.body), r.body);
  }

  // No webview: answered at once, never dispatched.
  responses.clear();
  int dispatched = 0;
  handle_ipc_request(
      request, nullptr, [&](CommandRequest, Caller, Responder) { ++dispatched; },
      [&](http::Response resp) { responses.push_back(std::move(resp)); });
  FUZZ_CHECK(responses.size() == 1 && dispatched == 0, request.method);
  return 0;
}
