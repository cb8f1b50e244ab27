/*
 * Checks `place_window`, which turns placement settings, a monitor list, the primary monitor's
 * index and frame metrics into a physical inner size and an optional position, where nullopt
 * leaves the position to the system. Each case fixes all four inputs and expects both outputs. The
 * last test builds its settings from the program's main window config rather than from the copy
 * below.
 */
#include "host/window/placement.h"

#include <gtest/gtest.h>

#include "context/config.h"

namespace nuvrel::window {
namespace {

using platform::Monitor;
using platform::PhysicalPosition;
using platform::PhysicalSize;
using platform::Rect;

// The work area shares the monitor's origin and loses `taskbar` pixels from its height, so the
// taskbar sits at the bottom.
Monitor monitor(int x, int y, unsigned w, unsigned h, double scale, unsigned taskbar = 0) {
  Monitor m;
  m.bounds = Rect{{x, y}, {w, h}};
  m.work_area = Rect{{x, y}, {w, h - taskbar}};
  m.scale_factor = scale;
  return m;
}

// The main window's own settings.
PlacementSettings main_window() {
  PlacementSettings s;
  s.width = 1180;
  s.height = 800;
  s.min_width = 380;
  s.min_height = 560;
  s.center = true;
  return s;
}

struct Case {
  const char* name;
  PlacementSettings settings;
  std::vector<Monitor> monitors;
  std::size_t primary;
  FrameMetrics frame;
  PhysicalSize inner;
  std::optional<PhysicalPosition> position;
};

// Takes the settings by value, so the lambda edits a copy and the base settings are left alone.
PlacementSettings with(PlacementSettings s, auto change) {
  change(s);
  return s;
}

const FrameMetrics kNoFrame{};
// In the centring cases below, only the two 1s and the 22 take part: x = (1920 − 1180 − 1 − 1) / 2
// = 369 and y = (1080 − 800 − 22) / 2 = 129.
const FrameMetrics kOpenbox{1, 1, 22, 5, 0};

std::vector<Case> cases() {
  const auto m96 = monitor(0, 0, 1920, 1080, 1.0);
  // At 1.25 the window is 1475 x 1000 and centring gives x = (1920 − 1475) / 2 = 222.5, which is
  // expected as 222.
  const auto m120 = monitor(0, 0, 1920, 1080, 1.25);
  // At 1.5 the window is 1770 x 1200, centred at ((2880 − 1770) / 2, (1620 − 1200) / 2) = (555,
  // 210).
  const auto m144 = monitor(0, 0, 2880, 1620, 1.5);
  // Its work area is 1366 x 728, lower than 800 inner pixels plus the 22-pixel caption, which is
  // why centring there falls back to the system.
  const auto small = monitor(0, 0, 1366, 768, 1.0, 40);
  const auto right = monitor(1920, 0, 1280, 1024, 1.0);
  return {
      {"96 dpi, no frame",
       main_window(),
       {m96},
       0,
       kNoFrame,
       {1180, 800},
       PhysicalPosition{370, 140}},
      {"120 dpi", main_window(), {m120}, 0, kNoFrame, {1475, 1000}, PhysicalPosition{222, 40}},
      {"144 dpi", main_window(), {m144}, 0, kNoFrame, {1770, 1200}, PhysicalPosition{555, 210}},
      // Frame width counts horizontally, only the caption vertically.
      {"centred with frame",
       main_window(),
       {m96},
       0,
       kOpenbox,
       {1180, 800},
       PhysicalPosition{369, 129}},
      {"centred in the work area above a taskbar",
       main_window(),
       {monitor(0, 0, 1920, 1080, 1.0, 40)},
       0,
       kNoFrame,
       {1180, 800},
       PhysicalPosition{370, 120}},
      {"work area lower than the window: system default",
       main_window(),
       {small},
       0,
       kOpenbox,
       {1180, 800},
       std::nullopt},
      {"centred on the primary monitor, not the first",
       main_window(),
       {right, m96},
       1,
       kNoFrame,
       {1180, 800},
       PhysicalPosition{370, 140}},
      {"no centre, no position: system default",
       with(main_window(), [](auto& s) { s.center = false; }),
       {m96},
       0,
       kOpenbox,
       {1180, 800},
       std::nullopt},
      {"defaults when nothing is given",
       PlacementSettings{},
       {m96},
       0,
       kNoFrame,
       {800, 600},
       std::nullopt},
      {"clamped up to the minimum",
       with(main_window(),
            [](auto& s) {
              // 100 at scale 1.5 is below the minimums, so the size is clamped up to 380 × 1.5 =
              // 570 by 560 × 1.5 = 840.
              s.width = 100;
              s.height = 100;
              s.center = false;
            }),
       {m144},
       0,
       kNoFrame,
       {570, 840},
       std::nullopt},
      {"clamped down to the maximum",
       with(PlacementSettings{},
            [](auto& s) {
              // With no other settings, the default 800 x 600 is clamped down to these maximums.
              s.max_width = 500;
              s.max_height = 400;
            }),
       {m96},
       0,
       kNoFrame,
       {500, 400},
       std::nullopt},
      {"prevent overflow shrinks width and outer height",
       with(main_window(),
            [](auto& s) {
              s.center = false;
              // A zero margin limits the outer height to the 728-pixel work area, so inner = 728 −
              // 22 = 706, while the width of 1180 already fits. With centring left on, the same
              // size centres at x = (1366 − 1180 − 2) / 2 = 92, y = (728 − 706 − 22) / 2 = 0.
              s.prevent_overflow = platform::PhysicalSize{};
            }),
       {small},
       0,
       kOpenbox,
       {1180, 706},
       std::nullopt},
      {"prevent overflow with a margin",
       with(main_window(),
            [](auto& s) {
              s.width = 2000;
              s.center = false;
              // The margin comes off the monitor size: 1920 − 100 = 1820 wide, while 800 fits in
              // 1080 − 50 tall.
              s.prevent_overflow = platform::PhysicalSize{100, 50};
            }),
       {m96},
       0,
       kNoFrame,
       {1820, 800},
       std::nullopt},
      {"prevent overflow then centre",
       with(main_window(), [](auto& s) { s.prevent_overflow = platform::PhysicalSize{}; }),
       {small},
       0,
       kOpenbox,
       {1180, 706},
       PhysicalPosition{92, 0}},
      {"no decorations: no frame in centring",
       with(main_window(), [](auto& s) { s.decorations = false; }),
       {m96},
       0,
       kOpenbox,
       {1180, 800},
       PhysicalPosition{370, 140}},
      {"explicit position: first monitor holding it at its own scale",
       with(PlacementSettings{},
            [](auto& s) {
              // Scaled by monitor 0's factor, (1000, 100) lands at (2000, 200), inside that
              // monitor. It is chosen because it comes first, though m96 would also hold the point
              // at scale 1, and the primary index plays no part. The size scales by 2.0 as well,
              // to 1600 x 1200.
              s.x = 1000;
              s.y = 100;
            }),
       {monitor(1920, 0, 1920, 1080, 2.0), m96},
       1,
       kNoFrame,
       {1600, 1200},
       PhysicalPosition{2000, 200}},
      {"explicit position on a scaled second monitor",
       with(PlacementSettings{},
            [](auto& s) {
              // At scale 1, x = 2100 lies beyond m96, while 2100 × 1.5 = 3150 lies within the
              // second monitor, which starts at 2000. The size becomes 1200 x 900.
              s.x = 2100;
              s.y = 100;
            }),
       {m96, monitor(2000, 0, 1920, 1080, 1.5)},
       0,
       kNoFrame,
       {1200, 900},
       PhysicalPosition{3150, 150}},
      {"explicit position on no monitor: system default",
       with(PlacementSettings{},
            [](auto& s) {
              // No monitor holds the point, so the position is left to the system and the size
              // keeps scale 1.
              s.x = -500;
              s.y = 100;
            }),
       {m96},
       0,
       kNoFrame,
       {800, 600},
       std::nullopt},
      {"only x given: ignored",
       with(PlacementSettings{}, [](auto& s) { s.x = 100; }),
       {m96},
       0,
       kNoFrame,
       {800, 600},
       std::nullopt},
      {"invisible border lets a decorated window start left of the monitor",
       with(PlacementSettings{},
            [](auto& s) {
              // An invisible border of 7 lets x reach −7 for a decorated window, but −8 is
              // rejected, and so is any negative x without decorations.
              s.x = -7;
              s.y = 10;
            }),
       {m96},
       0,
       FrameMetrics{0, 0, 0, 0, 7},
       {800, 600},
       PhysicalPosition{-7, 10}},
      {"but not by more than the border",
       with(PlacementSettings{},
            [](auto& s) {
              s.x = -8;
              s.y = 10;
            }),
       {m96},
       0,
       FrameMetrics{0, 0, 0, 0, 7},
       {800, 600},
       std::nullopt},
      {"and not without decorations",
       with(PlacementSettings{},
            [](auto& s) {
              s.x = -7;
              s.y = 10;
              s.decorations = false;
            }),
       {m96},
       0,
       FrameMetrics{0, 0, 0, 0, 7},
       {800, 600},
       std::nullopt},
      {"the bottom-right corner still counts",
       with(PlacementSettings{},
            [](auto& s) {
              // The right and bottom edges count as inside, so (1920, 1080) is still on a 1920 x
              // 1080 monitor.
              s.x = 1920;
              s.y = 1080;
            }),
       {m96},
       0,
       kNoFrame,
       {800, 600},
       PhysicalPosition{1920, 1080}},
      {"an empty work area falls back to the monitor",
       main_window(),
       {[] {
         auto m = monitor(0, 0, 1920, 1080, 1.0);
         // With the work area cleared, centring uses the full bounds and gives the same (370, 140)
         // as plain m96.
         m.work_area = {};
         return m;
       }()},
       0,
       kNoFrame,
       {1180, 800},
       PhysicalPosition{370, 140}},
  };
}

TEST(Placement, Cases) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    auto placed = place_window(c.settings, c.monitors, c.primary, c.frame);
    ASSERT_TRUE(placed.ok()) << placed.error();
    EXPECT_EQ(placed->inner, c.inner);
    EXPECT_EQ(placed->position, c.position);
  }
}

