/*
 * Assembles the application context once from compile-time values. The configuration comes first
 * because the address check reads its window list. The version text is parsed before the package
 * information is built. Any compiled-in value that does not parse throws ContextError, so no
 * partly built context is returned.
 */
#include "context/context.h"

#include <string>

#include "support/semver.h"
#include "support/url.h"

namespace nuvrel {

Context build_context(AssetTableDescriptor assets) {
  Context context;
  context.config = make_config();
  // The remote address must be an absolute URL; the window would load nothing otherwise.
  for (const auto& window : context.config.windows) {
    // App-kind URLs are not absolute addresses, so only the other kinds go through Url::parse.
    if (window.url.kind == WindowUrl::Kind::App) continue;
    if (auto url = Url::parse(window.url.value); !url) {
      throw ContextError("the compiled-in address \"" + window.url.value +
                         "\" of window `" + window.label + "` is not a URL: " + url.error());
    }
  }
  auto version = SemVer::parse(kVersionText);
  if (!version) {
    throw ContextError("the compiled-in version \"" + std::string(kVersionText) +
                       "\" is not a semantic version: " + version.error());
  }
  // The parsed SemVer is moved into the package record; version is not used again afterwards.
  context.package = make_package_info(std::move(version).value());
  context.authority = acl::make_authority();
  context.assets = make_asset_provider(assets);
  context.icon = default_window_icon();
  return context;
}

}  // namespace nuvrel
