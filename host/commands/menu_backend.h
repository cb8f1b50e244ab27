// The native side of the menu group, fed with snapshots of the page's menus.
// One implementation over GTK lives in host/platform/gtk/.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nuvrel::host::menu {

enum class ItemKind { Menu, MenuItem, Predefined, Submenu, Check, Icon };

struct IconData {
  std::string rgba;  // four bytes per pixel
  uint32_t width = 0;
  uint32_t height = 0;
};

// One menu, submenu or item as it should appear now.
struct MenuEntry {
  ItemKind kind = ItemKind::MenuItem;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<std::string> accelerator;  // "CmdOrCtrl+Shift+N"
  std::optional<IconData> icon;
  std::string predefined;  // "Separator", "Copy", ... for Predefined
  std::vector<MenuEntry> items;
  // Runs on the main thread when the user picks the item.
  std::function<void()> activate;
};

struct PopupPosition {
  double x = 0;
  double y = 0;
  bool physical = false;  // else logical, relative to the window's client area
};

class MenuBackend {
 public:
  virtual ~MenuBackend() = default;
  // Callable from any thread; the native work happens on the main thread.
  virtual void popup(MenuEntry menu, std::string window_label, std::optional<PopupPosition> at) = 0;
  // Shows `menu` as the window's menu bar; nullopt removes it.
  virtual void set_window_menu(std::string window_label, std::optional<MenuEntry> menu) = 0;
  // The application's menu: shown in every window that has no menu of its own.
  virtual void set_app_menu(std::optional<MenuEntry> menu) = 0;
};

}  // namespace nuvrel::host::menu
