/*
 * Tests parse_window_config, which reads a window configuration from JSON text or from an already
 * parsed nlohmann::json value. The input is either an object keyed by camelCase names and their
 * other accepted spellings, or a positional array of up to 61 elements. The helpers parsed and
 * error_of record a test failure when the outcome is not the one expected, then return a default
 * or empty value so the test can go on. The tests cover the defaults, alias equivalence,
 * duplicates, error wording and order, value forms, URL classification, array length rules, and
 * malformed, deeply nested and randomly mutated input.
 */
#include "context/window_config.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

namespace nuvrel {
namespace {

using json = nlohmann::json;

// On failure this returns a default WindowConfig instead of calling value(), so the caller's own
// comparison fails next to the recorded parse error.
WindowConfig parsed(std::string_view text) {
  auto result = parse_window_config(text);
  EXPECT_TRUE(result.ok()) << text << " -> " << result.error();
  return result.ok() ? result.value() : WindowConfig{};
}

// On an unexpected success this returns an empty string, so the caller's comparison against the
// expected message also fails.
std::string error_of(std::string_view text) {
  auto result = parse_window_config(text);
  EXPECT_FALSE(result.ok()) << text;
  return result.ok() ? std::string() : result.error();
}

// Because rfind starts at position 0, it only checks for a match at index 0, so this is a prefix
// test; an empty prefix always matches.
bool starts_with(const std::string& text, std::string_view prefix) {
  return text.rfind(prefix, 0) == 0;
}

// 97 accepted names minus 61 keys leaves 36 other spellings, the count the alias test expects. Key
// 49 is backgroundColor, the same index the array-form test writes a colour to.
TEST(WindowConfigNames, Has61KeysAnd97AcceptedNames) {
  EXPECT_EQ(window_config_keys().size(), 61u);
  EXPECT_EQ(window_config_accepted_names().size(), 97u);
  EXPECT_EQ(window_config_keys().front(), "label");
  EXPECT_EQ(window_config_keys()[49], "backgroundColor");
  EXPECT_EQ(window_config_keys().back(), "generalAutofillEnabled");
}

TEST(WindowConfigReader, EmptyObjectGivesTheDefaults) {
  // Parsing {} must equal a default-constructed WindowConfig; the checks below pin what those
  // defaults are.
  const WindowConfig config = parsed("{}");
  EXPECT_EQ(config, WindowConfig{});
  EXPECT_EQ(config.label, "main");
  EXPECT_TRUE(config.create);
  EXPECT_EQ(config.url.kind, WindowUrl::Kind::App);
  EXPECT_EQ(config.url.value, "index.html");
  EXPECT_EQ(config.width, 800);
  EXPECT_EQ(config.height, 600);
  EXPECT_EQ(config.title, "Tolvane App");
  EXPECT_TRUE(config.visible);
  EXPECT_TRUE(config.decorations);
  EXPECT_TRUE(config.resizable);
  EXPECT_TRUE(config.shadow);
  EXPECT_TRUE(config.drag_drop_enabled);
  EXPECT_TRUE(config.focus);
  EXPECT_TRUE(config.allow_link_preview);
  EXPECT_TRUE(config.general_autofill_enabled);
  EXPECT_FALSE(config.center);
  EXPECT_FALSE(config.background_color);
  EXPECT_FALSE(config.user_agent);
  EXPECT_FALSE(config.min_width);
  EXPECT_FALSE(config.theme);
  EXPECT_EQ(config.title_bar_style, TitleBarStyle::Visible);
  EXPECT_EQ(config.scroll_bar_style, ScrollBarStyle::Default);
}

TEST(WindowConfigReader, EveryOtherFormEqualsItsCamelKey) {
  // A value per field that differs from the default.
  const std::map<std::string, json> values = {
      {"userAgent", "UA"},
      {"dragDropEnabled", false},
      {"minWidth", 10},
      {"minHeight", 11},
      {"maxWidth", 12},
      {"maxHeight", 13},
      {"preventOverflow", true},
      {"alwaysOnBottom", true},
      {"alwaysOnTop", true},
      {"visibleOnAllWorkspaces", true},
      {"contentProtected", true},
      {"skipTaskbar", true},
      {"titleBarStyle", "overlay"},
      {"trafficLightPosition", {{"x", 1}, {"y", 2}}},
      {"hiddenTitle", true},
      {"acceptFirstMouse", true},
      {"tabbingIdentifier", "tabs"},
      {"additionalBrowserArgs", "--x"},
      {"windowEffects", {{"effects", {"mica"}}}},
      {"proxyUrl", "http://proxy:8080"},
      {"zoomHotkeysEnabled", true},
      {"browserExtensionsEnabled", true},
      {"useHttpsScheme", true},
      {"backgroundColor", "#010203"},
      {"backgroundThrottling", "suspend"},
      {"javascriptDisabled", true},
      {"allowLinkPreview", false},
      {"disableInputAccessoryView", true},
      {"dataDirectory", "data"},
      {"dataStoreIdentifier", json::array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})},
      {"scrollBarStyle", "fluentOverlay"},
      {"activityName", "a"},
      {"createdByActivityName", "b"},
      {"requestedBySceneIdentifier", "c"},
      {"generalAutofillEnabled", false},
  };
  // The walk relies on the accepted-name order: each camelCase key is followed directly by its
  // other spellings. A name found in the key list becomes the current key, and every other name is
  // treated as a spelling of it.
  size_t other_forms = 0;
  const auto& names = window_config_accepted_names();
  std::string camel;
  for (std::string_view name : names) {
    const auto& keys = window_config_keys();
    if (std::find(keys.begin(), keys.end(), name) != keys.end()) {
      camel = std::string(name);
      continue;
    }
    ++other_forms;
    SCOPED_TRACE(std::string(name) + " for " + camel);
    // Every field with another spelling needs an entry in the values map, or the test stops here.
    ASSERT_TRUE(values.count(camel));
    const json& value = values.at(camel);
    // Both one-field objects must give the same config, and it must differ from the defaults,
    // which proves the value was actually applied.
    auto by_camel = parse_window_config(json{{camel, value}}.dump());
    auto by_other = parse_window_config(json{{std::string(name), value}}.dump());
    ASSERT_TRUE(by_camel.ok()) << by_camel.error();
    ASSERT_TRUE(by_other.ok()) << by_other.error();
    EXPECT_EQ(by_camel.value(), by_other.value());
    EXPECT_NE(by_camel.value(), WindowConfig{});
    // Both forms at once are one field given twice.
    const std::string both = "{\"" + camel + "\":" + value.dump() + ",\"" + std::string(name) +
                             "\":" + value.dump() + "}";
    EXPECT_EQ(error_of(both), "duplicate field `" + camel + "`");
  }
  // 36 is 97 accepted names minus 61 keys.
  EXPECT_EQ(other_forms, 36u);
}

