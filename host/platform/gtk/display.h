// Monitors as the host sees them: physical pixels and scale = effective DPI / 96.
#pragma once

#include <gdk/gdk.h>

#include "host/platform/ports.h"

namespace nuvrel::platform::gtk {

class DisplayImpl final : public Display {
 public:
  explicit DisplayImpl(GdkDisplay* display) : display_(display) {}
  std::vector<Monitor> monitors() override;
  std::optional<Monitor> primary_monitor() override;
  std::optional<Monitor> monitor_from_point(int32_t x, int32_t y) override;
  Result<std::pair<double, double>> cursor_position() override;

  // Index of the primary monitor in monitors().
  std::size_t primary_index();

 private:
  GdkDisplay* display_;
};

// Effective DPI / 96: `Xft.dpi` (96 when unset) times GDK's integer scale.
double scale_factor_of(GdkMonitor* monitor);
Monitor describe(GdkMonitor* monitor);

}  // namespace nuvrel::platform::gtk
