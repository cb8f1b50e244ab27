/*
 * Reads a WindowConfig from JSON text or from an already parsed nlohmann value, in either object
 * form or positional array form. One field table drives both forms. Each row holds the camel-case
 * key, any alternate spellings, whether the array form may omit it, and a reader built from the
 * set or set_optional template over a member pointer and a value reader. For text input, parsing
 * uses a callback that caps nesting, collects the top-level members in document order with
 * duplicates kept, and notes repeated keys further down. read_members or read_array then fill a
 * default WindowConfig. Every error is prefixed with its field and passed through valid_utf8.
 * WindowUrl::from_text decides whether a URL text is an app path, an external address or a custom
 * scheme.
 */
#include "context/window_config.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

namespace nuvrel {
namespace {

using json = nlohmann::json;

// ---------------------------------------------------------------------------
// Small helpers

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares ASCII only; the size check comes first because std::equal with three iterators would
// read past the end of a shorter b.
bool equals_ignore_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

// {"a", "b"} gives "`a`, `b`"; an empty list gives an empty string.
std::string backquoted_list(const std::vector<std::string_view>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += "`";
    out += names[i];
    out += "`";
  }
  return out;
}

// What a JSON value is, for error texts ("string \"abc\"", "integer 5").
std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::string: {
      std::string text = value.get_ref<const std::string&>();
      // A cut at 64 bytes can split a multi-byte character, so the dump uses the replace handler
      // and does not throw on the resulting invalid UTF-8.
      if (text.size() > 64) text = text.substr(0, 64) + "...";
      // Dumping the string as JSON adds the quotes and escapes, so "ab" becomes string "ab"
      // including its quote marks.
      return "string " + json(text).dump(-1, ' ', false, json::error_handler_t::replace);
    }
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "an object";
    case json::value_t::binary:
      return "binary data";
    case json::value_t::discarded:
      break;
  }
  // Reached only from the discarded case, which breaks out of the switch.
  return "a discarded value";
}

// Gives texts such as "invalid type: integer `5`, expected a boolean".
Failure<std::string> invalid_type(const json& value, std::string_view expected) {
  return fail("invalid type: " + describe(value) + ", expected " + std::string(expected));
}

// ---------------------------------------------------------------------------
// Value readers: each reads one JSON value into one C++ value.

Result<bool> read_bool(const json& v) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  return v.get<bool>();
}

// Integers are accepted as well and converted to double.
Result<double> read_number(const json& v) {
  if (!v.is_number()) return invalid_type(v, "a number");
  return v.get<double>();
}

Result<std::string> read_string(const json& v) {
  if (!v.is_string()) return invalid_type(v, "a string");
  return v.get<std::string>();
}

template <class T>
Result<T> read_unsigned(const json& v, const char* expected) {
  // The limit is widened to uint64_t so that one comparison serves every T. nlohmann stores parsed
  // non-negative integers as unsigned and negative ones as signed, so for uint8_t, 300 fails the
  // first test, and both 300 and -1 end with "invalid value". A float such as 1.0 ends with
  // "invalid type".
  const uint64_t max = std::numeric_limits<T>::max();
  if (v.is_number_unsigned() && v.get<uint64_t>() <= max) return static_cast<T>(v.get<uint64_t>());
  // This branch covers non-negative values held as signed, for example a json built from an int in
  // code.
  if (v.is_number_integer() && v.get<int64_t>() >= 0 &&
      static_cast<uint64_t>(v.get<int64_t>()) <= max) {
    return static_cast<T>(v.get<int64_t>());
  }
  if (v.is_number_integer() || v.is_number_unsigned()) {
    return fail("invalid value: " + describe(v) + ", expected " + expected);
  }
  return invalid_type(v, expected);
}

// Nested records refuse members they do not know.
Result<void> check_members(const json& object, const std::vector<std::string_view>& names) {
  // Stops at the first unknown key and lists every expected name in the error.
  for (const auto& item : object.items()) {
    if (std::find(names.begin(), names.end(), item.key()) == names.end()) {
      return fail("unknown field `" + item.key() + "`, expected one of " + backquoted_list(names));
    }
  }
  return {};
}