TEST(WindowConfigReader, MinWidthAliasAndDuplicate) {
  // Whichever spelling comes first, a duplicate error names the camelCase key. The same key given
  // twice and two non-camel spellings of one field are refused in the same way.
  EXPECT_EQ(parsed(R"({"min-width": 380})").min_width, 380);
  EXPECT_EQ(parsed(R"({"min-width": 380})"), parsed(R"({"minWidth": 380})"));
  EXPECT_EQ(error_of(R"({"minWidth": 1, "min-width": 2})"), "duplicate field `minWidth`");
  EXPECT_EQ(error_of(R"({"min-width": 1, "minWidth": 1})"), "duplicate field `minWidth`");
  EXPECT_EQ(error_of(R"({"title": "a", "title": "b"})"), "duplicate field `title`");
  EXPECT_EQ(
      error_of(R"({"disable_input_accessory_view": true, "disable-input-accessory-view": true})"),
      "duplicate field `disableInputAccessoryView`");
  // Repeated keys further down are refused too.
  EXPECT_TRUE(starts_with(error_of(R"({"trafficLightPosition": {"x": 1, "x": 2, "y": 3}})"),
                          "duplicate field `x`"));
}

TEST(WindowConfigReader, UnknownFieldNamesTheKeyAndTheAcceptedNames) {
  // The unknown-field message lists every accepted name. Its opening shows the order: each
  // camelCase key, then its other spellings.
  const std::string error = error_of(R"({"label": "a", "minwidth": 3})");
  EXPECT_TRUE(starts_with(error,
                          "unknown field `minwidth`, expected one of `label`, `create`, `url`, "
                          "`userAgent`, `user-agent`, "))
      << error;
  for (std::string_view name : window_config_accepted_names()) {
    EXPECT_NE(error.find("`" + std::string(name) + "`"), std::string::npos) << name;
  }
  // Matching is exact and case-sensitive. Only listed spellings count: user_agent is refused
  // though user-agent is accepted. An empty key is reported with empty backticks.
  EXPECT_TRUE(starts_with(error_of(R"({"Label": "a"})"), "unknown field `Label`"));
  EXPECT_TRUE(
      starts_with(error_of(R"({"window_classname": "a"})"), "unknown field `window_classname`"));
  EXPECT_TRUE(starts_with(error_of(R"({"user_agent": "a"})"), "unknown field `user_agent`"));
  EXPECT_TRUE(starts_with(error_of(R"({"": 1})"), "unknown field ``"));
}

