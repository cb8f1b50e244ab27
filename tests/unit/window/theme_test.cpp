/*
 * Checks `resolve_theme`, which picks Light or Dark from a fixed choice and from what the desktop
 * reports, and checks theme parsing and naming. Each ThemeSources row gives an unsigned value, a
 * gsettings-style string and a flag, in that order. A fixed theme overrides everything, and a true
 * flag forces Light. After that, a present first value decides, even over the string: 1 is Dark,
 * while 2 and 0 are Light. Otherwise only "prefer-dark" gives Dark, and Light is the result when
 * nothing is readable.
 */
#include "host/window/theme.h"

#include <gtest/gtest.h>

namespace nuvrel::window {
namespace {

using platform::Theme;

TEST(Theme, Resolution) {
  struct Case {
    const char* name;
    std::optional<Theme> fixed;
    ThemeSources sources;
    Theme expected;
  };
  const std::vector<Case> table = {
      {"nothing readable", std::nullopt, {}, Theme::Light},
      {"portal dark", std::nullopt, {1u, std::nullopt, std::nullopt}, Theme::Dark},
      {"portal light", std::nullopt, {2u, std::nullopt, std::nullopt}, Theme::Light},
      {"portal no preference", std::nullopt, {0u, std::nullopt, std::nullopt}, Theme::Light},
      {"portal wins over gsettings", std::nullopt, {2u, "prefer-dark", std::nullopt}, Theme::Light},
      {"gsettings when the portal is silent",
       std::nullopt,
       {std::nullopt, "prefer-dark", false},
       Theme::Dark},
      {"gsettings default", std::nullopt, {std::nullopt, "default", std::nullopt}, Theme::Light},
      {"gsettings prefer-light",
       std::nullopt,
       {std::nullopt, "prefer-light", std::nullopt},
       Theme::Light},
      {"high contrast forces light", std::nullopt, {1u, std::nullopt, true}, Theme::Light},
      {"high contrast over gsettings",
       std::nullopt,
       {std::nullopt, "prefer-dark", true},
       Theme::Light},
      {"fixed dark ignores the desktop", Theme::Dark, {2u, std::nullopt, true}, Theme::Dark},
      {"fixed light ignores the desktop", Theme::Light, {1u, std::nullopt, false}, Theme::Light},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resolve_theme(c.fixed, c.sources), c.expected);
  }
}

TEST(Theme, ParseAndName) {
  const std::vector<std::pair<const char*, Theme>> table = {
      {"dark", Theme::Dark},   {"DARK", Theme::Dark}, {"Dark", Theme::Dark},
      {"light", Theme::Light}, {"", Theme::Light},    {"darker", Theme::Light}};
  // Only "dark", in any letter case, parses as Dark; anything else, including the empty string and
  // "darker", falls back to Light.
  for (auto [text, theme] : table) EXPECT_EQ(parse_theme(text), theme) << text;
  EXPECT_STREQ(theme_name(Theme::Dark), "dark");
  EXPECT_STREQ(theme_name(Theme::Light), "light");
}

}  // namespace
}  // namespace nuvrel::window
