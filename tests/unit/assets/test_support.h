// Small helpers shared by the asset tests.
#pragma once

#include <brotli/encode.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/assets.h"

namespace nuvrel::testing {

// Compresses at the given quality and window into a buffer sized at the library's worst case plus
// 16 bytes, then cuts it to the written length. Returns an empty string if compression fails.
inline std::string brotli(std::string_view input, int quality = BROTLI_MAX_QUALITY,
                          int window = BROTLI_MAX_WINDOW_BITS) {
  std::size_t size = BrotliEncoderMaxCompressedSize(input.size()) + 16;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(quality, window, BROTLI_MODE_GENERIC, input.size(),
                             reinterpret_cast<const uint8_t*>(input.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    return {};
  }
  out.resize(size);
  return out;
}

// A table built at run time: owns the compressed bytes the descriptor
// points at.
class TestTable {
 public:
  // std::map iterates by key, so entries come out in path order. entries_ is built only after
  // stored_ is complete, because growing stored_ could move the strings the entries point at.
  explicit TestTable(const std::map<std::string, std::string>& files) {
    for (const auto& [path, content] : files) stored_.emplace_back(path, brotli(content));
    for (const auto& [path, bytes] : stored_) entries_.push_back({path, bytes});
  }
  // Entries with stored bytes exactly as given.
  static TestTable raw(const std::vector<std::pair<std::string, std::string>>& stored) {
    // Starts empty, then copies the given pairs uncompressed, so a test can supply bytes that are
    // not valid Brotli.
    TestTable table({});
    table.stored_ = stored;
    for (const auto& [path, bytes] : table.stored_) table.entries_.push_back({path, bytes});
    return table;
  }
  // A copy's entries would still point at the source table's strings.
  TestTable(const TestTable&) = delete;
  // Moving hands over the vectors' buffers, so the entries keep pointing at the same strings.
  TestTable(TestTable&& other) = default;

  // Both hash spans default to empty.
  AssetTableDescriptor descriptor(std::span<const CspHash> common = {},
                                  std::span<const PageCspHashes> pages = {}) const {
    return {entries_, common, pages};
  }

 private:
  std::vector<std::pair<std::string, std::string>> stored_;
  std::vector<AssetEntry> entries_;
};

}  // namespace nuvrel::testing
