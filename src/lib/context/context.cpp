#include "context/context.h"

namespace nuvrel {

Context build_context(AssetTableDescriptor assets) {
  Context context;
  context.config = make_config();
  context.package = make_package_info();
  context.authority = acl::make_authority();
  context.assets = make_asset_provider(assets);
  context.icon = default_window_icon();
  return context;
}

}  // namespace nuvrel