Result<Color> read_color(const json& v) {
  constexpr const char* kExpected =
      "a colour: \"#rrggbb\"-style hex text, [r, g, b(, a)] or {red, green, blue(, alpha)}";
  Color color;
  if (v.is_string()) {
    std::string_view text = v.get_ref<const std::string&>();
    // The "#" is optional, so "abc" and "#abc" read the same. A lone "#" leaves zero digits,
    // passes all_of vacuously and then fails the length check.
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      c = ascii_lower(c);
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    if (!std::all_of(text.begin(), text.end(), [&](char c) { return hex(c) >= 0; })) {
      return fail("invalid colour " + describe(v) + ": expected hexadecimal digits");
    }
    uint8_t parts[4] = {0, 0, 0, 255};
    if (text.size() == 3 || text.size() == 4) {
      // Each digit times 17 doubles it: "f80" gives 255, 136, 0, with alpha 255 unless a fourth
      // digit is given.
      for (size_t i = 0; i < text.size(); ++i) parts[i] = static_cast<uint8_t>(hex(text[i]) * 17);
    } else if (text.size() == 6 || text.size() == 8) {
      // Digits are read in pairs: "11141D" gives 0x11, 0x14, 0x1D and alpha 255.
      for (size_t i = 0; i < text.size() / 2; ++i) {
        parts[i] = static_cast<uint8_t>(hex(text[2 * i]) * 16 + hex(text[2 * i + 1]));
      }
    } else {
      return fail("invalid colour " + describe(v) + ": expected 3, 4, 6 or 8 hexadecimal digits");
    }
    return Color{parts[0], parts[1], parts[2], parts[3]};
  }
  if (v.is_array()) {
    // Three components leave alpha at 255; a fourth sets it.
    if (v.size() != 3 && v.size() != 4) {
      return fail("invalid length " + std::to_string(v.size()) +
                  ", expected a colour array of 3 or 4 components");
    }
    uint8_t parts[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < v.size(); ++i) {
      auto part = read_unsigned<uint8_t>(v[i], "an integer from 0 to 255");
      if (!part) return fail("colour component " + std::to_string(i) + ": " + part.error());
      parts[i] = *part;
    }
    return Color{parts[0], parts[1], parts[2], parts[3]};
  }
  if (v.is_object()) {
    // The order of these names is the order of parts, so index 3 must stay alpha.
    static const std::vector<std::string_view> kNames = {"red", "green", "blue", "alpha"};
    if (auto ok = check_members(v, kNames); !ok) return fail(ok.error());
    uint8_t parts[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < 4; ++i) {
      const std::string name(kNames[i]);
      if (!v.contains(name)) {
        // Only alpha may be missing; a missing red, green or blue fails.
        if (i == 3) continue;
        return fail("missing field `" + name + "`");
      }
      auto part = read_unsigned<uint8_t>(v.at(name), "an integer from 0 to 255");
      if (!part) return fail("field `" + name + "`: " + part.error());
      parts[i] = *part;
    }
    return Color{parts[0], parts[1], parts[2], parts[3]};
  }
  return invalid_type(v, kExpected);
}

Result<PreventOverflow> read_prevent_overflow(const json& v) {
  // A boolean switches the feature; an object gives a margin, and both width and height are then
  // required.
  if (v.is_boolean()) return PreventOverflow{v.get<bool>()};
  if (!v.is_object()) return invalid_type(v, "a boolean or a margin {width, height}");
  if (auto ok = check_members(v, {"width", "height"}); !ok) return fail(ok.error());
  OverflowMargin margin;
  for (const char* name : {"width", "height"}) {
    if (!v.contains(name)) return fail(std::string("missing field `") + name + "`");
    auto value = read_unsigned<uint32_t>(v.at(name), "an unsigned 32-bit integer");
    if (!value) return fail(std::string("field `") + name + "`: " + value.error());
    (std::string_view(name) == "width" ? margin.width : margin.height) = *value;
  }
  return PreventOverflow{margin};
}

Result<LogicalPosition> read_position(const json& v) {
  // Pointers, not copies: copying a JSON value recurses over its depth.
  const json* x = nullptr;
  const json* y = nullptr;
  if (v.is_array()) {
    if (v.size() != 2) {
      return fail("invalid length " + std::to_string(v.size()) + ", expected a position [x, y]");
    }
    x = &v[0];
    y = &v[1];
  } else if (v.is_object()) {
    if (auto ok = check_members(v, {"x", "y"}); !ok) return fail(ok.error());
    if (!v.contains("x")) return fail("missing field `x`");
    if (!v.contains("y")) return fail("missing field `y`");
    x = &v.at("x");
    y = &v.at("y");
  } else {
    return invalid_type(v, "a position {x, y}");
  }
  // Either coordinate may be an integer or a float; both are read as double.
  auto px = read_number(*x);
  if (!px) return fail("field `x`: " + px.error());
  auto py = read_number(*y);
  if (!py) return fail("field `y`: " + py.error());
  return LogicalPosition{*px, *py};
}