// An empty monitor list has no primary to fall back on, so placement must fail rather than guess.
TEST(Placement, NoMonitorIsAnError) { EXPECT_FALSE(place_window(main_window(), {}, 0, {}).ok()); }

TEST(Placement, RoundsToNearest) {
  const std::vector<std::tuple<double, double, int>> table = {{380, 1.25, 475},   {560, 1.25, 700},
                                                              {1181, 1.25, 1476}, {1, 1.5, 2},
                                                              {3, 1.5, 5},        {7, 1.0, 7}};
  // Rounds halves up, unlike the centring above: 3 × 1.5 = 4.5 gives 5 and 1181 × 1.25 = 1476.25
  // gives 1476.
  for (auto [logical, scale, physical] : table) EXPECT_EQ(to_physical(logical, scale), physical);
}

}  // namespace
}  // namespace nuvrel::window

namespace nuvrel::window {
namespace {

// The program's own record, not a hand-made copy of it.
TEST(Placement, MainWindowRecord) {
  // Expects the same results as main_window() at scales 1.0 and 1.25.
  const auto settings = placement_settings(make_main_window_config());
  const std::vector<std::tuple<double, platform::PhysicalSize, platform::PhysicalPosition>> table =
      {{1.0, {1180, 800}, {370, 140}}, {1.25, {1475, 1000}, {222, 40}}};
  for (auto [scale, inner, position] : table) {
    auto placed = place_window(settings, {monitor(0, 0, 1920, 1080, scale)}, 0, kNoFrame);
    ASSERT_TRUE(placed.ok());
    EXPECT_EQ(placed->inner, inner) << scale;
    EXPECT_EQ(placed->position, position) << scale;
  }
  // Never below 380 x 560, never above what was asked when nothing limits it.
  auto tiny = settings;
  // Asking for 1 x 1 is clamped up to the record's minimums.
  tiny.width = tiny.height = 1;
  EXPECT_EQ(place_window(tiny, {monitor(0, 0, 1920, 1080, 1.0)}, 0, kNoFrame)->inner,
            (platform::PhysicalSize{380, 560}));
}

}  // namespace
}  // namespace nuvrel::window
