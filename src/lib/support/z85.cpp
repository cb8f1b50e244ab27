/*
 * Maps each group of four input bytes to five characters of an 85-symbol alphabet, so the output
 * is five quarters of the input length.
 */
#include "support/z85.h"

#include <cstdint>

namespace nuvrel {

std::optional<std::string> z85_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  if (bytes.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    uint32_t value = 0;
    // Bytes are read big-endian; the uint8_t cast stops sign extension.
    for (std::size_t j = 0; j < 4; ++j) value = (value << 8) | static_cast<uint8_t>(bytes[i + j]);
    char chunk[5];
    // Most significant digit first.
    for (int k = 4; k >= 0; --k) {
      chunk[k] = kAlphabet[value % 85];
      value /= 85;
    }
    out.append(chunk, 5);
  }
  return out;
}

}  // namespace nuvrel
