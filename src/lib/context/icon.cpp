#include "context/icon.h"

namespace nuvrel {
namespace {

// Written by tools/draw_icons.cpp together with the icon files.
constexpr uint8_t kWindowIcon[] = {
#include "../../../icons/window_icon.inc"
};
static_assert(sizeof kWindowIcon == 32 * 32 * 4);

}  // namespace

Icon default_window_icon() { return {kWindowIcon, 32, 32}; }

}  // namespace nuvrel
