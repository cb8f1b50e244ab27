/*
 * Picks a window's theme. A fixed theme wins, then the portal's colour scheme, then the gsettings
 * one, and the default is light. A dark result is dropped when high contrast is on. parse_theme
 * and theme_name convert between text and the enum.
 */
#include "host/window/theme.h"

#include <algorithm>
#include <cctype>

namespace nuvrel::window {

using platform::Theme;

Theme resolve_theme(std::optional<Theme> fixed, const ThemeSources& sources) {
  if (fixed) return *fixed;
  bool dark = false;
  // A readable portal value decides alone, even when it means no preference: portal 0 with
  // gsettings "prefer-dark" gives light.
  if (sources.portal_color_scheme) {
    dark = *sources.portal_color_scheme == 1;
  } else if (sources.gsettings_color_scheme) {
    dark = *sources.gsettings_color_scheme == "prefer-dark";
  }
  // A dark title bar on a high-contrast desktop would undo what the user asked for.
  if (dark && sources.high_contrast.value_or(false)) dark = false;
  return dark ? Theme::Dark : Theme::Light;
}

Theme parse_theme(std::string_view text) {
  std::string lower(text);
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "dark" ? Theme::Dark : Theme::Light;
}

const char* theme_name(Theme theme) { return theme == Theme::Dark ? "dark" : "light"; }

}  // namespace nuvrel::window
