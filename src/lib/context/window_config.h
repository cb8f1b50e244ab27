// The window settings record: 61 fields in declared order, the
// shell's defaults as member initialisers, and its JSON reader.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/result.h"

namespace nuvrel {

// Where a window's page comes from. Kept as text (a URL parser is not needed
// to build this program's record); the kind says how the text is read.
struct WindowUrl {
  enum class Kind {
    External,        // a URL whose scheme is http or https
    CustomProtocol,  // a URL of any other scheme
    App,             // a path inside the application (text that is no URL)
  };

  Kind kind = Kind::App;
  std::string value = "index.html";

  static WindowUrl external(std::string url) { return {Kind::External, std::move(url)}; }
  static WindowUrl app(std::string path) { return {Kind::App, std::move(path)}; }
  // Sorts a text into one of the three kinds: an absolute URL with the
  // scheme http or https is external, one with another scheme is a custom
  // protocol, anything else is a path. See classify() in the .cpp for how
  // "absolute URL" is decided.
  static WindowUrl from_text(std::string text);

  // String-like access, for readers that only need the text.
  const std::string& str() const { return value; }
  const char* c_str() const { return value.c_str(); }
  bool empty() const { return value.empty(); }
  operator const std::string&() const { return value; }
  operator std::string_view() const { return value; }

  bool operator==(const WindowUrl&) const = default;
  bool operator==(std::string_view text) const { return value == text; }
};

// 8-bit RGBA.
struct Color {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 255;
  bool operator==(const Color&) const = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

// Margin kept free around a window that must not overflow its monitor
// (physical pixels).
struct OverflowMargin {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const OverflowMargin&) const = default;
};
// `preventOverflow`: on/off, or on with a margin.
using PreventOverflow = std::variant<bool, OverflowMargin>;

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

// Platform window effects (names as in the JSON form, camel case).
enum class WindowEffect {
  AppearanceBased,
  Light,
  Dark,
  MediumLight,
  UltraDark,
  Titlebar,
  Selection,
  Menu,
  Popover,
  Sidebar,
  HeaderView,
  Sheet,
  WindowBackground,
  HudWindow,
  FullScreenUI,
  Tooltip,
  ContentBackground,
  UnderWindowBackground,
  UnderPageBackground,
  Mica,
  MicaDark,
  MicaLight,
  Tabbed,
  TabbedDark,
  TabbedLight,
  Blur,
  Acrylic,
};
enum class WindowEffectState { FollowsWindowActiveState, Active, Inactive };

struct WindowEffects {
  std::vector<WindowEffect> effects;
  std::optional<WindowEffectState> state;
  std::optional<double> radius;
  std::optional<Color> color;
  bool operator==(const WindowEffects&) const = default;
};

using DataStoreIdentifier = std::array<uint8_t, 16>;

// Defaults are the shell's, used for every key the JSON form leaves out.
struct WindowConfig {
  std::string label = "main";                                 // 1
  bool create = true;                                         // 2
  WindowUrl url;                                              // 3  (app path "index.html")
  std::optional<std::string> user_agent;                      // 4
  bool drag_drop_enabled = true;                              // 5
  bool center = false;                                        // 6
  std::optional<double> x;                                    // 7
  std::optional<double> y;                                    // 8
  double width = 800;                                         // 9
  double height = 600;                                        // 10
  std::optional<double> min_width;                            // 11
  std::optional<double> min_height;                           // 12
  std::optional<double> max_width;                            // 13
  std::optional<double> max_height;                           // 14
  std::optional<PreventOverflow> prevent_overflow;            // 15
  bool resizable = true;                                      // 16
  bool maximizable = true;                                    // 17
  bool minimizable = true;                                    // 18
  bool closable = true;                                       // 19
  std::string title = "Tolvane App";                          // 20
  bool fullscreen = false;                                    // 21
  bool focus = true;                                          // 22
  bool focusable = true;                                      // 23
  bool transparent = false;                                   // 24
  bool maximized = false;                                     // 25
  bool visible = true;                                        // 26
  bool decorations = true;                                    // 27
  bool always_on_bottom = false;                              // 28
  bool always_on_top = false;                                 // 29
  bool visible_on_all_workspaces = false;                     // 30
  bool content_protected = false;                             // 31
  bool skip_taskbar = false;                                  // 32
  std::optional<std::string> window_classname;                // 33
  std::optional<Theme> theme;                                 // 34
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;     // 35
  std::optional<LogicalPosition> traffic_light_position;      // 36
  bool hidden_title = false;                                  // 37
  bool accept_first_mouse = false;                            // 38
  std::optional<std::string> tabbing_identifier;              // 39
  std::optional<std::string> additional_browser_args;         // 40
  bool shadow = true;                                         // 41
  std::optional<WindowEffects> window_effects;                // 42
  bool incognito = false;                                     // 43
  std::optional<std::string> parent;                          // 44 (a window label)
  std::optional<std::string> proxy_url;                       // 45 (URL text, not parsed here)
  bool zoom_hotkeys_enabled = false;                          // 46
  bool browser_extensions_enabled = false;                    // 47
  bool use_https_scheme = false;                              // 48
  std::optional<bool> devtools;                               // 49
  std::optional<Color> background_color;                      // 50
  std::optional<BackgroundThrottling> background_throttling;  // 51
  bool javascript_disabled = false;                           // 52
  bool allow_link_preview = true;                             // 53
  bool disable_input_accessory_view = false;                  // 54
  std::optional<std::filesystem::path> data_directory;        // 55
  std::optional<DataStoreIdentifier> data_store_identifier;   // 56
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;  // 57
  std::optional<std::string> activity_name;                   // 58
  std::optional<std::string> created_by_activity_name;        // 59
  std::optional<std::string> requested_by_scene_identifier;   // 60
  bool general_autofill_enabled = true;                       // 61

