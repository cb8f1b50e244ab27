/*
 * Exercises the window and webview command groups against fakes. The fixture wires NativeAccess to
 * an inline main thread, a fake display with two monitors, one window labelled "main" and one
 * calling webview. Each helper call builds a fresh WindowGroup or WebviewGroup over the same
 * NativeAccess and dispatches one command through call_group. State therefore lives only in the
 * fakes, which tests change before calling. Replies are checked by value, by error text, and by
 * how many posts reached the main thread.
 */
#include <gtest/gtest.h>

#include "fake_ports.h"
#include "host/commands/window.h"

namespace nuvrel::host {
namespace {

using namespace nuvrel::testing;

// Height is fixed at 1080 with a 1040 work area, and y is 0. A null name leaves the name unset,
// which later appears as JSON null. monitor("DP-1", 0, 1920, 1.0) covers x from 0 to 1919.
platform::Monitor monitor(const char* name, int32_t x, uint32_t w, double scale) {
  platform::Monitor m;
  if (name) m.name = name;
  m.bounds = {{x, 0}, {w, 1080}};
  m.work_area = {{x, 0}, {w, 1040}};
  m.scale_factor = scale;
  return m;
}

class WindowGroupTest : public ::testing::Test {
 protected:
  // The lambdas capture this, so every call reads the fakes' current state. Only the label "main"
  // resolves to a window. The second monitor is unnamed, starts at x 1920 and has scale 1.5.
  WindowGroupTest() : main_window_("main"), caller_(make_webview("main", "main")) {
    native_.main_thread = &main_thread_;
    native_.display = &display_;
    native_.find_window = [this](std::string_view label) -> platform::Window* {
      return label == "main" ? &main_window_ : nullptr;
    };
    native_.window_labels = [] { return std::vector<std::string>{"main"}; };
    native_.webviews = [this] {
      return std::vector<std::shared_ptr<WebviewContext>>{caller_.context};
    };
    display_.all = {monitor("DP-1", 0, 1920, 1.0), monitor(nullptr, 1920, 2560, 1.5)};
  }

  // An empty body carries no label, and queries still answer from the main window.
  Reply window(std::string_view command, const Json& body = Json::object()) {
    WindowGroup group(native_);
    return call_group(group, command, body, caller_.context);
  }
  Reply webview(std::string_view command, const Json& body = Json::object()) {
    WebviewGroup group(native_);
    return call_group(group, command, body, caller_.context);
  }

