// Cost of the per-request work: parsing a page URL, classifying it, and the
// whole access check for a refused and an admitted command.
#include <benchmark/benchmark.h>

#include <vector>

#include "context/acl.h"
#include "host/access/router.h"
#include "support/url.h"

namespace {

using namespace nuvrel;

// Parses an origin-only URL each iteration; the result is kept from being optimized away but never
// checked.
void BM_ParseOrigin(benchmark::State& state) {
  for (auto _ : state) {
    auto url = Url::parse("https://app.nuvrel.fr");
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_ParseOrigin);

void BM_ParseLongUrl(benchmark::State& state) {
  // One string mixes credentials, an upper-case host, a non-default port, dot segments, percent
  // escapes, a query and a fragment, so a single parse exercises most URL parts.
  const char* text =
      "https://user:pw@Example.COM:8443/a/b/../c/./d%20e/f?query=1&x=%E2%98%83#frag-ment";
  for (auto _ : state) {
    auto url = Url::parse(text);
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_ParseLongUrl);

class Echo : public host::CommandGroup {
 public:
  std::string_view name() const override { return "window"; }
  bool handle(std::string_view, host::Invocation& call) override {
    call.respond(host::Reply::json_text("1"));
    return true;
  }
};

// Router and request are built once, and each iteration hands the router a copy of proto. The
// router key matches invoke_key, so the two benchmarks below differ only in the page URL.
void check(benchmark::State& state, const char* page, const char* cmd) {
  auto authority = acl::make_authority();
  host::access::CommandRouter router(*authority, "k");
  (void)router.add_group(std::make_unique<Echo>());
  host::CommandRequest proto;
  proto.cmd = cmd;
  proto.url = *Url::parse(page);
  proto.invoke_key = "k";
  for (auto _ : state) {
    router.handle(proto, host::Caller{}, "main", "main",
                  [](host::Reply r) { benchmark::DoNotOptimize(r); });
  }
}
void BM_CheckRemoteRefused(benchmark::State& state) {
  check(state, "https://app.nuvrel.fr", "plugin:window|title");
}
void BM_CheckLocalAdmitted(benchmark::State& state) {
  check(state, "http://tolvane.localhost", "plugin:window|title");
}
BENCHMARK(BM_CheckRemoteRefused);
BENCHMARK(BM_CheckLocalAdmitted);

}  // namespace