TEST(WindowConfigReader, ErrorsComeInDocumentOrder) {
  // The first problem in document order is the one reported, whether it is an unknown key or a bad
  // value.
  EXPECT_TRUE(starts_with(error_of(R"({"nope": 1, "width": "x"})"), "unknown field `nope`"));
  EXPECT_TRUE(starts_with(error_of(R"({"width": "x", "nope": 1})"), "field `width`: invalid type"));
}

TEST(WindowConfigReader, WrongTypesGiveClearErrors) {
  // Errors inside nested values carry one field prefix per enclosing level, as in preventOverflow
  // then width. A top-level value that is not an object or array gets a struct-level message with
  // no field prefix.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"label": 3})", "field `label`: invalid type: integer `3`, expected a string"},
      {R"({"create": "yes"})", "field `create`: invalid type: string \"yes\", expected a boolean"},
      {R"({"width": "wide"})", "field `width`: invalid type: string \"wide\", expected a number"},
      {R"({"height": null})", "field `height`: invalid type: null, expected a number"},
      {R"({"resizable": 1})", "field `resizable`: invalid type: integer `1`, expected a boolean"},
      {R"({"url": 5})", "field `url`: invalid type: integer `5`, expected a URL or a path"},
      {R"({"minWidth": true})",
       "field `minWidth`: invalid type: boolean `true`, expected a number"},
      {R"({"theme": 1})", "field `theme`: invalid type: integer `1`, expected a theme text"},
      {R"({"titleBarStyle": null})",
       "field `titleBarStyle`: invalid type: null, expected a title bar style text"},
      {R"({"backgroundColor": "#12345"})",
       "field `backgroundColor`: invalid colour string \"#12345\": expected 3, 4, 6 or 8 "
       "hexadecimal digits"},
      {R"({"backgroundColor": [1, 2, 300]})",
       "field `backgroundColor`: colour component 2: invalid value: integer `300`, expected an "
       "integer from 0 to 255"},
      {R"({"backgroundThrottling": "never"})",
       "field `backgroundThrottling`: unknown variant `never`, expected one of `disabled`, "
       "`suspend`, `throttle`"},
      {R"({"scrollBarStyle": "Default"})",
       "field `scrollBarStyle`: unknown variant `Default`, expected one of `default`, "
       "`fluentOverlay`"},
      {R"({"preventOverflow": {"width": -1, "height": 2}})",
       "field `preventOverflow`: field `width`: invalid value: integer `-1`, expected an unsigned "
       "32-bit integer"},
      {R"({"preventOverflow": {"width": 1}})", "field `preventOverflow`: missing field `height`"},
      {R"({"trafficLightPosition": {"x": 1, "y": 2, "z": 3}})",
       "field `trafficLightPosition`: unknown field `z`, expected one of `x`, `y`"},
      {R"({"windowEffects": {"effects": ["sparkle"]}})",
       "field `windowEffects`: field `effects`: unknown variant `sparkle`, expected one of "
       "`appearanceBased`, "},
      {R"({"dataStoreIdentifier": [1, 2]})",
       "field `dataStoreIdentifier`: invalid length 2, expected an array of 16 bytes"},
      {"5", "invalid type: integer `5`, expected struct WindowConfig (an object or an array)"},
      {"\"main\"", "invalid type: string \"main\", expected struct WindowConfig"},
      {"null", "invalid type: null, expected struct WindowConfig"},
  };
  // Only the prefix is compared, so long tails such as the full list of effect variants are not
  // pinned.
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    const std::string error = error_of(input);
    EXPECT_TRUE(starts_with(error, expected)) << error;
  }
}

