#include "context/context.h"

#include <string>

#include "support/semver.h"

namespace nuvrel {

Context build_context(AssetTableDescriptor assets) {
  Context context;
  context.config = make_config();
  auto version = SemVer::parse(kVersionText);
  if (!version) {
    throw ContextError("the compiled-in version \"" + std::string(kVersionText) +
                       "\" is not a semantic version: " + version.error());
  }
  context.package = make_package_info(std::move(version).value());
  context.authority = acl::make_authority();
  context.assets = make_asset_provider(assets);
  context.icon = default_window_icon();
  return context;
}

}  // namespace nuvrel