  // native_ is declared last, so the fakes it points at are built before it.
  InlineMainThread main_thread_;
  FakeDisplay display_;
  FakeWindow main_window_;
  FakeWebviewHandle caller_;
  NativeAccess native_;
};

// The fixture never sets the title, so "Nuvrel" comes from the fake window itself.
TEST_F(WindowGroupTest, QueriesAnswerFromTheMainThread) {
  main_window_.inner = {1770, 1200};
  main_window_.outer_pos = {-8, 20};
  main_window_.scale = 1.5;
  main_window_.flags = {{"focused", true}, {"visible", true}};
  main_window_.dark = true;
  main_window_.monitor = monitor("DP-1", 0, 1920, 1.0);
  const std::pair<const char*, const char*> cases[] = {
      {"inner_size", R"({"width":1770,"height":1200})"},
      {"outer_position", R"({"x":-8,"y":20})"},
      {"scale_factor", "1.5"},
      {"is_focused", "true"},
      {"is_visible", "true"},
      {"is_maximized", "false"},
      {"is_always_on_top", "false"},
      {"title", R"("Nuvrel")"},
      {"theme", R"("dark")"},
      {"current_monitor",
       R"({"name":"DP-1","size":{"width":1920,"height":1080},"position":{"x":0,"y":0},)"
       R"("workArea":{"position":{"x":0,"y":0},"size":{"width":1920,"height":1040}},"scaleFactor":1.0})"},
      {"primary_monitor",
       R"({"name":"DP-1","size":{"width":1920,"height":1080},"position":{"x":0,"y":0},)"
       R"("workArea":{"position":{"x":0,"y":0},"size":{"width":1920,"height":1040}},"scaleFactor":1.0})"},
      {"get_all_windows", R"(["main"])"},
  };
  for (const auto& [command, expected] : cases) {
    // Posts are counted per command, so each query must hop to the main thread exactly once.
    int posts_before = main_thread_.posts;
    auto r = window(command);
    ASSERT_FALSE(r.is_error()) << command << ": " << r.body();
    EXPECT_EQ(reply_value(r), Json::parse(expected)) << command;
    EXPECT_EQ(main_thread_.posts, posts_before + 1) << command;
  }
}

// An unknown label gives the reply "window not found", and an explicit null label acts like no
// label. A non-string label is an error whose text starts with the given prefix; rfind at position
// 0 is a prefix test.
TEST_F(WindowGroupTest, Addressing) {
  EXPECT_EQ(reply_value(window("inner_size", {{"label", "other"}})), "window not found");
  EXPECT_EQ(reply_value(window("primary_monitor", {{"label", "other"}})), "window not found");
  EXPECT_FALSE(window("inner_size", {{"label", "main"}}).is_error());
  EXPECT_FALSE(window("inner_size", {{"label", nullptr}}).is_error());
  auto bad = window("title", {{"label", 5}});
  ASSERT_TRUE(bad.is_error());
  EXPECT_EQ(
      reply_value(bad).get<std::string>().rfind("invalid args `label` for command `title`: ", 0),
      0u);
}

// The test sends each point as a JSON number and checks the exact integers the display was asked
// for. Coordinates are truncated toward zero and clamped to int32 first. So -0.5 asks for 0 and
// finds DP-1, -1 finds no monitor, and 1e12 asks for INT32_MAX.
TEST_F(WindowGroupTest, MonitorFromPointCutsAndClamps) {
  struct Case {
    Json x, y;
    int32_t ax, ay;
    const char* name;  // nullptr: no monitor; "" : the unnamed one
  };
  const Case cases[] = {
      {100.9, 5.5, 100, 5, "DP-1"}, {1919.99, 0, 1919, 0, "DP-1"},
      {1920, 0, 1920, 0, ""},       {-0.5, 0, 0, 0, "DP-1"},
      {-1, 0, -1, 0, nullptr},      {1e12, -1e12, INT32_MAX, INT32_MIN, nullptr},
  };
  for (const auto& c : cases) {
    display_.asked.clear();
    auto r = window("monitor_from_point", {{"x", c.x}, {"y", c.y}});
    ASSERT_FALSE(r.is_error()) << r.body();
    ASSERT_EQ(display_.asked.size(), 1u);
    EXPECT_EQ(display_.asked[0], std::make_pair(c.ax, c.ay));
    auto v = reply_value(r);
    // There are three outcomes: null for no monitor, a named monitor, or the unnamed second
    // monitor recognised by its 1.5 scale.
    if (!c.name) {
      EXPECT_TRUE(v.is_null());
    } else if (*c.name) {
      EXPECT_EQ(v["name"], c.name);
    } else {
      EXPECT_TRUE(v["name"].is_null());
      EXPECT_EQ(v["scaleFactor"], 1.5);
    }
  }
  // A missing key names that key in the message.
  auto missing = window("monitor_from_point", {{"x", 1}});
  EXPECT_EQ(reply_value(missing),
            "invalid args `y` for command `monitor_from_point`: command monitor_from_point "
            "missing required key y");
  // A numeric string is not coerced and is rejected.
  EXPECT_TRUE(window("monitor_from_point", {{"x", "1"}, {"y", 1}}).is_error());
}

// Conversion truncates toward zero (-0.99 gives 0, -1.5 gives -1) and saturates at the int32
// bounds. NaN gives 0 and the infinities saturate.
TEST(CoordinateTest, Conversions) {
  const std::pair<double, int32_t> cases[] = {{0.0, 0},
                                              {-0.99, 0},
                                              {-1.5, -1},
                                              {2147483647.9, INT32_MAX},
                                              {2147483648.0, INT32_MAX},
                                              {-2147483649.0, INT32_MIN},
                                              {std::nan(""), 0},
                                              {INFINITY, INT32_MAX},
                                              {-INFINITY, INT32_MIN}};
  for (auto [in, out] : cases) EXPECT_EQ(to_coordinate(in), out) << in;
}

// When the window has no monitor or the display has no cursor, the reply is a runtime error text.
// An empty monitor list gives a null primary monitor and an empty array, not an error.
TEST_F(WindowGroupTest, SystemRefusals) {
  main_window_.monitor.reset();
  EXPECT_EQ(reply_value(window("current_monitor")), "runtime error: failed to get monitor");
  EXPECT_EQ(reply_value(window("cursor_position")), "runtime error: failed to get cursor position");
  display_.cursor = std::make_pair(10.5, -3.25);
  EXPECT_EQ(reply_value(window("cursor_position")), (Json{{"x", 10.5}, {"y", -3.25}}));
  display_.all.clear();
  EXPECT_TRUE(reply_value(window("primary_monitor")).is_null());
  EXPECT_EQ(reply_value(window("available_monitors")), Json::array());
}

// Without the resizable flag the toggle returns null and changes nothing. With it, two toggles
// maximize and then restore.
TEST_F(WindowGroupTest, ToggleMaximizeOnlyWhenResizable) {
  EXPECT_TRUE(reply_value(window("internal_toggle_maximize")).is_null());
  EXPECT_FALSE(main_window_.flag("maximized"));
  main_window_.flags["resizable"] = true;
  window("internal_toggle_maximize");
  EXPECT_TRUE(main_window_.flag("maximized"));
  window("internal_toggle_maximize");
  EXPECT_FALSE(main_window_.flag("maximized"));
}

// Commands with no handler answer "<not handled>" without posting to the main thread.
TEST_F(WindowGroupTest, CommandsWithoutHandler) {
  for (auto command : {"activity_name", "scene_identifier", "start_dragging", "set_title"})
    EXPECT_EQ(reply_value(window(command)), "<not handled>") << command;
  EXPECT_EQ(reply_value(webview("internal_toggle_devtools")), "<not handled>");
  EXPECT_EQ(main_thread_.posts, 0);
}

// A webview query without a label addresses the caller, and an unknown label answers "webview not
// found".
TEST_F(WindowGroupTest, Webviews) {
  caller_.view->pos = {0, 0};
  caller_.view->sz = {1180, 800};
  EXPECT_EQ(reply_value(webview("get_all_webviews")),
            Json::parse(R"([{"window_label":"main","label":"main"}])"));
  EXPECT_EQ(reply_value(webview("webview_position")), Json::parse(R"({"x":0,"y":0})"));
  EXPECT_EQ(reply_value(webview("webview_size", {{"label", "main"}})),
            Json::parse(R"({"width":1180,"height":800})"));
  EXPECT_EQ(reply_value(webview("webview_size", {{"label", "x"}})), "webview not found");
}

}  // namespace
}  // namespace nuvrel::host
