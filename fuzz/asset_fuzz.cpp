// The local asset scheme over the asset table compiled into the program:
// any address gets one well-formed answer, 200 with the bytes of a table
// entry or 500 with a text, never anything else.
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "context/assets.h"
#include "fuzz_support.h"
#include "host/assets/asset_scheme.h"

namespace {

using namespace nuvrel;
using namespace nuvrel::host;

constexpr std::string_view kOrigin = "http://tolvane.localhost";

struct World {
  std::unique_ptr<AssetProvider> assets = make_asset_provider(asset_table_descriptor());
  std::set<std::string> contents;
  AssetSecurity plain;
  AssetSecurity with_policy;

  World() {
    for (const auto& [path, stored] : assets->iterate()) {
      auto bytes = brotli_decompress(stored);
      if (bytes) contents.insert(*bytes);
    }
    with_policy.policy = ContentSecurityPolicy::parse("default-src 'self'; script-src 'self'");
    with_policy.response_headers.add("Cross-Origin-Opener-Policy", "same-origin");
  }
};

Result<uint64_t> fixed_nonce() { return uint64_t{42}; }

void check(const World& world, const http::Request& request, const AssetSecurity& security) {
  http::Response r = handle_asset_request(request, *world.assets, security, kOrigin, fixed_nonce);
  FUZZ_CHECK(r.status == 200 || r.status == 500, std::to_string(r.status));
  FUZZ_CHECK(r.headers.get("Access-Control-Allow-Origin") == kOrigin, request.url);
  auto type = r.headers.get("Content-Type");
  FUZZ_CHECK(type && !type->empty(), request.url);
  if (r.status == 500) {
    FUZZ_CHECK(*type == "text/plain" && !r.body.empty(), request.url);
    return;
  }
  for (const auto& [name, value] : security.response_headers.entries()) {
    FUZZ_CHECK(r.headers.get(name) == value, name);
  }
  if (!security.policy) FUZZ_CHECK(world.contents.count(r.body) == 1, request.url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  const std::string_view text = fuzz::as_text(data, size);
  http::Request request;
  request.method = "GET";
  request.url = std::string(text);
  check(world, request, world.plain);
  check(world, request, world.with_policy);

  // As the engine hands it in: the beginning "http://tolvane." rewritten to
  // the scheme (which can leave an address outside "tolvane://localhost").
  if (auto address = to_asset_scheme_address(text, false)) {
    request.url = *address;
    check(world, request, world.plain);
  }

  // A policy text read, written and read again is the same policy.
  auto policy = ContentSecurityPolicy::parse(text);
  auto again = ContentSecurityPolicy::parse(policy.to_string());
  FUZZ_CHECK(again.directives == policy.directives, policy.to_string());
  return 0;
}
