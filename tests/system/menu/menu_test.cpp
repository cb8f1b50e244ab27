// Menus built by the GTK backend in a real window: the menu bar above the
// content, item states, accelerators, activation and context menus.
#include "host/platform/gtk/menu.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace nuvrel::platform::gtk {
namespace {

using host::menu::ItemKind;
using host::menu::MenuEntry;

// Runs posted work at once, so the backend's main-thread work is done when its call returns.
class SameThread : public MainThread {
 public:
  void post(std::function<void()> work) override { work(); }
};

// Drains pending GTK events without blocking, so mapping, allocation and popup closing are done
// before the assertions.
void pump() {
  while (gtk_events_pending()) gtk_main_iteration();
}

MenuEntry item(ItemKind kind, std::string text, std::function<void()> activate = {}) {
  MenuEntry e;
  e.kind = kind;
  e.text = std::move(text);
  e.activate = std::move(activate);
  return e;
}

// A predefined entry carries only its name, with no text or action.
MenuEntry predefined(std::string name) {
  MenuEntry e;
  e.kind = ItemKind::Predefined;
  e.predefined = std::move(name);
  return e;
}

// Frees the list returned by GTK but not the widgets in it.
std::vector<GtkWidget*> children(GtkWidget* container) {
  std::vector<GtkWidget*> out;
  GList* list = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* l = list; l; l = l->next) out.push_back(GTK_WIDGET(l->data));
  g_list_free(list);
  return out;
}

// A missing label reads as "".
std::string label_of(GtkWidget* menu_item) {
  const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(menu_item));
  return text ? text : "";
}

class GtkMenuTest : public ::testing::Test {
 protected:
  // The window is shown and pumped before the backend exists. find_window knows only "main", and
  // the predefined hook records each call as "name@window".
  void SetUp() override {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    content_ = gtk_label_new("content");
    gtk_container_add(GTK_CONTAINER(window_), content_);
    gtk_window_set_default_size(GTK_WINDOW(window_), 400, 300);
    gtk_widget_show_all(window_);
    pump();
    GtkMenuBackend::Hooks hooks;
    hooks.main_thread = &main_thread_;
    hooks.find_window = [this](const std::string& label) -> GtkWindow* {
      return label == "main" ? GTK_WINDOW(window_) : nullptr;
    };
    hooks.window_labels = [] { return std::vector<std::string>{"main"}; };
    hooks.predefined = [this](const std::string& name, const std::string& window) {
      predefined_.push_back(name + "@" + window);
    };
    backend_ = std::make_shared<GtkMenuBackend>(hooks);
  }
  void TearDown() override {
    gtk_widget_destroy(window_);
    pump();
  }

  // A Menu root with one submenu of six entries: an item with an accelerator, a separator, a
  // checked check item, a disabled item, an icon item and the predefined Copy.
  MenuEntry sample() {
    MenuEntry file = item(ItemKind::Submenu, "_Fichier");
    MenuEntry open = item(ItemKind::MenuItem, "Ouvrir", [this] { ++opened_; });
    open.accelerator = "CmdOrCtrl+Shift+O";
    MenuEntry dark = item(ItemKind::Check, "Sombre", [this] { ++toggled_; });
    dark.checked = true;
    MenuEntry off = item(ItemKind::MenuItem, "Indisponible");
    off.enabled = false;
    MenuEntry icon = item(ItemKind::Icon, "Image");
    // 4 bytes per pixel for a 2 by 2 image: 4 × 2 × 2 = 16 bytes.
    icon.icon = host::menu::IconData{std::string(4 * 2 * 2, '\x7F'), 2, 2};
    file.items = {open, predefined("Separator"), dark, off, icon, predefined("Copy")};
    MenuEntry root;
    root.kind = ItemKind::Menu;
    root.items = {file};
    return root;
  }

  SameThread main_thread_;
  GtkWidget* window_ = nullptr;
  GtkWidget* content_ = nullptr;
  std::shared_ptr<GtkMenuBackend> backend_;
  int opened_ = 0;
  int toggled_ = 0;
  std::vector<std::string> predefined_;
};

TEST_F(GtkMenuTest, MenuBarSitsAboveTheContent) {
  backend_->set_window_menu("main", sample());
  pump();
  GtkWidget* bar = GtkMenuBackend::menu_bar_of(GTK_WINDOW(window_));
  ASSERT_TRUE(bar);
  ASSERT_TRUE(GTK_IS_MENU_BAR(bar));
  EXPECT_TRUE(gtk_widget_get_mapped(bar));
  // The backend puts a box in the window holding the bar and the original content.
  GtkWidget* box = gtk_bin_get_child(GTK_BIN(window_));
  auto rows = children(box);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], bar);
  EXPECT_EQ(rows[1], content_);
  GtkAllocation bar_box, content_box;
  gtk_widget_get_allocation(bar, &bar_box);
  gtk_widget_get_allocation(content_, &content_box);
  EXPECT_GT(bar_box.height, 0);
  // The content starts at or below the bar's bottom edge, so the bar is really above it.
  EXPECT_GE(content_box.y, bar_box.y + bar_box.height);

  auto top = children(bar);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(label_of(top[0]), "_Fichier");
  GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(top[0]));
  ASSERT_TRUE(sub);
  auto items = children(sub);
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(label_of(items[0]), "Ouvrir");
  EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(items[1]));
  ASSERT_TRUE(GTK_IS_CHECK_MENU_ITEM(items[2]));
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(items[2])));
  EXPECT_FALSE(gtk_widget_get_sensitive(items[3]));
  EXPECT_TRUE(gtk_widget_get_sensitive(items[0]));
  // The predefined Copy entry gets its name as its label.
  EXPECT_EQ(label_of(items[5]), "Copy");

  guint key = 0;
  GdkModifierType mods{};
  gtk_accel_label_get_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(items[0]))), &key, &mods);
  EXPECT_EQ(key, GDK_KEY_o);
  // CmdOrCtrl resolves to Control here.
  EXPECT_EQ(mods, GDK_CONTROL_MASK | GDK_SHIFT_MASK);

  gtk_menu_item_activate(GTK_MENU_ITEM(items[0]));
  gtk_menu_item_activate(GTK_MENU_ITEM(items[2]));
  // Copy has no action of its own and reaches the predefined hook together with the window label.
  gtk_menu_item_activate(GTK_MENU_ITEM(items[5]));
  EXPECT_EQ(opened_, 1);
  EXPECT_EQ(toggled_, 1);
  EXPECT_EQ(predefined_, std::vector<std::string>{"Copy@main"});
}