// Unit-like enum texts, compared exactly.
template <class E, size_t N>
Result<E> read_variant(const json& v, const std::array<std::pair<std::string_view, E>, N>& names) {
  // The accepted texts are gathered before the type check so that both errors can list them.
  // Matching is exact and case-sensitive, unlike read_theme and read_title_bar_style.
  std::vector<std::string_view> list;
  for (const auto& [name, value] : names) list.push_back(name);
  if (!v.is_string()) return invalid_type(v, "one of " + backquoted_list(list));
  const std::string& text = v.get_ref<const std::string&>();
  for (const auto& [name, value] : names) {
    if (text == name) return value;
  }
  return fail("unknown variant `" + text + "`, expected one of " + backquoted_list(list));
}

// Table order is the order in which error texts list the accepted names.
constexpr std::array<std::pair<std::string_view, WindowEffect>, 27> kEffectNames = {{
    {"appearanceBased", WindowEffect::AppearanceBased},
    {"light", WindowEffect::Light},
    {"dark", WindowEffect::Dark},
    {"mediumLight", WindowEffect::MediumLight},
    {"ultraDark", WindowEffect::UltraDark},
    {"titlebar", WindowEffect::Titlebar},
    {"selection", WindowEffect::Selection},
    {"menu", WindowEffect::Menu},
    {"popover", WindowEffect::Popover},
    {"sidebar", WindowEffect::Sidebar},
    {"headerView", WindowEffect::HeaderView},
    {"sheet", WindowEffect::Sheet},
    {"windowBackground", WindowEffect::WindowBackground},
    {"hudWindow", WindowEffect::HudWindow},
    {"fullScreenUI", WindowEffect::FullScreenUI},
    {"tooltip", WindowEffect::Tooltip},
    {"contentBackground", WindowEffect::ContentBackground},
    {"underWindowBackground", WindowEffect::UnderWindowBackground},
    {"underPageBackground", WindowEffect::UnderPageBackground},
    {"mica", WindowEffect::Mica},
    {"micaDark", WindowEffect::MicaDark},
    {"micaLight", WindowEffect::MicaLight},
    {"tabbed", WindowEffect::Tabbed},
    {"tabbedDark", WindowEffect::TabbedDark},
    {"tabbedLight", WindowEffect::TabbedLight},
    {"blur", WindowEffect::Blur},
    {"acrylic", WindowEffect::Acrylic},
}};

constexpr std::array<std::pair<std::string_view, WindowEffectState>, 3> kEffectStateNames = {{
    {"followsWindowActiveState", WindowEffectState::FollowsWindowActiveState},
    {"active", WindowEffectState::Active},
    {"inactive", WindowEffectState::Inactive},
}};

constexpr std::array<std::pair<std::string_view, BackgroundThrottling>, 3> kThrottlingNames = {{
    {"disabled", BackgroundThrottling::Disabled},
    {"suspend", BackgroundThrottling::Suspend},
    {"throttle", BackgroundThrottling::Throttle},
}};

constexpr std::array<std::pair<std::string_view, ScrollBarStyle>, 2> kScrollBarNames = {{
    {"default", ScrollBarStyle::Default},
    {"fluentOverlay", ScrollBarStyle::FluentOverlay},
}};

Result<WindowEffects> read_window_effects(const json& v) {
  if (!v.is_object())
    return invalid_type(v, "a window-effects record {effects, state, radius, color}");
  if (auto ok = check_members(v, {"effects", "state", "radius", "color"}); !ok)
    return fail(ok.error());
  WindowEffects effects;
  // An absent list leaves effects empty; the first unknown name fails the whole record.
  if (v.contains("effects")) {
    const json& list = v.at("effects");
    if (!list.is_array())
      return fail("field `effects`: " + invalid_type(list, "an array of effect names").error);
    for (const json& item : list) {
      auto effect = read_variant(item, kEffectNames);
      if (!effect) return fail("field `effects`: " + effect.error());
      effects.effects.push_back(*effect);
    }
  }
  // For state, radius and color, an absent member and a null one both keep the default.
  if (v.contains("state") && !v.at("state").is_null()) {
    auto state = read_variant(v.at("state"), kEffectStateNames);
    if (!state) return fail("field `state`: " + state.error());
    effects.state = *state;
  }
  if (v.contains("radius") && !v.at("radius").is_null()) {
    auto radius = read_number(v.at("radius"));
    if (!radius) return fail("field `radius`: " + radius.error());
    effects.radius = *radius;
  }
  if (v.contains("color") && !v.at("color").is_null()) {
    auto color = read_color(v.at("color"));
    if (!color) return fail("field `color`: " + color.error());
    effects.color = *color;
  }
  return effects;
}

