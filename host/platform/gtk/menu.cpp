/*
 * Turns page-described menu entries into GTK widgets and shows them, either as a context menu at a
 * point or as a menu bar above a window's content. popup, set_window_menu and set_app_menu may be
 * called from any thread. Each one posts its work to the main thread with a weak pointer, so
 * nothing runs after the backend is gone. fill and item_widget build the widgets recursively and
 * wire activation through connect, which keeps each callable alive as long as its signal handler.
 * A window's own menu overrides the app menu, which is tracked per label in has_own_menu_.
 */
#include "host/platform/gtk/menu.h"

#include <algorithm>
#include <cctype>

#include "host/platform/gtk/gobject_ptr.h"

namespace nuvrel::platform::gtk {
namespace {

using host::menu::ItemKind;
using host::menu::MenuEntry;

// Data keys on the GtkWindow. One holds the vertical box that install wraps around the content and
// the other the current bar inside it, so later installs reuse the box and replace only the bar.
constexpr const char* kBoxKey = "nuvrel-menu-box";
constexpr const char* kBarKey = "nuvrel-menu-bar";

// Hands a callable to a signal; GLib frees it with the widget.
void connect(gpointer instance, const char* signal, std::function<void()> fn) {
  auto holder = std::make_unique<std::function<void()>>(std::move(fn));
  g_signal_connect_data(
      instance, signal,
      G_CALLBACK(+[](gpointer, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }),
      holder.release(),
      +[](gpointer data, GClosure*) {
        std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data));
      },
      G_CONNECT_DEFAULT);
}

// Accepts only packed 8-bit RGBA of exactly width × height × 4 bytes: a 16×16 icon needs 1024
// bytes. Any other size, or a zero dimension, yields no image, and the item shows its label alone.
// Icons of any other size are scaled bilinearly to 16×16.
GtkWidget* icon_image(const host::menu::IconData& icon) {
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() != std::size_t{4} * icon.width * icon.height)
    return nullptr;
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
  // The pixbuf holds its own reference to the bytes, so this one is released.
  g_bytes_unref(bytes);
  if (!pixbuf) return nullptr;
  if (icon.width != 16 || icon.height != 16)
    pixbuf = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_scale_simple(pixbuf.get(), 16, 16, GDK_INTERP_BILINEAR));
  return gtk_image_new_from_pixbuf(pixbuf.get());
}

// Pixels of the window's GDK coordinates per unit of `at`.
double to_gdk(GtkWidget* window, const host::menu::PopupPosition& at) {
  // Physical units are divided by the scale factor: at scale 2, x = 300 becomes 150. The max
  // guards against a zero factor.
  if (at.physical) return 1.0 / std::max(1, gtk_widget_get_scale_factor(window));
  double dpi = gdk_screen_get_resolution(gtk_widget_get_screen(window));
  // Other units are scaled from 96 dpi: at 144 dpi the factor is 1.5. An unknown resolution (zero
  // or less) leaves them unscaled.
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

}  // namespace

