// Which theme a window gets: a fixed one from its settings, else the
// desktop's colour-scheme preference; high contrast always means light.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/platform/ports.h"

namespace nuvrel::window {

// What the desktop said; absent members could not be read.
struct ThemeSources {
  // org.freedesktop.appearance color-scheme: 0 no preference, 1 dark, 2 light.
  std::optional<uint32_t> portal_color_scheme;
  // org.gnome.desktop.interface color-scheme: "default", "prefer-dark", ...
  std::optional<std::string> gsettings_color_scheme;
  std::optional<bool> high_contrast;
};

platform::Theme resolve_theme(std::optional<platform::Theme> fixed, const ThemeSources& sources);

// "dark" (any case) is dark; any other text light.
platform::Theme parse_theme(std::string_view text);

const char* theme_name(platform::Theme theme);  // "light" or "dark"

}  // namespace nuvrel::window
