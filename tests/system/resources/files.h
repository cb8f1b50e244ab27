// Reading files and decoding PNG images for the resource tests.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace nuvrel::testing {

// A path that cannot be opened gives an empty string, not an error, so callers notice it through
// an empty result or a failed decode.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Each byte goes through uint8_t so a negative char does not sign-extend, and at() throws on a
// short buffer; bytes 34 12 give 0x1234.
inline uint32_t le16(const std::string& b, std::size_t at) {
  return static_cast<uint8_t>(b.at(at)) | static_cast<uint8_t>(b.at(at + 1)) << 8;
}
inline uint32_t le32(const std::string& b, std::size_t at) {
  return le16(b, at) | le16(b, at + 2) << 16;
}
inline uint32_t be32(const std::string& b, std::size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b.at(at))) << 24 |
         static_cast<uint8_t>(b.at(at + 1)) << 16 | static_cast<uint8_t>(b.at(at + 2)) << 8 |
         static_cast<uint8_t>(b.at(at + 3));
}

struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;  // straight, rows top to bottom

  // Unchecked: pixel (1, 2) of a 32-wide picture starts at byte (2 * 32 + 1) * 4 = 260.
  const uint8_t* at(uint32_t x, uint32_t y) const { return &rgba[(y * width + x) * 4]; }
};

// Decodes a PNG held in memory to 8-bit RGBA with libpng.
inline std::optional<Picture> decode_png(const std::string& bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  // Set after the header is read so libpng converts any input to four bytes per pixel, which
  // PNG_IMAGE_SIZE then sizes for; a row stride of 0 means packed rows.
  image.format = PNG_FORMAT_RGBA;
  Picture picture{image.width, image.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return picture;
}

}  // namespace nuvrel::testing