// Every '+'-separated part before the last becomes a GTK modifier tag, and an unknown modifier
// fails the whole parse. For example, "CmdOrCtrl+Shift+N" becomes "<Control><Shift>n". The loop
// stops when '+' is the last character, so "Ctrl++" leaves "+" as the key text. The result is
// false when gtk_accelerator_parse yields no key.
bool parse_accelerator(const std::string& text, guint* key, GdkModifierType* mods) {
  std::string gtk_form;
  std::string rest = text;
  std::size_t plus;
  while ((plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size()) {
    std::string mod = rest.substr(0, plus);
    std::transform(mod.begin(), mod.end(), mod.begin(), ::tolower);
    rest = rest.substr(plus + 1);
    if (mod == "cmdorctrl" || mod == "commandorcontrol" || mod == "ctrl" || mod == "control" ||
        mod == "cmd" || mod == "command")
      gtk_form += "<Control>";
    else if (mod == "shift")
      gtk_form += "<Shift>";
    else if (mod == "alt" || mod == "option")
      gtk_form += "<Alt>";
    else if (mod == "super" || mod == "meta")
      gtk_form += "<Super>";
    else
      return false;
  }
  // Single characters are lowercased, so "N" and "n" name the same key.
  if (rest.size() == 1) rest[0] = static_cast<char>(std::tolower(rest[0]));
  // Key names pages use that GTK spells differently.
  static const std::pair<const char*, const char*> kNames[] = {
      {"Plus", "plus"},      {"Minus", "minus"},        {"Enter", "Return"},
      {"Esc", "Escape"},     {"Space", "space"},        {"Backspace", "BackSpace"},
      {"PageUp", "Page_Up"}, {"PageDown", "Page_Down"}, {"Comma", "comma"},
      {"Period", "period"}};
  for (auto [page, gtk] : kNames)
    if (rest == page) rest = gtk;
  gtk_form += rest;
  gtk_accelerator_parse(gtk_form.c_str(), key, mods);
  return *key != 0;
}

// A predefined Separator becomes a bare separator with nothing else applied. A predefined item
// without text uses its predefined name as the label. Labels are mnemonic, so an underscore marks
// the access key. Submenus recurse through fill, predefined items call hooks_.predefined with
// their name and window, and other items call their own activate, if they have one.
GtkWidget* GtkMenuBackend::item_widget(const MenuEntry& e, const std::string& window_label) {
  if (e.kind == ItemKind::Predefined && e.predefined == "Separator")
    return gtk_separator_menu_item_new();
  std::string label = e.text.empty() && e.kind == ItemKind::Predefined ? e.predefined : e.text;
  GtkWidget* item = e.kind == ItemKind::Check ? gtk_check_menu_item_new_with_mnemonic(label.c_str())
                                              : gtk_menu_item_new_with_mnemonic(label.c_str());
  if (e.kind == ItemKind::Check)
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), e.checked);
  gtk_widget_set_sensitive(item, e.enabled);
  guint key = 0;
  GdkModifierType mods{};
  if (e.accelerator && parse_accelerator(*e.accelerator, &key, &mods)) {
    // Sets the shortcut text shown on the item's label.
    if (auto* accel = GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))))
      gtk_accel_label_set_accel(accel, key, mods);
  }
  if (e.icon) {
    if (GtkWidget* image = icon_image(*e.icon)) {
      // An icon before the label, in a box that replaces the plain label.
      GtkWidget* old = gtk_bin_get_child(GTK_BIN(item));
      // The extra reference keeps the label alive between its removal from the item and its
      // packing into the box. It is dropped when keep goes out of scope.
      auto keep = GObjectPtr<GtkWidget>::ref(old);
      gtk_container_remove(GTK_CONTAINER(item), old);
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(box), old, TRUE, TRUE, 0);
      gtk_container_add(GTK_CONTAINER(item), box);
    }
  }
  if (e.kind == ItemKind::Submenu) {
    GtkWidget* sub = gtk_menu_new();
    fill(GTK_MENU_SHELL(sub), e.items, window_label);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), sub);
  } else if (e.kind == ItemKind::Predefined) {
    // Copied into the closure, so activation does not reach back into the backend.
    auto predefined = hooks_.predefined;
    connect(item, "activate", [predefined, name = e.predefined, window_label] {
      if (predefined) predefined(name, window_label);
    });
  } else if (e.activate) {
    connect(item, "activate", e.activate);
  }
  return item;
}

void GtkMenuBackend::fill(GtkMenuShell* shell, const std::vector<MenuEntry>& items,
                          const std::string& window_label) {
  for (const auto& e : items) gtk_menu_shell_append(shell, item_widget(e, window_label));
}

// Does nothing when the window is unknown or not realized, because the popup needs its GdkWindow.
// The position is the given point scaled by to_gdk, else the pointer's position, else the window's
// top-left corner.
void GtkMenuBackend::show_popup(const MenuEntry& menu, const std::string& window_label,
                                std::optional<host::menu::PopupPosition> at) {
  GtkWindow* window = hooks_.find_window ? hooks_.find_window(window_label) : nullptr;
  if (!window || !gtk_widget_get_realized(GTK_WIDGET(window))) return;
  GtkWidget* popup = gtk_menu_new();
  fill(GTK_MENU_SHELL(popup), menu.items, window_label);
  gtk_widget_show_all(popup);
  gtk_menu_attach_to_widget(GTK_MENU(popup), GTK_WIDGET(window), nullptr);
  // Destroyed once closed; later, so that the picked item still runs.
  connect(popup, "deactivate", [popup] {
    // The menu is passed as idle data with no destroy notify. The closure that holds it is freed
    // together with the popup.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer menu) {
          gtk_widget_destroy(GTK_WIDGET(menu));
          return G_SOURCE_REMOVE;
        },
        popup, nullptr);
  });
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  GdkRectangle rect{0, 0, 1, 1};
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk_window));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (at) {
    double f = to_gdk(GTK_WIDGET(window), *at);
    rect.x = static_cast<int>(at->x * f);
    rect.y = static_cast<int>(at->y * f);
  } else if (pointer) {
    gdk_window_get_device_position(gdk_window, pointer, &rect.x, &rect.y, nullptr);
  }
  // GTK wants the event that opened the menu to grab the pointer; a page's
  // call has none, so one is made up for the window.
  CHandle<GdkEvent, gdk_event_free> trigger(gdk_event_new(GDK_BUTTON_PRESS));
  // gdk_event_free releases the event's window, so the window gets an extra reference here.
  trigger->button.window = GDK_WINDOW(g_object_ref(gdk_window));
  trigger->button.time = GDK_CURRENT_TIME;
  // Button 3, as a right click would report.
  trigger->button.button = 3;
  if (pointer) gdk_event_set_device(trigger.get(), pointer);
  gtk_menu_popup_at_rect(GTK_MENU(popup), gdk_window, &rect, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, trigger.get());
}

