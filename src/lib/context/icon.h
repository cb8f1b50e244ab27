// The default window icon: constant straight RGBA pixels, rows top to
// bottom, referred to without copying.
#pragma once

#include <cstdint>
#include <span>

namespace nuvrel {

struct Icon {
  std::span<const uint8_t> rgba;  // width * height * 4 bytes
  uint32_t width = 0;
  uint32_t height = 0;
};

// The 32 x 32 picture, the same pixels as the first image of icons/icon.ico.
Icon default_window_icon();

}  // namespace nuvrel