  bool operator==(const WindowConfig&) const = default;
};

inline constexpr size_t kWindowConfigFieldCount = 61;
// Array form: positions 0..49 must be present (14 of them have no default),
// the last eleven may be left out.
inline constexpr size_t kWindowConfigMinArrayLength = 50;

// The camel-case key of each field, in declared order.
const std::array<std::string_view, kWindowConfigFieldCount>& window_config_keys();
// Every accepted name (97): each camel-case key followed by its other forms.
const std::vector<std::string_view>& window_config_accepted_names();

// Reads the JSON form: an object with any of the 97 names, or an array of
// 50 to 61 values in declared order. Refuses unknown and duplicate fields,
// wrong types, malformed JSON; never throws.
//
// Value forms beyond plain numbers, flags and texts:
//   colour          "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" (the "#" may be left
//                   out, hex digits in either case), [r, g, b], [r, g, b, a],
//                   or {"red", "green", "blue", "alpha"} with alpha optional;
//                   components are integers 0..255, alpha defaults to 255
//   preventOverflow true/false, or {"width", "height"} (unsigned integers)
//   trafficLightPosition  {"x", "y"} or [x, y] (numbers)
//   windowEffects   {"effects": [names], "state", "radius", "color"}, every
//                   member optional; effect and state names in camel case
//                   ("mica", "hudWindow", "followsWindowActiveState", ...)
//   dataStoreIdentifier   an array of 16 integers 0..255
//   theme           any text: "dark" (any case) is dark, everything else light
//   titleBarStyle   any text: "overlay"/"transparent" (any case), else visible
//   backgroundThrottling  "disabled", "suspend" or "throttle"
//   scrollBarStyle  "default" or "fluentOverlay"
//   url             a text, sorted by WindowUrl::from_text
// null stands for absent in every optional field and is refused elsewhere.
// Nested records refuse members they do not know.
Result<WindowConfig> parse_window_config(std::string_view json_text);
// The same from a value already parsed (duplicate keys are gone by then).
Result<WindowConfig> parse_window_config(const nlohmann::json& value);
// A std::string or a literal converts to both of the above; these pick the
// text reader.
inline Result<WindowConfig> parse_window_config(const std::string& json_text) {
  return parse_window_config(std::string_view(json_text));
}
inline Result<WindowConfig> parse_window_config(const char* json_text) {
  return parse_window_config(std::string_view(json_text));
}

}  // namespace nuvrel