Result<DataStoreIdentifier> read_data_store_identifier(const json& v) {
  // Exactly 16 elements, each from 0 to 255; an error names the bad position, as in "byte 3:
  // invalid value: ...".
  if (!v.is_array()) return invalid_type(v, "an array of 16 bytes");
  if (v.size() != 16) {
    return fail("invalid length " + std::to_string(v.size()) + ", expected an array of 16 bytes");
  }
  DataStoreIdentifier id{};
  for (size_t i = 0; i < 16; ++i) {
    auto byte = read_unsigned<uint8_t>(v[i], "an integer from 0 to 255");
    if (!byte) return fail("byte " + std::to_string(i) + ": " + byte.error());
    id[i] = *byte;
  }
  return id;
}

Result<WindowUrl> read_url(const json& v) {
  if (!v.is_string()) return invalid_type(v, "a URL or a path");
  // Never fails for a string: from_text only classifies it.
  return WindowUrl::from_text(v.get<std::string>());
}

Result<Theme> read_theme(const json& v) {
  if (!v.is_string()) return invalid_type(v, "a theme text");
  // Only "dark" in any case gives Dark; any other text, such as "blue", silently gives Light.
  return equals_ignore_case(v.get_ref<const std::string&>(), "dark") ? Theme::Dark : Theme::Light;
}

Result<TitleBarStyle> read_title_bar_style(const json& v) {
  if (!v.is_string()) return invalid_type(v, "a title bar style text");
  const std::string& text = v.get_ref<const std::string&>();
  // Unrecognised texts give Visible rather than an error.
  if (equals_ignore_case(text, "overlay")) return TitleBarStyle::Overlay;
  if (equals_ignore_case(text, "transparent")) return TitleBarStyle::Transparent;
  return TitleBarStyle::Visible;
}

Result<std::filesystem::path> read_path(const json& v) {
  if (!v.is_string()) return invalid_type(v, "a path");
  return std::filesystem::path(v.get<std::string>());
}

Result<BackgroundThrottling> read_throttling(const json& v) {
  return read_variant(v, kThrottlingNames);
}
Result<ScrollBarStyle> read_scroll_bar_style(const json& v) {
  return read_variant(v, kScrollBarNames);
}

// ---------------------------------------------------------------------------
// The field table: one line per field, in declared order.

using FieldReader = Result<void> (*)(const json&, WindowConfig&);

// Reads a required value into a member.
template <auto Member, auto Reader>
Result<void> set(const json& v, WindowConfig& config) {
  // A null fails here with the reader's type error; only set_optional accepts null.
  auto value = Reader(v);
  if (!value) return fail(value.error());
  config.*Member = std::move(*value);
  return {};
}

// Reads an optional value into a member; null stands for absent.
template <auto Member, auto Reader>
Result<void> set_optional(const json& v, WindowConfig& config) {
  // Null clears the member even where WindowConfig's default holds a value.
  if (v.is_null()) {
    (config.*Member).reset();
    return {};
  }
  auto value = Reader(v);
  if (!value) return fail(value.error());
  config.*Member = std::move(*value);
  return {};
}

// One row per WindowConfig field. The row's position is its index in the array form and in the
// seen flags of read_members.
struct Field {
  std::string_view key;                       // camel case
  std::vector<std::string_view> other_forms;  // hyphenated and snake-case forms
  bool required_in_array;                     // no default in the array form
  FieldReader read;
};

using W = WindowConfig;

