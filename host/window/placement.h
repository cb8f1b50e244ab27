// Where a new window goes and how big its client area is, from its settings
// and the monitors. Pure: the platform layer supplies monitors and frame sizes.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "context/window_config.h"
#include "host/platform/ports.h"

namespace nuvrel::window {

// The settings that decide placement, in logical pixels.
struct PlacementSettings {
  double width = 800;
  double height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<double> x, y;  // used only when both are given
  bool center = false;
  // Absent: no clamp. Present: clamp to the work area less this margin in
  // physical pixels (zero for the plain flag).
  std::optional<platform::PhysicalSize> prevent_overflow;
  bool decorations = true;
};

// The window manager's frame around the client area, in physical pixels as
// measured on the target monitor. `invisible_border` is how far a decorated window may stick out to
// the left of a monitor and still count as on it.
struct FrameMetrics {
  int left = 0;
  int right = 0;
  int top = 0;  // caption and top border
  int bottom = 0;
  int invisible_border = 0;
};

struct Placement {
  platform::PhysicalSize inner;
  // Outer top-left; absent means the system's default position.
  std::optional<platform::PhysicalPosition> position;
  std::size_t monitor = 0;  // index of the monitor the size was computed for
};

// `monitors` in the system's enumeration order; `primary` indexes it. Fails
// only when there is no monitor at all.
Result<Placement> place_window(const PlacementSettings& settings,
                               const std::vector<platform::Monitor>& monitors, std::size_t primary,
                               const FrameMetrics& frame);

PlacementSettings placement_settings(const WindowConfig& config);

// Logical to physical pixels: multiply by the scale factor, round to nearest.
int to_physical(double logical, double scale_factor);

}  // namespace nuvrel::window