TEST(WindowConfigReader, ThemeAndTitleBarStyleIgnoreCase) {
  // Theme and title bar style text is matched without regard to case. Unrecognised text, including
  // the empty string, falls back to Light or Visible instead of failing, and null leaves theme
  // unset.
  EXPECT_EQ(parsed(R"({"theme": "dark"})").theme, Theme::Dark);
  EXPECT_EQ(parsed(R"({"theme": "DARK"})").theme, Theme::Dark);
  EXPECT_EQ(parsed(R"({"theme": "Dark"})").theme, Theme::Dark);
  EXPECT_EQ(parsed(R"({"theme": "light"})").theme, Theme::Light);
  EXPECT_EQ(parsed(R"({"theme": "purple"})").theme, Theme::Light);
  EXPECT_EQ(parsed(R"({"theme": ""})").theme, Theme::Light);
  EXPECT_EQ(parsed(R"({"theme": null})").theme, std::nullopt);
  EXPECT_EQ(parsed(R"({"titleBarStyle": "OVERLAY"})").title_bar_style, TitleBarStyle::Overlay);
  EXPECT_EQ(parsed(R"({"title-bar-style": "Transparent"})").title_bar_style,
            TitleBarStyle::Transparent);
  EXPECT_EQ(parsed(R"({"titleBarStyle": "visible"})").title_bar_style, TitleBarStyle::Visible);
  EXPECT_EQ(parsed(R"({"titleBarStyle": "anything"})").title_bar_style, TitleBarStyle::Visible);
}

TEST(WindowConfigReader, ValueForms) {
  const Color expected{0x11, 0x14, 0x1D, 0xFF};
  // Each of these forms gives the same colour: hex with or without '#', a 3- or 4-element array,
  // or an object whose alpha is optional. A missing alpha becomes 255.
  for (const char* colour : {R"("#11141d")", R"("11141D")", R"("#11141dff")", R"([17, 20, 29])",
                             R"([17, 20, 29, 255])", R"({"red": 17, "green": 20, "blue": 29})",
                             R"({"red": 17, "green": 20, "blue": 29, "alpha": 255})"}) {
    SCOPED_TRACE(colour);
    EXPECT_EQ(parsed(std::string(R"({"backgroundColor": )") + colour + "}").background_color,
              expected);
  }
  // Short hex forms double each digit: "#abc" gives AA BB CC with alpha FF, and "#abcd" gives
  // alpha DD.
  EXPECT_EQ(parsed(R"({"backgroundColor": "#abc"})").background_color,
            (Color{0xAA, 0xBB, 0xCC, 0xFF}));
  EXPECT_EQ(parsed(R"({"backgroundColor": "#abcd"})").background_color,
            (Color{0xAA, 0xBB, 0xCC, 0xDD}));
  EXPECT_EQ(parsed(R"({"backgroundColor": null})").background_color, std::nullopt);

  // preventOverflow takes either a boolean or a margin object with both a width and a height.
  EXPECT_EQ(parsed(R"({"preventOverflow": false})").prevent_overflow, PreventOverflow{false});
  EXPECT_EQ(parsed(R"({"preventOverflow": {"width": 10, "height": 20}})").prevent_overflow,
            PreventOverflow{(OverflowMargin{10, 20})});
  EXPECT_EQ(parsed(R"({"trafficLightPosition": [1.5, 2]})").traffic_light_position,
            (LogicalPosition{1.5, 2}));
  const WindowConfig effects = parsed(
      R"({"windowEffects": {"effects": ["mica", "hudWindow"], "state": "active", "radius": 4,
          "color": "#000000"}})");
  ASSERT_TRUE(effects.window_effects);
  EXPECT_EQ(effects.window_effects->effects,
            (std::vector<WindowEffect>{WindowEffect::Mica, WindowEffect::HudWindow}));
  EXPECT_EQ(effects.window_effects->state, WindowEffectState::Active);
  EXPECT_EQ(effects.window_effects->radius, 4);
  EXPECT_EQ(effects.window_effects->color, (Color{0, 0, 0, 255}));
  // An empty effects object equals a default WindowEffects, so none of its keys is required.
  EXPECT_EQ(parsed(R"({"windowEffects": {}})").window_effects, WindowEffects{});

  EXPECT_EQ(parsed(R"({"x": -10.5, "y": 3})").x, -10.5);
  // The exponent literal 1e3 is accepted for width and read as 1000.
  EXPECT_EQ(parsed(R"({"width": 1e3})").width, 1000);
  EXPECT_EQ(parsed(R"({"devtools": false})").devtools, false);
  EXPECT_EQ(parsed(R"({"dataDirectory": "a/b"})").data_directory, std::filesystem::path("a/b"));
}