// read_array, window_config_keys and read_members index this table below kWindowConfigFieldCount,
// so its length and order define the array layout.
const std::vector<Field>& fields() {
  static const std::vector<Field> table = {
      {"label", {}, false, set<&W::label, read_string>},
      {"create", {}, false, set<&W::create, read_bool>},
      {"url", {}, false, set<&W::url, read_url>},
      {"userAgent", {"user-agent"}, true, set_optional<&W::user_agent, read_string>},
      {"dragDropEnabled", {"drag-drop-enabled"}, false, set<&W::drag_drop_enabled, read_bool>},
      {"center", {}, false, set<&W::center, read_bool>},
      {"x", {}, true, set_optional<&W::x, read_number>},
      {"y", {}, true, set_optional<&W::y, read_number>},
      {"width", {}, false, set<&W::width, read_number>},
      {"height", {}, false, set<&W::height, read_number>},
      {"minWidth", {"min-width"}, true, set_optional<&W::min_width, read_number>},
      {"minHeight", {"min-height"}, true, set_optional<&W::min_height, read_number>},
      {"maxWidth", {"max-width"}, true, set_optional<&W::max_width, read_number>},
      {"maxHeight", {"max-height"}, true, set_optional<&W::max_height, read_number>},
      {"preventOverflow",
       {"prevent-overflow"},
       true,
       set_optional<&W::prevent_overflow, read_prevent_overflow>},
      {"resizable", {}, false, set<&W::resizable, read_bool>},
      {"maximizable", {}, false, set<&W::maximizable, read_bool>},
      {"minimizable", {}, false, set<&W::minimizable, read_bool>},
      {"closable", {}, false, set<&W::closable, read_bool>},
      {"title", {}, false, set<&W::title, read_string>},
      {"fullscreen", {}, false, set<&W::fullscreen, read_bool>},
      {"focus", {}, false, set<&W::focus, read_bool>},
      {"focusable", {}, false, set<&W::focusable, read_bool>},
      {"transparent", {}, false, set<&W::transparent, read_bool>},
      {"maximized", {}, false, set<&W::maximized, read_bool>},
      {"visible", {}, false, set<&W::visible, read_bool>},
      {"decorations", {}, false, set<&W::decorations, read_bool>},
      {"alwaysOnBottom", {"always-on-bottom"}, false, set<&W::always_on_bottom, read_bool>},
      {"alwaysOnTop", {"always-on-top"}, false, set<&W::always_on_top, read_bool>},
      {"visibleOnAllWorkspaces",
       {"visible-on-all-workspaces"},
       false,
       set<&W::visible_on_all_workspaces, read_bool>},
      {"contentProtected", {"content-protected"}, false, set<&W::content_protected, read_bool>},
      {"skipTaskbar", {"skip-taskbar"}, false, set<&W::skip_taskbar, read_bool>},
      {"windowClassname", {}, true, set_optional<&W::window_classname, read_string>},
      {"theme", {}, true, set_optional<&W::theme, read_theme>},
      {"titleBarStyle", {"title-bar-style"}, false, set<&W::title_bar_style, read_title_bar_style>},
      {"trafficLightPosition",
       {"traffic-light-position"},
       false,
       set_optional<&W::traffic_light_position, read_position>},
      {"hiddenTitle", {"hidden-title"}, false, set<&W::hidden_title, read_bool>},
      {"acceptFirstMouse", {"accept-first-mouse"}, false, set<&W::accept_first_mouse, read_bool>},
      {"tabbingIdentifier",
       {"tabbing-identifier"},
       false,
       set_optional<&W::tabbing_identifier, read_string>},
      {"additionalBrowserArgs",
       {"additional-browser-args"},
       false,
       set_optional<&W::additional_browser_args, read_string>},
      {"shadow", {}, false, set<&W::shadow, read_bool>},
      {"windowEffects",
       {"window-effects"},
       false,
       set_optional<&W::window_effects, read_window_effects>},
      {"incognito", {}, false, set<&W::incognito, read_bool>},
      {"parent", {}, true, set_optional<&W::parent, read_string>},
      {"proxyUrl", {"proxy-url"}, true, set_optional<&W::proxy_url, read_string>},
      {"zoomHotkeysEnabled",
       {"zoom-hotkeys-enabled"},
       false,
       set<&W::zoom_hotkeys_enabled, read_bool>},
      {"browserExtensionsEnabled",
       {"browser-extensions-enabled"},
       false,
       set<&W::browser_extensions_enabled, read_bool>},
      {"useHttpsScheme", {"use-https-scheme"}, false, set<&W::use_https_scheme, read_bool>},
      {"devtools", {}, true, set_optional<&W::devtools, read_bool>},
      {"backgroundColor",
       {"background-color"},
       true,
       set_optional<&W::background_color, read_color>},
      {"backgroundThrottling",
       {"background-throttling"},
       false,
       set_optional<&W::background_throttling, read_throttling>},
      {"javascriptDisabled",
       {"javascript-disabled"},
       false,
       set<&W::javascript_disabled, read_bool>},
      {"allowLinkPreview", {"allow-link-preview"}, false, set<&W::allow_link_preview, read_bool>},
      {"disableInputAccessoryView",
       {"disable-input-accessory-view", "disable_input_accessory_view"},
       false,
       set<&W::disable_input_accessory_view, read_bool>},
      {"dataDirectory", {"data-directory"}, false, set_optional<&W::data_directory, read_path>},
      {"dataStoreIdentifier",
       {"data-store-identifier"},
       false,
       set_optional<&W::data_store_identifier, read_data_store_identifier>},
      {"scrollBarStyle",
       {"scroll-bar-style"},
       false,
       set<&W::scroll_bar_style, read_scroll_bar_style>},
      {"activityName", {"activity-name"}, false, set_optional<&W::activity_name, read_string>},
      {"createdByActivityName",
       {"created-by-activity-name"},
       false,
       set_optional<&W::created_by_activity_name, read_string>},
      {"requestedBySceneIdentifier",
       {"requested-by-scene-identifier"},
       false,
       set_optional<&W::requested_by_scene_identifier, read_string>},
      {"generalAutofillEnabled",
       {"general-autofill-enabled"},
       false,
       set<&W::general_autofill_enabled, read_bool>},
  };
  // Built once on first call and returned by reference; the Field rows are never copied.
  return table;
}

