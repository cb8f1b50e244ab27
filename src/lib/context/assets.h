// The asset table: the front-end folder's files, Brotli-compressed at build
// time, and the operations the asset scheme uses on it.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nuvrel {

// One file of the table: its "/"-rooted path and its compressed bytes.
struct AssetEntry {
  std::string_view path;
  std::string_view stored;
};

// A content-security source ("'sha256-...'") that belongs to inline scripts
// or inline styles of HTML assets.
struct CspHash {
  enum class Kind { Script, Style };
  Kind kind;
  std::string_view source;

  friend bool operator==(const CspHash&, const CspHash&) = default;
};

struct PageCspHashes {
  std::string_view path;
  std::span<const CspHash> hashes;
};

// The small descriptor the run sequence hands to the context builder. It
// only refers to constant data; nothing is copied.
struct AssetTableDescriptor {
  std::span<const AssetEntry> entries;
  std::span<const CspHash> common_hashes;  // apply to every HTML asset
  std::span<const PageCspHashes> page_hashes;
};

class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  virtual void setup() {}
  // The decompressed content, a fresh buffer on every call; nothing when the
  // path is not in the table or its bytes do not decompress.
  virtual std::optional<std::string> get(std::string_view path) const = 0;
  // Every entry with its bytes as stored (compressed).
  virtual std::vector<std::pair<std::string_view, std::string_view>> iterate() const { return {}; }
  // The common hashes followed by those of that page.
  virtual std::vector<CspHash> policy_hashes(std::string_view) const { return {}; }
};

// The table compiled into the program.
AssetTableDescriptor asset_table_descriptor();
std::unique_ptr<AssetProvider> make_asset_provider(AssetTableDescriptor descriptor);

// Brotli decompression of a whole stream; nothing on any decoder error,
// truncation or trailing bytes.
std::optional<std::string> brotli_decompress(std::string_view stored);

}  // namespace nuvrel
