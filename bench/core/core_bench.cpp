// Cost of the work on the host's hot paths: the access decision, a whole
// command request from parse to reply, the fallback page (Brotli decode
// included), an emission to 1,000 page listeners and a parked reply body.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "context/acl.h"
#include "context/assets.h"
#include "host/access/router.h"
#include "host/assets/asset_scheme.h"
#include "host/bridge/channel.h"
#include "host/bridge/transport.h"
#include "host/bridge/webview_context.h"
#include "host/events/hub.h"
#include "host/platform/ports.h"

namespace {

using namespace nuvrel;
using namespace nuvrel::host;

// A webview that takes scripts and drops them.
class SinkWebview : public platform::Webview {
 public:
  explicit SinkWebview(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  // The label doubles as the window label, so each sink counts as a window of its own.
  const std::string& window_label() const override { return label_; }
  // The script stays alive only long enough for DoNotOptimize, so an emission is timed through
  // building the script but not running it. The call always succeeds and ignores its second
  // argument.
  Result<void> evaluate(std::string script, uint64_t) override {
    benchmark::DoNotOptimize(script.data());
    return {};
  }
  platform::PhysicalPosition position() override { return {}; }
  platform::PhysicalSize size() override { return {}; }

 private:
  std::string label_;
};

// The authority is built once outside the loop, so only lookup is timed. Both labels are "main"
// and the origin is local, so the two benchmarks below differ only in the command string.
void access_decision(benchmark::State& state, const char* command) {
  auto authority = acl::make_authority();
  const acl::Origin origin = acl::Origin::local();
  for (auto _ : state) {
    auto entries = authority->lookup(command, "main", "main", origin);
    benchmark::DoNotOptimize(entries);
  }
}
void BM_AccessDecisionGranted(benchmark::State& state) {
  access_decision(state, "plugin:window|title");
}
void BM_AccessDecisionRefused(benchmark::State& state) {
  access_decision(state, "plugin:window|set_title");
}
BENCHMARK(BM_AccessDecisionGranted);
BENCHMARK(BM_AccessDecisionRefused);

// Answers every command routed to the "app" group with the same JSON string and reports it as
// handled, so the timed request ends in a reply without any real work.
class VersionGroup : public CommandGroup {
 public:
  std::string_view name() const override { return "app"; }
  bool handle(std::string_view, Invocation& call) override {
    call.respond(Reply::json_text("\"2.0.0\""));
    return true;
  }
};

// A page's POST to the "ipc" name: parsed, checked, answered.
void BM_RequestParseAndDecision(benchmark::State& state) {
  auto authority = acl::make_authority();
  // The router's key and the request's Tolvane-Invoke-Key header below carry the same text.
  access::CommandRouter router(*authority, "Ab3.dE:f9+Gh=Ij<K>lM");
  (void)router.add_group(std::make_unique<VersionGroup>());
  auto view = std::make_shared<SinkWebview>("main");
  auto webview = std::make_shared<WebviewContext>(view, "http://tolvane.localhost");
  http::Request request;
  request.method = "POST";
  // The percent-encoded path reads plugin:app|version once %3A becomes ':' and %7C becomes '|',
  // matching the "app" group name.
  request.url = "http://ipc.localhost/plugin%3Aapp%7Cversion";
  request.headers = {{"Content-Type", "application/json"},
                     {"Tolvane-Callback", "3141592653"},
                     {"Tolvane-Error", "2718281828"},
                     {"Tolvane-Invoke-Key", "Ab3.dE:f9+Gh=Ij<K>lM"},
                     {"Origin", "http://tolvane.localhost"},
                     {"Accept", "*/*"},
                     {"User-Agent", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15"}};
  request.body = R"({"options":{"a":[1,2,3],"b":"text"}})";
  // Adapts the router to the Dispatch shape that handle_ipc_request expects. The router is
  // captured by reference and outlives the loop.
  Dispatch dispatch = [&router](CommandRequest r, Caller c, Responder respond) {
    router.handle(std::move(r), std::move(c), std::move(respond));
  };
  // Only the status from the last reply survives the loop. It stays 0 if no reply came at all, and
  // anything but 200 marks the run as an error rather than a timing.
  int status = 0;
  for (auto _ : state) {
    handle_ipc_request(request, webview, dispatch, [&](http::Response r) { status = r.status; });
  }
  if (status != 200) state.SkipWithError("the request was not answered with 200");
}
BENCHMARK(BM_RequestParseAndDecision);

void BM_FallbackPage(benchmark::State& state) {
  // Provider and security settings are built once, and each iteration asks for the root of the
  // custom scheme. bytes keeps the last body's size, and zero triggers the skip.
  auto assets = make_asset_provider(asset_table_descriptor());
  AssetSecurity security;
  http::Request request;
  request.method = "GET";
  request.url = "tolvane://localhost/";
  size_t bytes = 0;
  for (auto _ : state) {
    http::Response r = handle_asset_request(request, *assets, security, "http://tolvane.localhost");
    bytes = r.body.size();
    benchmark::DoNotOptimize(r);
  }
  if (bytes == 0) state.SkipWithError("no fallback page in this build");
  // The last body's size is counted for every iteration; for example, 1,000 iterations of a
  // 20,000-byte page report 20,000,000 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_FallbackPage);

// 1,000 listeners: ten webviews with a hundred each.
void BM_EmitTo1000Listeners(benchmark::State& state) {
  std::vector<std::shared_ptr<WebviewContext>> webviews;
  // Ten distinct labels, view0 to view9, so each webview is a separate window.
  for (int i = 0; i < 10; ++i) {
    webviews.push_back(std::make_shared<WebviewContext>(
        std::make_shared<SinkWebview>("view" + std::to_string(i)), "http://tolvane.localhost"));
  }
  // The callback returns the vector by value, so the hub gets a fresh copy of the ten shared
  // pointers each time it asks.
  events::Hub hub([&] { return webviews; });
  for (auto& w : webviews)
    for (int i = 0; i < 100; ++i) (void)hub.listen(*w, "sync", events::Target::any(), 1);
  const nlohmann::json payload = {{"plan", "premium"}, {"renewal", "2027-01-01"}, {"seats", 3}};
  for (auto _ : state) {
    auto r = hub.emit("sync", payload);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_EmitTo1000Listeners);

void BM_ChannelStoreAndFetch(benchmark::State& state) {
  ChannelDataQueue queue;
  // range(0) is the body size, 64 bytes, 16 KiB or 1 MiB per the Arg list below. The string is
  // built once, outside the timed loop.
  const std::string body(static_cast<size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    // The id from store is the only handle used to fetch the parked body back in the same
    // iteration.
    uint32_t id = queue.store(Reply::bytes(body));
    auto got = queue.take(id);
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_ChannelStoreAndFetch)->Arg(64)->Arg(16 * 1024)->Arg(1024 * 1024);

}  // namespace