// The field a name stands for, or nothing.
std::optional<size_t> field_index(std::string_view name) {
  // Linear scan of the key, then the other forms, row by row. "min-width" finds the minWidth row,
  // while "min_width" matches nothing, because only disableInputAccessoryView lists a snake-case
  // form.
  const auto& table = fields();
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].key == name) return i;
    for (std::string_view other : table[i].other_forms) {
      if (other == name) return i;
    }
  }
  return std::nullopt;
}

// The count here is the field count, not the length that was received.
std::string invalid_length(size_t length) {
  return "invalid length " + std::to_string(length) + ", expected struct WindowConfig with " +
         std::to_string(kWindowConfigFieldCount) + " elements";
}

Result<void> read_field(size_t index, const json& value, WindowConfig& config) {
  const Field& field = fields()[index];
  if (auto ok = field.read(value, config); !ok) {
    // Always names the camel-case key, even when the input used a hyphenated form, as in "field
    // `width`: invalid type: string \"x\", expected a number".
    return fail("field `" + std::string(field.key) + "`: " + ok.error());
  }
  return {};
}

// The object form, members in document order (duplicates kept).
// Members by reference: copying a JSON value recurses over its depth.
using Members = std::vector<std::pair<std::string_view, const json*>>;

Result<WindowConfig> read_members(const Members& members) {
  WindowConfig config;
  // Flags are kept per row, so "minWidth" followed by "min-width" is reported as "duplicate field
  // `minWidth`".
  std::array<bool, kWindowConfigFieldCount> seen{};
  for (const auto& [name, value_pointer] : members) {
    const json& value = *value_pointer;
    const auto index = field_index(name);
    if (!index) {
      // The error lists every accepted spelling, in table order.
      return fail("unknown field `" + std::string(name) + "`, expected one of " +
                  backquoted_list(window_config_accepted_names()));
    }
    if (seen[*index]) return fail("duplicate field `" + std::string(fields()[*index].key) + "`");
    seen[*index] = true;
    // Fields are applied in document order over the defaults, and the first error stops the read.
    if (auto ok = read_field(*index, value, config); !ok) return fail(ok.error());
  }
  return config;
}

Result<WindowConfig> read_array(const json& array) {
  // Too many elements is an error, but too few is allowed as long as no missing position is marked
  // required_in_array.
  if (array.size() > kWindowConfigFieldCount) return fail(invalid_length(array.size()));
  WindowConfig config;
  for (size_t i = 0; i < kWindowConfigFieldCount; ++i) {
    if (i < array.size()) {
      if (auto ok = read_field(i, array[i], config); !ok) return fail(ok.error());
    } else if (fields()[i].required_in_array) {
      // Reports the received length. With three elements, position 3 is userAgent, which is
      // required, so the error reads "invalid length 3".
      return fail(invalid_length(i));
    }
  }
  return config;
}

