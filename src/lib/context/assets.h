// The asset table: the front-end folder's files, Brotli-compressed at build
// time, and the operations the asset scheme uses on it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nuvrel {

// The small descriptor the run sequence hands to the context builder.
struct AssetTableDescriptor {};

class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  virtual std::optional<std::string> get(std::string_view path) const = 0;
};

AssetTableDescriptor asset_table_descriptor();
std::unique_ptr<AssetProvider> make_asset_provider(AssetTableDescriptor descriptor);

}  // namespace nuvrel
