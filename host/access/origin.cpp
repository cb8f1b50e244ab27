/*
 * Classifies a page address as local or remote for the access check. The constructor parses the
 * plain and secure local bases once, and is_local picks one by the page's scheme. A page is local
 * when its domain matches that base, when it shares scheme, host and port with the app base (or
 * the local base when none is given), or when its domain is a registered custom scheme's name
 * followed by ".localhost". classify carries the full address only for remote pages.
 */
#include "host/access/origin.h"

#include <algorithm>
#include <utility>

namespace nuvrel::host::access {

namespace {

Url parse_constant(std::string_view text) {
  auto url = Url::parse(text);
  // Both bases are compile-time constants that always parse.
  return url ? std::move(url.value()) : Url{};
}

bool same_host(const Url& a, const Url& b) {
  return a.host_kind == b.host_kind && a.host == b.host;
}

}  // namespace

std::string local_base(bool secure) {
  std::string out = secure ? "https://" : "http://";
  out += kLocalHost;
  return out;
}

OriginClassifier::OriginClassifier(std::optional<Url> app_base,
                                   std::vector<std::string> custom_schemes)
    : local_{parse_constant(local_base(false)), parse_constant(local_base(true))},
      app_base_(std::move(app_base)),
      custom_schemes_(std::move(custom_schemes)) {}

bool OriginClassifier::is_local(const Url& page) const {
  const bool secure = page.scheme == "https";
  const Url& local = local_[secure ? 1 : 0];
  const Url& base = app_base_ ? *app_base_ : local;
  const auto domain = page.domain();  // none for IP addresses

  if (page.scheme == local.scheme && domain && *domain == *local.domain()) return true;

  // A hierarchical base: its scheme is followed by a slash.
  if (!base.opaque_path && (base.has_host() || base.path.starts_with('/')) &&
      page.scheme == base.scheme && same_host(page, base) && page.port == base.port) {
    return true;
  }

  if (page.scheme == local.scheme && domain && domain->size() > kCustomSchemeSuffix.size() &&
      domain->ends_with(kCustomSchemeSuffix)) {
    std::string_view name = domain->substr(0, domain->size() - kCustomSchemeSuffix.size());
    return std::find(custom_schemes_.begin(), custom_schemes_.end(), name) != custom_schemes_.end();
  }
  return false;
}

acl::Origin OriginClassifier::classify(const Url& page) const {
  return is_local(page) ? acl::Origin::local() : acl::Origin::remote(page.href());
}

}  // namespace nuvrel::host::access
