#include "context/assets.h"

namespace nuvrel {
namespace {
class EmptyAssets final : public AssetProvider {
 public:
  std::optional<std::string> get(std::string_view) const override { return std::nullopt; }
};
}  // namespace

AssetTableDescriptor asset_table_descriptor() { return {}; }
std::unique_ptr<AssetProvider> make_asset_provider(AssetTableDescriptor) {
  return std::make_unique<EmptyAssets>();
}
}  // namespace nuvrel
