/*
 * Computes a new window's client size in physical pixels and its outer top-left position from
 * logical settings, the monitor list and the frame sizes. place_window first picks a target
 * monitor: the one that holds the requested position at its own scale, else the primary. It then
 * clamps the logical size to its limits and converts it at that monitor's scale, and can shrink it
 * to the work area and centre it. Last, it looks for the first monitor that holds the final
 * position. placement_settings copies a window's config and turns its overflow choice into an
 * optional margin.
 */
#include "host/window/placement.h"

#include <algorithm>
#include <cmath>

namespace nuvrel::window {
namespace {

using platform::Monitor;
using platform::PhysicalPosition;
using platform::PhysicalSize;
using platform::Rect;

// max runs after min, so a low limit above the high one wins: value 500, low 600, high 400 gives
// 400 and then 600.
double clamp_logical(double value, std::optional<double> low, std::optional<double> high) {
  if (high) value = std::min(value, *high);
  if (low) value = std::max(value, *low);
  return value;
}

// Inclusive on every edge; `left_slack` lets a position sit that far left of
// the monitor.
bool holds(const Rect& r, long long x, long long y, long long left_slack = 0) {
  // Edges are inclusive, so two side-by-side monitors both hold their shared edge, and callers
  // take the first in loop order.
  const long long left = r.position.x, top = r.position.y;
  const long long right = left + r.size.width, bottom = top + r.size.height;
  return left - left_slack <= x && x <= right && top <= y && y <= bottom;
}

// llround rounds halves away from zero: 801 logical at scale 1.25 is 1001.25, which gives 1001.
long long physical_ll(double logical, double scale) { return std::llround(logical * scale); }

}  // namespace

PlacementSettings placement_settings(const WindowConfig& c) {
  PlacementSettings s;
  s.width = c.width;
  s.height = c.height;
  s.min_width = c.min_width;
  s.min_height = c.min_height;
  s.max_width = c.max_width;
  s.max_height = c.max_height;
  s.x = c.x;
  s.y = c.y;
  s.center = c.center;
  if (c.prevent_overflow) {
    // A margin keeps its size, true gives a zero margin, and false leaves the field absent, which
    // means no clamp.
    if (const auto* margin = std::get_if<OverflowMargin>(&*c.prevent_overflow)) {
      s.prevent_overflow = platform::PhysicalSize{margin->width, margin->height};
    } else if (std::get<bool>(*c.prevent_overflow)) {
      s.prevent_overflow = platform::PhysicalSize{};
    }
  }
  s.decorations = c.decorations;
  return s;
}

int to_physical(double logical, double scale_factor) {
  // lround returns a long, which is narrowed to int here.
  return static_cast<int>(std::lround(logical * scale_factor));
}

Result<Placement> place_window(const PlacementSettings& s, const std::vector<Monitor>& monitors,
                               std::size_t primary, const FrameMetrics& frame) {
  // This is the only failure; every later step assumes at least one monitor.
  if (monitors.empty()) return fail("no monitor found");
  // An out-of-range primary index falls back to the first monitor.
  if (primary >= monitors.size()) primary = 0;

  Placement out;
  out.monitor = primary;
  const bool has_position = s.x && s.y;
  if (has_position) {
    for (std::size_t i = 0; i < monitors.size(); ++i) {
      const double sf = monitors[i].scale_factor;
      // Each monitor converts the logical position at its own scale; x 1000 is 2000 physical at
      // scale 2 but 1000 at scale 1.
      if (holds(monitors[i].bounds, physical_ll(*s.x, sf), physical_ll(*s.y, sf))) {
        out.monitor = i;
        break;
      }
    }
  }
  const Monitor& target = monitors[out.monitor];
  const double scale = target.scale_factor;

  const double lw = clamp_logical(s.width, s.min_width, s.max_width);
  const double lh = clamp_logical(s.height, s.min_height, s.max_height);
  // max with 0 keeps negative limits from turning into huge sizes when they are cast to unsigned
  // later.
  long long inner_w = std::max(0LL, physical_ll(lw, scale));
  long long inner_h = std::max(0LL, physical_ll(lh, scale));

  std::optional<std::pair<double, double>> logical_position;
  if (s.center || s.prevent_overflow) {
    // Frame sizes count only for decorated windows; undecorated ones place the client area alone.
    const long long caption = s.decorations ? frame.top : 0;
    const long long frame_w = s.decorations ? frame.left + frame.right : 0;
    // An unreadable work area comes through as an empty one.
    const Rect area = target.work_area.size.width && target.work_area.size.height ? target.work_area
                                                                                  : target.bounds;
    if (s.prevent_overflow) {
      // A margin larger than the area makes a limit negative, and the max with 0 below then gives
      // a zero size.
      const long long limit_w = static_cast<long long>(area.size.width) - s.prevent_overflow->width;
      const long long limit_h =
          static_cast<long long>(area.size.height) - s.prevent_overflow->height;
      // Width is cut to exactly limit_w with no frame added, while height counts the caption: area
      // 1040, margin 0, inner 1100, caption 30 gives outer 1130, which is 90 over, so inner
      // becomes 1010.
      if (inner_w > limit_w) inner_w = std::max(0LL, inner_w - (inner_w - limit_w));
      const long long outer_h = inner_h + caption;
      if (outer_h > limit_h) inner_h = std::max(0LL, inner_h - (outer_h - limit_h));
    }
    if (s.center) {
      const long long w = inner_w + frame_w;
      const long long h = inner_h + caption;
      // Truncating division, as the system's own centring does.
      const long long x = (static_cast<long long>(area.size.width) - w) / 2 + area.position.x;
      const long long y = (static_cast<long long>(area.size.height) - h) / 2 + area.position.y;
      // The physical result is turned back into logical pixels at the target scale, so the final
      // loop can convert it again per monitor.
      logical_position = {static_cast<double>(x) / scale, static_cast<double>(y) / scale};
    }
  }
  // Centring overrides an explicit x and y; those are used only when centring set nothing.
  if (!logical_position && has_position) logical_position = {*s.x, *s.y};

  // Both sizes are at least 0 here, so the unsigned cast keeps the value.
  out.inner = PhysicalSize{static_cast<uint32_t>(inner_w), static_cast<uint32_t>(inner_h)};
  if (logical_position) {
    // The first monitor, in enumeration order, that holds the position at its
    // own scale takes the window; on none, the system picks the place.
    for (const Monitor& m : monitors) {
      const long long x = physical_ll(logical_position->first, m.scale_factor);
      const long long y = physical_ll(logical_position->second, m.scale_factor);
      // A decorated window's position may lie up to the invisible border left of a monitor and
      // still land on it.
      const long long slack = s.decorations ? frame.invisible_border : 0;
      if (holds(m.bounds, x, y, slack)) {
        // When no monitor holds the point, position stays absent and the system chooses.
        out.position = PhysicalPosition{static_cast<int32_t>(x), static_cast<int32_t>(y)};
        break;
      }
    }
  }
  return out;
}

}  // namespace nuvrel::window
