// The desktop's colour-scheme preference: the settings portal over the
// session bus, GSettings when the portal is silent, and the portal's change
// signal.
#pragma once

#include <gio/gio.h>

#include <functional>

#include "host/platform/gtk/gobject_ptr.h"
#include "host/window/theme.h"

namespace nuvrel::platform::gtk {

class ThemeWatcher {
 public:
  // `changed` runs on the main thread whenever the portal reports a new
  // appearance setting.
  explicit ThemeWatcher(std::function<void()> changed);
  ~ThemeWatcher();
  ThemeWatcher(const ThemeWatcher&) = delete;
  ThemeWatcher& operator=(const ThemeWatcher&) = delete;

  window::ThemeSources read();

 private:
  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant*, gpointer);
  std::function<void()> changed_;
  GObjectPtr<GDBusConnection> bus_;
  guint subscription_ = 0;
};

// Title bar and engine follow the GTK dark-variant preference.
void apply_theme(platform::Theme theme);

}  // namespace nuvrel::platform::gtk