TEST(WindowConfigReader, UrlKinds) {
  const std::vector<std::pair<std::string, WindowUrl::Kind>> cases = {
      {"https://app.nuvrel.fr/", WindowUrl::Kind::External},
      {"http://localhost:1420", WindowUrl::Kind::External},
      {"HTTPS://example.com", WindowUrl::Kind::External},
      {"http:example.com", WindowUrl::Kind::External},
      {"tolvane://localhost/x", WindowUrl::Kind::CustomProtocol},
      {"data:text/html,hi", WindowUrl::Kind::CustomProtocol},
      {"index.html", WindowUrl::Kind::App},
      {"/sub/page.html", WindowUrl::Kind::App},
      {"", WindowUrl::Kind::App},
      {"1abc:def", WindowUrl::Kind::App},
      {"http://", WindowUrl::Kind::App},
  };
  for (const auto& [text, kind] : cases) {
    SCOPED_TRACE(text);
    const WindowConfig config = parsed(json{{"url", text}}.dump());
    EXPECT_EQ(config.url.kind, kind);
    EXPECT_EQ(config.url.value, text);
  }
}

// An array with `count` values: defaults where they exist, null for the
// fourteen positions that have none.
json array_form(size_t count) {
  // The table follows window_config_keys order, 61 entries. Any position past it is filled with 1,
  // which makes a 62-element array possible.
  const json defaults = json::array({
      "main",  true,          "index.html", nullptr, true,    false,   nullptr, nullptr,   800,
      600,     nullptr,       nullptr,      nullptr, nullptr, nullptr, true,    true,      true,
      true,    "Tolvane App", false,        true,    true,    false,   false,   true,      true,
      false,   false,         false,        false,   false,   nullptr, nullptr, "visible", nullptr,
      false,   false,         nullptr,      nullptr, true,    nullptr, false,   nullptr,   nullptr,
      false,   false,         false,        nullptr, nullptr, nullptr, false,   true,      false,
      nullptr, nullptr,       "default",    nullptr, nullptr, nullptr, true,
  });
  json out = json::array();
  for (size_t i = 0; i < count; ++i) out.push_back(i < defaults.size() ? defaults[i] : json(1));
  return out;
}

TEST(WindowConfigReader, ArrayForm) {
  ASSERT_EQ(array_form(61).size(), 61u);
  // Every length from 50 to 61 gives the defaults, so the last eleven positions may be left out.
  for (size_t count = 50; count <= 61; ++count) {
    SCOPED_TRACE(count);
    EXPECT_EQ(parsed(array_form(count).dump()), WindowConfig{});
  }
  // Short arrays name the first missing position that has no default.
  const std::vector<std::pair<size_t, size_t>> short_cases = {
      {0, 3},   {1, 3},   {3, 3},   {4, 6},   {6, 6},   {7, 7},   {10, 10}, {14, 14},
      {15, 32}, {33, 33}, {34, 43}, {44, 44}, {45, 48}, {48, 48}, {49, 49},
  };
  for (const auto& [count, position] : short_cases) {
    SCOPED_TRACE(count);
    EXPECT_EQ(error_of(array_form(count).dump()),
              "invalid length " + std::to_string(position) +
                  ", expected struct WindowConfig with 61 elements");
  }
  // One element too many is refused with its actual length.
  EXPECT_EQ(error_of(array_form(62).dump()),
            "invalid length 62, expected struct WindowConfig with 61 elements");

  // Positions map to fields by key order: 0 is label, 3 userAgent, 10 minWidth and 49
  // backgroundColor.
  json values = array_form(50);
  values[0] = "second";
  values[3] = "UA";
  values[10] = 380;
  values[49] = "#11141d";
  const WindowConfig config = parsed(values.dump());
  EXPECT_EQ(config.label, "second");
  EXPECT_EQ(config.user_agent, "UA");
  EXPECT_EQ(config.min_width, 380);
  EXPECT_EQ(config.background_color, (Color{0x11, 0x14, 0x1D, 0xFF}));

  // Position 8 is width. A bad value there is reported by field name, not by index.
  values[8] = "wide";
  EXPECT_TRUE(starts_with(error_of(values.dump()), "field `width`: invalid type"));
}

TEST(WindowConfigReader, FromAParsedValue) {
  // The json-value overload keeps the same rules: aliases, duplicate detection across different
  // spellings, the array form, and refusal of a bare number.
  auto config = parse_window_config(json{{"min-width", 5}, {"title", "T"}});
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->min_width, 5);
  EXPECT_EQ(config->title, "T");
  auto both = parse_window_config(json{{"min-width", 5}, {"minWidth", 5}});
  ASSERT_FALSE(both.ok());
  EXPECT_EQ(both.error(), "duplicate field `minWidth`");
  EXPECT_EQ(parse_window_config(array_form(50)).value(), WindowConfig{});
  EXPECT_FALSE(parse_window_config(json(3)).ok());
}

