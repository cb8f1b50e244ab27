/*
 * Reports monitors in physical pixels by multiplying GDK's logical geometry by each monitor's
 * integer scale, with a fractional scale factor taken from the X resource DPI. The order of
 * monitors() is GDK's own, and primary_index and primary_monitor rely on that same order.
 */
#include "host/platform/gtk/display.h"

#include "host/platform/gtk/x11.h"

namespace nuvrel::platform::gtk {
namespace {

// Example: a 1920x1080 logical rectangle at (1920,0) with scale 2 becomes 3840x2160 at (3840,0).
Rect physical(const GdkRectangle& r, int gdk_scale) {
  return Rect{
      {r.x * gdk_scale, r.y * gdk_scale},
      {static_cast<uint32_t>(r.width * gdk_scale), static_cast<uint32_t>(r.height * gdk_scale)}};
}

// Right and bottom edges are exclusive. Widening to int64_t keeps position plus size from
// overflowing int32_t.
bool contains(const Rect& r, int32_t x, int32_t y) {
  return x >= r.position.x && y >= r.position.y &&
         x < r.position.x + static_cast<int64_t>(r.size.width) &&
         y < r.position.y + static_cast<int64_t>(r.size.height);
}

}  // namespace

double scale_factor_of(GdkMonitor* monitor) {
  // Example: Xft.dpi 144 with GDK scale 1 gives 1.5; with no Xft.dpi and GDK scale 2 it gives 2.0.
  const double dpi = xft_dpi(gdk_monitor_get_display(monitor)).value_or(96.0);
  return dpi / 96.0 * gdk_monitor_get_scale_factor(monitor);
}

Monitor describe(GdkMonitor* monitor) {
  Monitor m;
  if (const char* model = gdk_monitor_get_model(monitor)) m.name = model;
  const int gdk_scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle r;
  gdk_monitor_get_geometry(monitor, &r);
  m.bounds = physical(r, gdk_scale);
  gdk_monitor_get_workarea(monitor, &r);
  m.work_area = physical(r, gdk_scale);
  m.scale_factor = scale_factor_of(monitor);
  return m;
}

std::vector<Monitor> DisplayImpl::monitors() {
  std::vector<Monitor> out;
  const int n = gdk_display_get_n_monitors(display_);
  for (int i = 0; i < n; ++i) out.push_back(describe(gdk_display_get_monitor(display_, i)));
  return out;
}

std::size_t DisplayImpl::primary_index() {
  GdkMonitor* primary = gdk_display_get_primary_monitor(display_);
  const int n = gdk_display_get_n_monitors(display_);
  for (int i = 0; i < n; ++i)
    if (gdk_display_get_monitor(display_, i) == primary) return static_cast<std::size_t>(i);
  return 0;  // no primary set: the first one stands in
}

std::optional<Monitor> DisplayImpl::primary_monitor() {
  auto all = monitors();
  if (all.empty()) return std::nullopt;
  return all[primary_index()];
}

// The point is in physical pixels, like bounds. When bounds overlap, the first monitor in GDK
// order wins.
std::optional<Monitor> DisplayImpl::monitor_from_point(int32_t x, int32_t y) {
  for (auto& m : monitors())
    if (contains(m.bounds, x, y)) return m;
  return std::nullopt;
}

Result<std::pair<double, double>> DisplayImpl::cursor_position() {
  GdkSeat* seat = gdk_display_get_default_seat(display_);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return fail("no pointer device");
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display_, x, y);
  // GDK reports the pointer in logical units. The scale of the monitor under it converts them to
  // physical pixels, with 1 when no monitor is found there.
  const int gdk_scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return std::pair<double, double>{double(x) * gdk_scale, double(y) * gdk_scale};
}

}  // namespace nuvrel::platform::gtk
