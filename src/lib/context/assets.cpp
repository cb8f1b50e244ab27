/*
 * Serves a compile-time table of Brotli-compressed files through the AssetProvider interface. The
 * constructor copies only the descriptor's spans and builds a path-to-bytes index whose views
 * point into the constant table data, so that data must outlive the provider. get looks a path up
 * in the index and decompresses it again on every call. iterate and policy_hashes read the spans
 * directly. brotli_decompress streams one whole entry through a fixed stack buffer and returns
 * nothing unless the stream ends exactly at the end of the input.
 */
#include "context/assets.h"

#include <brotli/decode.h>

#include <unordered_map>

namespace nuvrel {
namespace {

// Lets the unique_ptr release the decoder through Brotli's own destroy call on every return path
// of brotli_decompress.
struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

class EmbeddedAssets final : public AssetProvider {
 public:
  explicit EmbeddedAssets(AssetTableDescriptor table) : table_(table) {
    // First entry wins should a path appear twice.
    for (const AssetEntry& entry : table_.entries) index_.try_emplace(entry.path, entry.stored);
  }

  std::optional<std::string> get(std::string_view path) const override {
    auto it = index_.find(path);
    if (it == index_.end()) return std::nullopt;
    return brotli_decompress(it->second);
  }

  // Walks the entries span, not the index, so the result keeps table order and includes repeated
  // paths, each with its still-compressed bytes.
  std::vector<std::pair<std::string_view, std::string_view>> iterate() const override {
    std::vector<std::pair<std::string_view, std::string_view>> out;
    out.reserve(table_.entries.size());
    for (const AssetEntry& entry : table_.entries) out.emplace_back(entry.path, entry.stored);
    return out;
  }

  // Only the first page entry with an equal path adds hashes; a path with no entry gets just the
  // common hashes.
  std::vector<CspHash> policy_hashes(std::string_view html_path) const override {
    std::vector<CspHash> out(table_.common_hashes.begin(), table_.common_hashes.end());
    for (const PageCspHashes& page : table_.page_hashes) {
      if (page.path == html_path) {
        out.insert(out.end(), page.hashes.begin(), page.hashes.end());
        break;
      }
    }
    return out;
  }

 private:
  AssetTableDescriptor table_;
  std::unordered_map<std::string_view, std::string_view> index_;
};

}  // namespace

std::optional<std::string> brotli_decompress(std::string_view stored) {
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::string out;
  auto* next_in = reinterpret_cast<const uint8_t*>(stored.data());
  size_t available_in = stored.size();
  char chunk[16384];
  // Each pass offers the same 16384-byte window. For a 40000-byte result the passes yield 16384,
  // 16384 and 7232 bytes.
  for (;;) {
    auto* next_out = reinterpret_cast<uint8_t*>(chunk);
    size_t available_out = sizeof chunk;
    BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // The append comes before the switch so the bytes of the final, successful pass are kept too.
    out.append(chunk, sizeof chunk - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the entry is not what was stored.
        if (available_in != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      // The whole input is offered at once, so a request for more input can only mean the stream
      // was cut short.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

std::unique_ptr<AssetProvider> make_asset_provider(AssetTableDescriptor descriptor) {
  return std::make_unique<EmbeddedAssets>(descriptor);
}

}  // namespace nuvrel