TEST(WindowConfigReader, MalformedInputIsAnErrorNeverACrash) {
  // Each input must fail with a non-empty message. dump throws on invalid UTF-8, so a message
  // quoting a bad byte such as \xff must still be valid UTF-8. The 100000-bracket runs check that
  // deep unclosed nesting ends in an error.
  const std::vector<std::string> inputs = {
      "",
      "{",
      "}",
      "[",
      "{\"label\"",
      "{\"label\":}",
      "{,}",
      "{\"a\":1,}",
      "[1,]",
      "nul",
      "{} {}",
      "{}x",
      "\xff",
      "{\"\xff\":1}",
      "{\"label\":\"\xc3\"}",
      "1e400",
      "{\"width\": 1e400}",
      "{\"width\": -}",
      "/* c */ {}",
      "{'label': 'a'}",
      std::string("{\0}", 3),
      std::string(100000, '['),
      std::string(100000, '{'),
  };
  for (const std::string& input : inputs) {
    auto result = parse_window_config(input);
    EXPECT_FALSE(result.ok()) << input.substr(0, 20);
    if (!result.ok()) {
      EXPECT_FALSE(result.error().empty());
      EXPECT_NO_THROW(json(result.error()).dump());  // valid UTF-8, can travel to a page
    }
  }
  // Deep but well-formed nesting is refused while parsing.
  const std::string deep = "{\"title\":" + std::string(50000, '[') + std::string(50000, ']') + "}";
  EXPECT_TRUE(starts_with(error_of(deep), "invalid JSON: recursion limit exceeded"));
  const std::string ok_depth = "{\"title\":" + std::string(127, '[') + std::string(127, ']') + "}";
  EXPECT_TRUE(starts_with(error_of(ok_depth), "field `title`: invalid type: an array"));
  const std::string too_deep = "{\"title\":" + std::string(128, '[') + std::string(128, ']') + "}";
  EXPECT_TRUE(starts_with(error_of(too_deep), "invalid JSON: recursion limit exceeded"));
  // A deep value built in memory is read without copying it.
  json value = json::array();
  // Each level is moved into the next, so building 100000 levels takes linear time. The title's
  // type check then fails at the outer array without walking into the depth.
  for (int i = 0; i < 100000; ++i) value = json::array({std::move(value)});
  auto from_value = parse_window_config(json{{"title", std::move(value)}});
  ASSERT_FALSE(from_value.ok());
  EXPECT_TRUE(starts_with(from_value.error(), "field `title`: invalid type: an array"));
}

TEST(WindowConfigReader, RandomMutationsNeverCrash) {
  const std::string seed_text =
      R"({"label":"main","url":"https://app.nuvrel.fr/","min-width":380,"backgroundColor":"#11141d",)"
      R"("windowEffects":{"effects":["mica"],"color":[1,2,3]},"preventOverflow":{"width":1,"height":2},)"
      R"("trafficLightPosition":[1,2],"dataStoreIdentifier":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]})";
  ASSERT_TRUE(parse_window_config(seed_text).ok());
  // A fixed seed makes the mutations repeat exactly on each run. The alphabet mixes JSON
  // punctuation, letters from the literals, a backslash and bytes that are not valid UTF-8.
  std::mt19937 random(12345);
  const std::string alphabet = "{}[]\",:0123456789.-eE truefalsnul\\#\xc3\xa9\xff";
  for (int round = 0; round < 5000; ++round) {
    std::string text = seed_text;
    const int edits = 1 + static_cast<int>(random() % 4);
    // The loop stops if the text becomes empty, because random() % text.size() would then divide
    // by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = random() % text.size();
      switch (random() % 3) {
        case 0:
          // erase clamps the count at the end of the string, so removing up to three characters
          // near the end is fine.
          text.erase(at, 1 + random() % 3);
          break;
        case 1:
          text.insert(at, 1, alphabet[random() % alphabet.size()]);
          break;
        default:
          text[at] = alphabet[random() % alphabet.size()];
          break;
      }
    }
    auto result = parse_window_config(text);
    // Successful parses are accepted as they are; only failures are checked, and their messages
    // must serialise as JSON.
    if (!result.ok()) {
      EXPECT_NO_THROW(json(result.error()).dump()) << text;
    }
  }
}

}  // namespace
}  // namespace nuvrel
