// Page-built menus shown by GTK: context menus and a GtkMenuBar above the
// window's content.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/commands/menu_backend.h"
#include "host/platform/ports.h"

namespace nuvrel::platform::gtk {

class GtkMenuBackend final : public host::menu::MenuBackend,
                             public std::enable_shared_from_this<GtkMenuBackend> {
 public:
  struct Hooks {
    MainThread* main_thread = nullptr;
    // Main thread only.
    std::function<GtkWindow*(const std::string& label)> find_window;
    std::function<std::vector<std::string>()> window_labels;
    // Predefined items other than the separator ("Copy", "Quit", ...).
    std::function<void(const std::string& item, const std::string& window_label)> predefined;
  };

  explicit GtkMenuBackend(Hooks hooks) : hooks_(std::move(hooks)) {}

  void popup(host::menu::MenuEntry menu, std::string window_label,
             std::optional<host::menu::PopupPosition> at) override;
  void set_window_menu(std::string window_label,
                       std::optional<host::menu::MenuEntry> menu) override;
  void set_app_menu(std::optional<host::menu::MenuEntry> menu) override;

  // The menu bar shown in a window, if any (main thread; for tests).
  static GtkWidget* menu_bar_of(GtkWindow* window);

  // Main-thread parts, public for tests that drive GTK directly.
  void show_popup(const host::menu::MenuEntry& menu, const std::string& window_label,
                  std::optional<host::menu::PopupPosition> at);
  void install(const std::string& window_label, const host::menu::MenuEntry* menu);

 private:
  void fill(GtkMenuShell* shell, const std::vector<host::menu::MenuEntry>& items,
            const std::string& window_label);
  GtkWidget* item_widget(const host::menu::MenuEntry& entry, const std::string& window_label);

  Hooks hooks_;
  // Main thread only.
  std::map<std::string, bool> has_own_menu_;
  std::optional<host::menu::MenuEntry> app_menu_;
};

// "CmdOrCtrl+Shift+N" as a GTK accelerator; false when it does not parse.
bool parse_accelerator(const std::string& text, guint* key, GdkModifierType* mods);

}  // namespace nuvrel::platform::gtk