// Error texts may quote keys and input; keep them valid UTF-8 so that they
// can travel in a JSON reply.
std::string valid_utf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    // Lead bytes C0, C1 and F5 to FF, as well as stray continuation bytes, give length 0 and are
    // treated as invalid.
    size_t length = b0 < 0x80                    ? 1
                    : (b0 >= 0xC2 && b0 <= 0xDF) ? 2
                    : (b0 >= 0xE0 && b0 <= 0xEF) ? 3
                    : (b0 >= 0xF0 && b0 <= 0xF4) ? 4
                                                 : 0;
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    if (valid && length >= 3) {
      const auto b1 = static_cast<unsigned char>(text[i + 1]);
      // Rejects overlong three- and four-byte forms, UTF-16 surrogates (ED A0 and above) and code
      // points beyond U+10FFFF (F4 90 and above).
      if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 >= 0xA0) || (b0 == 0xF0 && b1 < 0x90) ||
          (b0 == 0xF4 && b1 >= 0x90)) {
        valid = false;
      }
    }
    if (!valid) {
      // Appends one U+FFFD and moves on by one byte, so a lone trailing "\xC3" becomes EF BF BD
      // and the next byte is tried afresh.
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    out.append(text, i, length);
    i += length;
  }
  return out;
}

// Successful results pass through unchanged; only the text of a failure is rewritten.
Result<WindowConfig> with_valid_error(Result<WindowConfig> result) {
  if (result) return result;
  return fail(valid_utf8(result.error()));
}

// The settings need three levels; deeper input is refused while parsing, so
// that nothing later (copies, comparisons, dumps, all recursive in
// nlohmann::json) meets a deep value.
constexpr size_t kMaxDepth = 128;
// Thrown from the parse callback to abort json::parse; caught in parse_window_config.
struct TooDeep {};

// Used when the root is a scalar, for example the text "5".
Failure<std::string> not_a_record(const json& value) {
  return invalid_type(value, "struct WindowConfig (an object or an array)");
}

}  // namespace

// ---------------------------------------------------------------------------

WindowUrl WindowUrl::from_text(std::string text) {
  // An absolute URL, as a WHATWG parser without base would accept it: after
  // leading and trailing C0 controls and spaces, an ASCII letter, then
  // letters, digits, "+", "-" or ".", then ":". Tabs and newlines inside are
  // ignored by such a parser. http and https additionally need a host.
  std::string cleaned;
  // Tabs and line breaks are removed anywhere in the text, not only at the ends.
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
  }
  // Covers the C0 controls and the space character, since both lie at or below 0x20.
  const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  std::string_view s = cleaned;
  while (!s.empty() && is_c0_or_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_c0_or_space(s.back())) s.remove_suffix(1);

  const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto is_scheme_char = [&](char c) {
    return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  };
  size_t colon = 0;
  while (colon < s.size() && is_scheme_char(s[colon])) ++colon;
  // "index.html" and "/page" have no scheme and count as app paths, and so does "1http:x" because
  // it starts with a digit. "C:/app" has the one-letter scheme "c" and goes on to the
  // custom-protocol case.
  if (colon == 0 || colon >= s.size() || s[colon] != ':' || !is_alpha(s[0])) {
    // The original text is kept, not the cleaned one.
    return {Kind::App, std::move(text)};
  }
  std::string scheme;
  for (char c : s.substr(0, colon)) scheme += ascii_lower(c);
  if (scheme != "http" && scheme != "https") {
    // ws, wss, ftp and file need hosts too (file only sometimes); a text
    // that fails there is rare enough to be taken as a custom scheme.
    return {Kind::CustomProtocol, std::move(text)};
  }
  // The authority: after any slashes, up to the path, query or fragment;
  // the host is what follows the last "@", before a port.
  std::string_view rest = s.substr(colon + 1);
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  rest = rest.substr(0, rest.find_first_of("/\\?#"));
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  // A bracketed IPv6 host is kept whole, because its colons are not a port separator.
  if (!rest.empty() && rest.front() != '[') rest = rest.substr(0, rest.find(':'));
  if (rest.empty()) return {Kind::App, std::move(text)};
  return {Kind::External, std::move(text)};
}

const std::array<std::string_view, kWindowConfigFieldCount>& window_config_keys() {
  // Built once on first call from the table's camel-case keys, in field order.
  static const auto keys = [] {
    std::array<std::string_view, kWindowConfigFieldCount> out{};
    for (size_t i = 0; i < kWindowConfigFieldCount; ++i) out[i] = fields()[i].key;
    return out;
  }();
  return keys;
}