TEST_F(GtkMenuTest, ReplacingAndRemovingAndTheAppMenu) {
  backend_->set_window_menu("main", sample());
  MenuEntry other;
  other.kind = ItemKind::Menu;
  other.items = {item(ItemKind::MenuItem, "Autre")};
  backend_->set_window_menu("main", other);
  pump();
  GtkWidget* bar = GtkMenuBackend::menu_bar_of(GTK_WINDOW(window_));
  ASSERT_TRUE(bar);
  EXPECT_EQ(label_of(children(bar).at(0)), "Autre");
  // Replacing the menu reuses the layout: still two rows, not three.
  EXPECT_EQ(children(gtk_bin_get_child(GTK_BIN(window_))).size(), 2u);

  // The app menu does not replace a window's own menu...
  backend_->set_app_menu(sample());
  EXPECT_EQ(label_of(children(GtkMenuBackend::menu_bar_of(GTK_WINDOW(window_))).at(0)), "Autre");
  // ...but shows once the window has none.
  backend_->set_window_menu("main", std::nullopt);
  pump();
  ASSERT_TRUE(GtkMenuBackend::menu_bar_of(GTK_WINDOW(window_)));
  EXPECT_EQ(label_of(children(GtkMenuBackend::menu_bar_of(GTK_WINDOW(window_))).at(0)), "_Fichier");
  // With neither a window menu nor an app menu, the bar goes away and the content stays shown.
  backend_->set_app_menu(std::nullopt);
  pump();
  EXPECT_FALSE(GtkMenuBackend::menu_bar_of(GTK_WINDOW(window_)));
  EXPECT_TRUE(gtk_widget_get_mapped(content_));
}

TEST_F(GtkMenuTest, ContextMenuOpensAndRunsThePickedItem) {
  MenuEntry menu;
  menu.kind = ItemKind::Menu;
  menu.items = {item(ItemKind::MenuItem, "Un", [this] { ++opened_; })};
  // Shows a context menu attached to the window at 30, 40.
  backend_->popup(menu, "main", host::menu::PopupPosition{30, 40, false});
  pump();
  GList* attached = gtk_menu_get_for_attach_widget(window_);
  ASSERT_EQ(g_list_length(attached), 1u);
  GtkWidget* popup = GTK_WIDGET(attached->data);
  EXPECT_TRUE(gtk_widget_get_mapped(popup));
  gtk_menu_shell_activate_item(GTK_MENU_SHELL(popup), children(popup).at(0), TRUE);
  pump();
  EXPECT_EQ(opened_, 1);
  // Closed and gone afterwards.
  EXPECT_EQ(g_list_length(gtk_menu_get_for_attach_widget(window_)), 0u);

  backend_->popup(menu, "nowhere", std::nullopt);  // no such window: nothing happens
  backend_->popup(menu, "main", std::nullopt);     // at the pointer
  pump();
  EXPECT_EQ(g_list_length(gtk_menu_get_for_attach_widget(window_)), 1u);
}

// Cases with key 0 must fail to parse: an unknown modifier and the empty string.
TEST(AcceleratorTest, Forms) {
  struct Case {
    const char* text;
    guint key;
    GdkModifierType mods;
  };
  const Case cases[] = {
      {"CmdOrCtrl+Q", GDK_KEY_q, GDK_CONTROL_MASK},
      {"Shift+Alt+F4", GDK_KEY_F4, GdkModifierType(GDK_SHIFT_MASK | GDK_MOD1_MASK)},
      {"Super+a", GDK_KEY_a, GDK_SUPER_MASK},
      {"Ctrl+Plus", GDK_KEY_plus, GDK_CONTROL_MASK},
      {"Hyper+X", 0, GdkModifierType(0)},
      {"", 0, GdkModifierType(0)},
  };
  for (const auto& c : cases) {
    guint key = 0;
    GdkModifierType mods{};
    bool ok = parse_accelerator(c.text, &key, &mods);
    // Parsing is expected to succeed exactly when the case names a key.
    EXPECT_EQ(ok, c.key != 0) << c.text;
    if (ok) {
      EXPECT_EQ(key, c.key) << c.text;
      EXPECT_EQ(mods, c.mods) << c.text;
    }
  }
}

}  // namespace
}  // namespace nuvrel::platform::gtk

int main(int argc, char** argv) {
  // GTK is initialised before the tests run, because SetUp creates real windows.
  gtk_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
