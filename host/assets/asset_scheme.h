// The local asset scheme: turns a request address under the local base
// address into an answer from the asset table. Pure code; the engine
// integration hands requests in and the answers out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/assets.h"
#include "support/http.h"
#include "support/result.h"

namespace nuvrel::host {

inline constexpr std::string_view kAssetSchemeName = "tolvane";
inline constexpr std::string_view kScriptNonceToken = "__TOLVANE_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNonceToken = "__TOLVANE_STYLE_NONCE__";

// The origin a webview's pages are answered with, fixed from the address
// the webview is created with.
std::string window_origin(std::string_view first_url, bool use_https_scheme);

// The local base address: "http://tolvane.localhost" (or https).
std::string local_base_address(bool use_https_scheme);

// "http://tolvane.localhost/x" -> "tolvane://localhost/x"; nothing for an
// address outside the local name.
std::optional<std::string> to_asset_scheme_address(std::string_view url, bool use_https_scheme);

// A content security policy as directives in order, each with its sources.
struct ContentSecurityPolicy {
  std::vector<std::pair<std::string, std::vector<std::string>>> directives;

  // "default-src 'self'; img-src *" form; empty directives are skipped.
  static ContentSecurityPolicy parse(std::string_view text);
  std::string to_string() const;  // "name src src; name src"
  std::vector<std::string>* find(std::string_view name);
};

// Which directives the asset scheme may add nonces and hashes to.
struct PolicyModification {
  bool disabled_for_all = false;
  std::vector<std::string> disabled_directives;

  bool allowed(std::string_view directive) const;
};

// The security settings the asset scheme reads from the configuration.
struct AssetSecurity {
  std::optional<ContentSecurityPolicy> policy;  // none in this program
  PolicyModification modification;
  http::Headers response_headers;  // sent first on every found asset
};

// A fresh 64-bit number for each nonce.
using NonceSource = std::function<Result<uint64_t>()>;
// Eight bytes of the kernel's cryptographic generator.
Result<uint64_t> system_nonce();

struct Asset {
  std::string bytes;
  std::string content_type;
  std::optional<std::string> policy;  // the Content-Security-Policy text
};

// Looks an asset path up with its fallbacks; fails with
// "asset not found: " + the normalised path.
Result<Asset> get_asset(const AssetProvider& assets, std::string_view path,
                        const AssetSecurity& security, const NonceSource& nonce = system_nonce);

// Answers one request; the method and the headers are not looked at.
http::Response handle_asset_request(const http::Request& request, const AssetProvider& assets,
                                    const AssetSecurity& security, std::string_view window_origin,
                                    const NonceSource& nonce = system_nonce);

}  // namespace nuvrel::host