const std::vector<std::string_view>& window_config_accepted_names() {
  // Each key is followed by its other forms; this is the list quoted in unknown-field errors.
  static const auto names = [] {
    std::vector<std::string_view> out;
    for (const Field& field : fields()) {
      out.push_back(field.key);
      out.insert(out.end(), field.other_forms.begin(), field.other_forms.end());
    }
    return out;
  }();
  return names;
}

Result<WindowConfig> parse_window_config(std::string_view json_text) {
  // nlohmann keeps only the last of two equal keys, so the members of the
  // top-level object are collected while parsing, in document order and with
  // duplicates. Objects further down are checked for repeated keys here too.
  struct Container {
    // keys is used only for nested objects. Repeated top-level members are reported by
    // read_members, which knows alternate spellings.
    bool is_object;
    std::set<std::string> keys;
  };
  std::vector<Container> open;
  bool root_is_object = false;
  std::string root_key;
  // Moved out of the document as they complete (a move does not recurse).
  std::vector<std::pair<std::string, json>> collected;
  std::optional<std::string> nested_duplicate;

  // nlohmann calls this for every parse event. For key events, parsed is the key; for value and
  // end events, parsed is the finished value.
  const json::parser_callback_t collect = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        // Checked before the push, so 128 nested containers parse and the 129th aborts.
        if (open.size() >= kMaxDepth) throw TooDeep{};
        // Only the first container, opened while the stack is empty, can be the root.
        if (open.empty()) root_is_object = true;
        open.push_back({true, {}});
        break;
      case json::parse_event_t::array_start:
        if (open.size() >= kMaxDepth) throw TooDeep{};
        open.push_back({false, {}});
        break;
      case json::parse_event_t::key:
        // At depth 1 a key names a root member; it is kept for the value or container that
        // follows.
        if (open.size() == 1) {
          root_key = parsed.get<std::string>();
        } else if (!open.empty() && !open.back().keys.insert(parsed.get<std::string>()).second &&
                   !nested_duplicate) {
          nested_duplicate = parsed.get<std::string>();
        }
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!open.empty()) open.pop_back();
        // After the pop, a depth of 1 means the finished container was a direct member of the root
        // object. Moving it out leaves the document's copy empty.
        if (open.size() == 1 && root_is_object) collected.emplace_back(root_key, std::move(parsed));
        break;
      case json::parse_event_t::value:
        // A scalar arriving at depth 1 is a direct member of the root object.
        if (open.size() == 1 && root_is_object) collected.emplace_back(root_key, std::move(parsed));
        break;
    }
    return true;
  };

  json document;
  try {
    // TooDeep thrown by the callback propagates out of json::parse to the handler below.
    document = json::parse(json_text.begin(), json_text.end(), collect);
    // Checked first, so a nested duplicate is reported even when a top-level field is also wrong.
    if (nested_duplicate) return fail("duplicate field `" + *nested_duplicate + "`");
    if (root_is_object) {
      Members members;
      // The pointers refer into collected, which lives until this function returns.
      for (const auto& [key, value] : collected) members.emplace_back(key, &value);
      return with_valid_error(read_members(members));
    }
    // An array root is read from the parsed document, because only object members were collected.
    if (document.is_array()) return with_valid_error(read_array(document));
    return not_a_record(document);
  } catch (const TooDeep&) {
    return fail("invalid JSON: recursion limit exceeded (more than " + std::to_string(kMaxDepth) +
                " nested arrays or objects)");
  } catch (const json::exception& e) {
    // Parse messages can quote input bytes, hence the UTF-8 filter.
    return fail(valid_utf8(std::string("invalid JSON: ") + e.what()));
  } catch (const std::exception& e) {
    return fail(valid_utf8(std::string("cannot read the window settings: ") + e.what()));
  }
}

// An already parsed value has lost any repeated keys, since nlohmann keeps only one, and its depth
// is not checked here. Members are read in the object's own iteration order.
Result<WindowConfig> parse_window_config(const json& value) {
  try {
    if (value.is_object()) {
      Members members;
      for (auto it = value.begin(); it != value.end(); ++it) members.emplace_back(it.key(), &*it);
      return with_valid_error(read_members(members));
    }
    if (value.is_array()) return with_valid_error(read_array(value));
    return not_a_record(value);
  } catch (const std::exception& e) {
    return fail(valid_utf8(std::string("cannot read the window settings: ") + e.what()));
  }
}

}  // namespace nuvrel
