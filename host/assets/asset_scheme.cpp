#include "host/assets/asset_scheme.h"

#include <algorithm>
#include <cstring>

#include "host/assets/asset_key.h"
#include "host/assets/content_type.h"
#include "support/random.h"
#include "support/url.h"

namespace nuvrel::host {
namespace {

constexpr std::string_view kLocalPrefix = "tolvane://localhost";

std::string_view scheme_of(bool use_https_scheme) { return use_https_scheme ? "https" : "http"; }

bool is_policy_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Splits on runs of policy whitespace, so leading, trailing and repeated spaces give no empty
// words.
std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && is_policy_space(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !is_policy_space(text[end])) ++end;
    if (end > at) words.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// Replaces each occurrence of `token` by a fresh nonce; returns the nonces in
// order of occurrence.
Result<std::vector<std::string>> fill_nonces(std::string& html, std::string_view token,
                                             const NonceSource& nonce) {
  std::vector<std::string> nonces;
  // Each token gets its own nonce. The next search starts past the inserted number, so the nonce
  // text is never searched again.
  for (std::size_t at = html.find(token); at != std::string::npos;) {
    auto value = nonce();
    // A failed draw fails the whole asset; tokens already replaced stay replaced in the page copy.
    if (!value) return fail("failed to draw a nonce: " + value.error());
    std::string text = std::to_string(*value);
    html.replace(at, token.size(), text);
    nonces.push_back(std::move(text));
    at = html.find(token, at + nonces.back().size());
  }
  return nonces;
}

Result<void> apply_policy(ContentSecurityPolicy& policy, std::string& html,
                          const std::vector<CspHash>& hashes,
                          const PolicyModification& modification, const NonceSource& nonce) {
  struct Directive {
    std::string_view name, token;
    CspHash::Kind kind;
  };
  // Script sources are handled before style sources, so any nonces are drawn in that order.
  constexpr Directive kDirectives[] = {
      {"script-src", kScriptNonceToken, CspHash::Kind::Script},
      {"style-src", kStyleNonceToken, CspHash::Kind::Style},
  };
  for (const Directive& directive : kDirectives) {
    // A disallowed directive gets no sources, and its tokens stay in the page as written.
    if (!modification.allowed(directive.name)) continue;
    auto nonces = fill_nonces(html, directive.token, nonce);
    if (!nonces) return fail(nonces.error());
    std::vector<std::string> sources;
    // Two script tokens give, for example, "'nonce-123' 'nonce-456'", followed by the matching
    // hash sources from the asset table.
    for (const std::string& value : *nonces) sources.push_back("'nonce-" + value + "'");
    for (const CspHash& hash : hashes) {
      if (hash.kind == directive.kind) sources.emplace_back(hash.source);
    }
    // Nothing is added to the policy, not even an empty directive, when there are neither nonces
    // nor hashes.
    if (sources.empty()) continue;
    std::vector<std::string>* list = policy.find(directive.name);
    // A directive missing from the configured policy is appended after the existing ones; find
    // returns the first one of that name.
    if (!list) {
      policy.directives.emplace_back(std::string(directive.name), std::vector<std::string>{});
      list = &policy.directives.back().second;
    }
    list->insert(list->end(), sources.begin(), sources.end());
  }
  return {};
}

}  // namespace

std::string window_origin(std::string_view first_url, bool use_https_scheme) {
  auto url = Url::parse(first_url);
  // An unparseable address or a data: address has the opaque origin "null".
  if (!url || url->scheme == "data") return "null";
  if (url->scheme != "http" && url->scheme != "https") {
    return std::string(scheme_of(use_https_scheme)) + "://" + url->scheme + ".localhost";
  }
  if (!url->has_host() || url->host.empty()) return "null";
  std::string origin = url->scheme + "://" + url->host;
  if (url->port) origin += ":" + std::to_string(*url->port);
  return origin;
}

std::string local_base_address(bool use_https_scheme) {
  return std::string(scheme_of(use_https_scheme)) + "://tolvane.localhost";
}

std::optional<std::string> to_asset_scheme_address(std::string_view url, bool use_https_scheme) {
  const std::string prefix = std::string(scheme_of(use_https_scheme)) + "://tolvane.";
  if (!url.starts_with(prefix)) return std::nullopt;
  return "tolvane://" + std::string(url.substr(prefix.size()));
}

ContentSecurityPolicy ContentSecurityPolicy::parse(std::string_view text) {
  ContentSecurityPolicy policy;
  while (!text.empty()) {
    // find returns npos for the last directive; min clamps it to the text size, and the removal
    // below clamps end + 1 the same way. For "default-src 'self';; img-src *", two directives
    // result.
    std::size_t end = std::min(text.find(';'), text.size());
    std::vector<std::string> words = split_words(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (words.empty()) continue;
    std::string name = std::move(words.front());
    words.erase(words.begin());
    policy.directives.emplace_back(std::move(name), std::move(words));
  }
  return policy;
}

std::string ContentSecurityPolicy::to_string() const {
  std::string out;
  for (const auto& [name, sources] : directives) {
    if (!out.empty()) out += "; ";
    out += name;
    for (const std::string& source : sources) out += " " + source;
  }
  return out;
}

std::vector<std::string>* ContentSecurityPolicy::find(std::string_view name) {
  for (auto& [directive, sources] : directives) {
    if (directive == name) return &sources;
  }
  return nullptr;
}

bool PolicyModification::allowed(std::string_view directive) const {
  if (disabled_for_all) return false;
  return std::find(disabled_directives.begin(), disabled_directives.end(), directive) ==
         disabled_directives.end();
}

// The eight bytes are copied into the integer in host byte order.
Result<uint64_t> system_nonce() {
  auto bytes = random_bytes(8);
  if (!bytes) return fail(bytes.error());
  uint64_t value = 0;
  std::memcpy(&value, bytes->data(), sizeof value);
  return value;
}

Result<Asset> get_asset(const AssetProvider& assets, std::string_view path,
                        const AssetSecurity& security, const NonceSource& nonce) {
  std::string p(path);
  // Only one trailing "/" is removed before decoding, and only one leading "/" after it.
  if (p.ends_with('/')) p.pop_back();
  p = to_utf8_lossy(percent_decode(p));
  if (p.empty()) {
    p = "index.html";
  } else if (p.front() == '/') {
    p.erase(0, 1);
  }

  std::string matched;
  std::optional<std::string> content;
  // Tried in order, "/about/" looks up "/about", "/about.html", "/about/index.html", then
  // "/index.html"; a miss fails only when the root index.html is absent too.
  for (const std::string& candidate :
       {p, p + ".html", p + "/index.html", std::string("index.html")}) {
    matched = asset_key(candidate);
    content = assets.get(matched);
    if (content) break;
  }
  if (!content) return fail("asset not found: " + p);

  Asset asset;
  std::optional<std::string_view> sniffed;
  // SVG paths skip sniffing and take their type from the extension. A sniffed "text/plain" also
  // falls back to the extension of the normalised path, not of the matched key.
  if (!p.ends_with(".svg")) sniffed = sniff_content_type(*content);
  asset.content_type =
      std::string(sniffed && *sniffed != "text/plain" ? *sniffed : content_type_for_path(p));

  // Only a match whose key ends in ".html" gets nonces and hashes; the shared policy is copied so
  // each page fills its own.
  if (matched.ends_with(".html")) {
    asset.bytes = to_utf8_lossy(*content);
    if (security.policy) {
      ContentSecurityPolicy policy = *security.policy;
      auto applied = apply_policy(policy, asset.bytes, assets.policy_hashes(matched),
                                  security.modification, nonce);
      if (!applied) return fail(applied.error());
      asset.policy = policy.to_string();
    }
  } else {
    asset.bytes = std::move(*content);
    // Scripts such as workers are governed by their own response's policy.
    if (security.policy) asset.policy = security.policy->to_string();
  }
  return asset;
}

http::Response handle_asset_request(const http::Request& request, const AssetProvider& assets,
                                    const AssetSecurity& security, std::string_view window_origin,
                                    const NonceSource& nonce) {
  std::string_view address = request.url;
  address = address.substr(0, std::min(address.find_first_of("?#"), address.size()));
  std::string_view path;
  // Any other address leaves the path empty, which get_asset answers with index.html.
  if (address.starts_with(kLocalPrefix)) path = address.substr(kLocalPrefix.size());

  http::Response response;
  auto asset = get_asset(assets, path, security, nonce);
  if (!asset) {
    // Failures answer 500 with the error text, the origin header and none of the configured
    // response headers.
    response.status = 500;
    response.headers.add("Content-Type", "text/plain");
    response.headers.add("Access-Control-Allow-Origin", std::string(window_origin));
    response.body = asset.error();
    return response;
  }
  response.status = 200;
  // Configured headers are added first, then the origin, type and policy headers.
  for (const auto& [name, value] : security.response_headers.entries()) {
    response.headers.add(name, value);
  }
  response.headers.add("Access-Control-Allow-Origin", std::string(window_origin));
  response.headers.add("Content-Type", std::move(asset->content_type));
  if (asset->policy) response.headers.add("Content-Security-Policy", std::move(*asset->policy));
  response.body = std::move(asset->bytes);
  return response;
}

}  // namespace nuvrel::host