GtkWidget* GtkMenuBackend::menu_bar_of(GtkWindow* window) {
  return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kBarKey));
}

// On the first install, the window's existing child moves into a new vertical box. The child is
// packed at the end, so a bar packed at the start sits above it. Each call destroys the previous
// bar before building a new one. A null menu leaves the box in place with no bar.
void GtkMenuBackend::install(const std::string& window_label, const MenuEntry* menu) {
  GtkWindow* window = hooks_.find_window ? hooks_.find_window(window_label) : nullptr;
  if (!window) return;
  auto* box = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), kBoxKey));
  if (!box) {
    // The window's content moves into a box, under the menu bar.
    box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(window))) {
      auto keep = GObjectPtr<GtkWidget>::ref(child);
      gtk_container_remove(GTK_CONTAINER(window), child);
      gtk_box_pack_end(GTK_BOX(box), child, TRUE, TRUE, 0);
    }
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show(box);
    g_object_set_data(G_OBJECT(window), kBoxKey, box);
  }
  if (GtkWidget* old = menu_bar_of(window)) gtk_widget_destroy(old);
  // Cleared even when no bar existed, so a null menu leaves no stale pointer behind.
  g_object_set_data(G_OBJECT(window), kBarKey, nullptr);
  if (!menu) return;
  GtkWidget* bar = gtk_menu_bar_new();
  fill(GTK_MENU_SHELL(bar), menu->items, window_label);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
  g_object_set_data(G_OBJECT(window), kBarKey, bar);
}

void GtkMenuBackend::popup(MenuEntry menu, std::string window_label,
                           std::optional<host::menu::PopupPosition> at) {
  // The entry and label are moved into the closure, because the main thread may run it after the
  // caller's values are gone.
  hooks_.main_thread->post([weak = weak_from_this(), menu = std::move(menu),
                            window_label = std::move(window_label), at] {
    if (auto self = weak.lock()) self->show_popup(menu, window_label, at);
  });
}

// nullopt clears the window's own menu and falls back to the app menu, or to no bar when there is
// no app menu.
void GtkMenuBackend::set_window_menu(std::string window_label, std::optional<MenuEntry> menu) {
  hooks_.main_thread->post(
      [weak = weak_from_this(), window_label = std::move(window_label), menu = std::move(menu)] {
        auto self = weak.lock();
        if (!self) return;
        self->has_own_menu_[window_label] = menu.has_value();
        const MenuEntry* shown = menu ? &*menu : (self->app_menu_ ? &*self->app_menu_ : nullptr);
        self->install(window_label, shown);
      });
}

// Stores the menu for later set_window_menu calls. It also reinstalls the bar on each listed
// window without a menu of its own. operator[] adds false for labels never seen, so those windows
// follow the app menu. Without a window_labels hook, nothing is reinstalled.
void GtkMenuBackend::set_app_menu(std::optional<MenuEntry> menu) {
  hooks_.main_thread->post([weak = weak_from_this(), menu = std::move(menu)] {
    auto self = weak.lock();
    if (!self) return;
    self->app_menu_ = menu;
    if (!self->hooks_.window_labels) return;
    for (const auto& label : self->hooks_.window_labels())
      if (!self->has_own_menu_[label]) self->install(label, menu ? &*menu : nullptr);
  });
}

}  // namespace nuvrel::platform::gtk
