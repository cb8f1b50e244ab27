/*
 * Drives MenuGroup through its commands against a FakeBackend that records popups, per-window
 * menus and the app menu. A fixture webview labelled "main" is the caller of every command. Most
 * commands take a rid plus the kind the caller expects, and a rid given with the wrong kind is
 * refused as an invalid id. The tests build a menu, list and edit it, and check that failed edits
 * leave it unchanged. They also show that installed menus reflect later edits and that activating
 * an item runs a callback script in the page.
 */
#include <gtest/gtest.h>

#include "fake_ports.h"
#include "host/commands/image.h"
#include "host/commands/menu.h"

namespace nuvrel::host::menu {
namespace {

using namespace nuvrel::testing;

struct FakeBackend : MenuBackend {
  // Each popup is stored with its menu, its target window and its optional position, so tests can
  // check all three.
  void popup(MenuEntry menu, std::string window, std::optional<PopupPosition> at) override {
    popups.push_back({std::move(menu), std::move(window), at});
  }
  void set_window_menu(std::string window, std::optional<MenuEntry> menu) override {
    // Indexing by label keeps only the latest menu set for each window; a nullopt entry means the
    // menu was cleared.
    window_menus[window] = std::move(menu);
  }
  void set_app_menu(std::optional<MenuEntry> menu) override { app = std::move(menu); }

  struct Popup {
    MenuEntry menu;
    std::string window;
    std::optional<PopupPosition> at;
  };
  std::vector<Popup> popups;
  std::map<std::string, std::optional<MenuEntry>> window_menus;
  std::optional<MenuEntry> app;
};

class MenuGroupTest : public ::testing::Test {
 protected:
  MenuGroupTest()
      : backend_(std::make_shared<FakeBackend>()),
        group_(backend_),
        page_(make_webview("main", "main")) {}

  // Every call comes from page_.context, so commands that take no window default to "main".
  Reply call(std::string_view command, const Json& body) {
    return call_group(group_, command, body, page_.context);
  }
  // On an error this records a failed expectation and returns null JSON, so the rest of the test
  // keeps running.
  Json ok(std::string_view command, const Json& body) {
    auto r = call(command, body);
    EXPECT_FALSE(r.is_error()) << command << ": " << r.body();
    return r.is_error() ? Json() : reply_value(r);
  }
  std::string err(std::string_view command, const Json& body) {
    auto r = call(command, body);
    EXPECT_TRUE(r.is_error()) << command << " " << body;
    // The error text is a JSON string, so a non-string error body would throw here.
    return reply_value(r).get<std::string>();
  }
  // Builds a Menu of three entries: an item with an accelerator, a separator and a checked item.
  // The reply is an array whose element 0 is the menu's rid.
  Json menu_with_two_items() {
    return ok("new", {{"kind", "Menu"},
                      {"options",
                       {{"items",
                         {{{"id", "open"}, {"text", "Ouvrir"}, {"accelerator", "CmdOrCtrl+O"}},
                          {{"item", "Separator"}},
                          {{"id", "dark"}, {"text", "Sombre"}, {"checked", true}}}}}}});
  }

  std::shared_ptr<FakeBackend> backend_;
  MenuGroup group_;
  FakeWebviewHandle page_;
};

TEST_F(MenuGroupTest, BuildListAndEdit) {
  auto menu = menu_with_two_items();
  ASSERT_TRUE(menu.is_array());
  uint32_t rid = menu[0];
  // Each entry of the items reply is [rid, id, kind], and the separator is listed as "Predefined".
  auto items = ok("items", {{"rid", rid}, {"kind", "Menu"}});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0][1], "open");
  EXPECT_EQ(items[0][2], "MenuItem");
  EXPECT_EQ(items[1][2], "Predefined");
  EXPECT_EQ(items[2][2], "Check");
  uint32_t check = items[2][0];
  EXPECT_EQ(ok("is_checked", {{"rid", check}}), true);
  ok("set_checked", {{"rid", check}, {"checked", false}});
  EXPECT_EQ(ok("is_checked", {{"rid", check}}), false);
  EXPECT_EQ(ok("text", {{"rid", items[0][0]}, {"kind", "MenuItem"}}), "Ouvrir");
  ok("set_text", {{"rid", items[0][0]}, {"kind", "MenuItem"}, {"text", "Open"}});
  EXPECT_EQ(ok("text", {{"rid", items[0][0]}, {"kind", "MenuItem"}}), "Open");
  // get finds a child by its id string and returns the same triple as items, or null when no child
  // has that id.
  EXPECT_EQ(ok("get", {{"rid", rid}, {"kind", "Menu"}, {"id", "dark"}}), items[2]);
  EXPECT_TRUE(ok("get", {{"rid", rid}, {"kind", "Menu"}, {"id", "nope"}}).is_null());

  // remove_at returns the removed child, while an out-of-range position returns null rather than
  // an error.
  EXPECT_EQ(ok("remove_at", {{"rid", rid}, {"kind", "Menu"}, {"position", 1}}), items[1]);
  EXPECT_TRUE(ok("remove_at", {{"rid", rid}, {"kind", "Menu"}, {"position", 9}}).is_null());
  // The separator goes back in at position 0 and "open" is removed, leaving [separator, dark];
  // both keep their original rids.
  ok("insert",
     {{"rid", rid}, {"kind", "Menu"}, {"items", {{items[1][0], "Predefined"}}}, {"position", 0}});
  ok("remove", {{"rid", rid}, {"kind", "Menu"}, {"item", {items[0][0], "MenuItem"}}});
  auto after = ok("items", {{"rid", rid}, {"kind", "Menu"}});
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0], items[1]);
  EXPECT_EQ(after[1], items[2]);
}

TEST_F(MenuGroupTest, Refusals) {
  auto menu = menu_with_two_items();
  uint32_t rid = menu[0];
  auto item = ok("new", {{"kind", "MenuItem"}, {"options", {{"text", "x"}}}});
  uint32_t item_rid = item[0];
  const std::string bad_rid = "The resource id " + std::to_string(rid) + " is invalid.";
  // Each case is a command, its body and the exact error text, and an empty text only requires an
  // error. A menu rid asked for as "Submenu" reads as an invalid id. A plain item has no children,
  // and a Menu cannot be appended into a Menu. With three children, positions 0 to 3 are valid, so
  // 4 is past the end. An item entry given as a bare number instead of a [rid, kind] pair must
  // fail.
  const std::pair<std::pair<const char*, Json>, std::string> cases[] = {
      {{"items", {{"rid", rid}, {"kind", "Submenu"}}}, bad_rid},
      {{"items", {{"rid", item_rid}, {"kind", "MenuItem"}}}, "unexpected menu item kind"},
      {{"append", {{"rid", rid}, {"kind", "Menu"}, {"items", {{rid, "Menu"}}}}},
       "unexpected menu item kind"},
      {{"is_enabled", {{"rid", rid}, {"kind", "Menu"}}}, "unexpected menu item kind"},
      {{"is_checked", {{"rid", item_rid}}},
       "The resource id " + std::to_string(item_rid) + " is invalid."},
      {{"text", {{"rid", 999}, {"kind", "MenuItem"}}}, "The resource id 999 is invalid."},
      {{"insert", {{"rid", rid}, {"kind", "Menu"}, {"items", Json::array()}, {"position", 4}}},
       "menu error: position 4 is past the end of the menu"},
      {{"remove", {{"rid", rid}, {"kind", "Menu"}, {"item", {item_rid, "MenuItem"}}}},
       "menu error: the item is not a child of this menu"},
      {{"items", {{"rid", rid}}},
       "invalid args `kind` for command `items`: command items missing required key kind"},
      {{"new", {{"kind", "Tray"}}},
       "invalid args `kind` for command `new`: unknown variant `Tray`, expected one of `Menu`, "
       "`MenuItem`, `Predefined`, `Submenu`, `Check`, `Icon`"},
      {{"new", {{"kind", "Predefined"}, {"options", {{"item", "Explode"}}}}},
       "invalid args `options` for command `new`: unknown predefined menu item `Explode`"},
      {{"append", {{"rid", rid}, {"kind", "Menu"}, {"items", {{4242, "MenuItem"}}}}},
       "The resource id 4242 is invalid."},
      {{"new", {{"kind", "MenuItem"}, {"handler", "__CHANNEL__:x"}}},
       "invalid args `options` for command `new`: invalid channel value `__CHANNEL__:x`, "
       "expected a string in the `__CHANNEL__:ID` format"},
      {{"append", {{"rid", rid}, {"kind", "Menu"}, {"items", {5}}}}, ""},
  };
  for (const auto& [input, expected] : cases) {
    auto text = err(input.first, input.second);
    if (!expected.empty()) {
      EXPECT_EQ(text, expected) << input.first << " " << input.second;
    }
  }
  // Failed edits leave the menu as it was.
  EXPECT_EQ(ok("items", {{"rid", rid}, {"kind", "Menu"}}).size(), 3u);
}

TEST_F(MenuGroupTest, WindowAndAppMenusReturnThePreviousOne) {
  auto first = menu_with_two_items();
  auto second = ok("create_default", Json::object());
  // With no window given, the caller's window "main" is used. The previous menu is returned, or
  // null when none was installed.
  EXPECT_TRUE(ok("set_as_window_menu", {{"rid", first[0]}}).is_null());
  ASSERT_TRUE(backend_->window_menus["main"]);
  EXPECT_EQ(backend_->window_menus["main"]->items.size(), 3u);
  // The menu being replaced is returned in the same [rid, kind] shape that "new" gave.
  EXPECT_EQ(ok("set_as_window_menu", {{"rid", second[0]}, {"window", "main"}}), first);
  EXPECT_EQ(backend_->window_menus["main"]->items.at(0).text, "File");
  EXPECT_TRUE(ok("set_as_app_menu", {{"rid", first[0]}}).is_null());
  EXPECT_EQ(ok("set_as_app_menu", {{"rid", second[0]}}), first);
  // Installed menus follow later edits.
  auto file = ok("items", {{"rid", second[0]}, {"kind", "Menu"}})[0];
  ok("set_text", {{"rid", file[0]}, {"kind", "Submenu"}, {"text", "Fichier"}});
  EXPECT_EQ(backend_->window_menus["main"]->items.at(0).text, "Fichier");
  EXPECT_EQ(backend_->app->items.at(0).text, "Fichier");
  // Setting the help menu answers null.
  EXPECT_TRUE(ok("set_as_help_menu_for_nsapp", {{"rid", first[0]}}).is_null());
}

TEST_F(MenuGroupTest, PopupAndActivation) {
  auto menu = menu_with_two_items();
  // The handler "__CHANNEL__:7" binds the item to callback id 7 in the page.
  auto channel_item = ok("new", {{"kind", "Check"},
                                 {"options", {{"id", "c"}, {"text", "C"}, {"checked", false}}},
                                 {"handler", "__CHANNEL__:7"}});
  ok("append", {{"rid", menu[0]}, {"kind", "Menu"}, {"items", {{channel_item[0], "Check"}}}});
  ok("popup", {{"rid", menu[0]}, {"kind", "Menu"}, {"at", {{"Physical", {{"x", 10}, {"y", 20}}}}}});
  ASSERT_EQ(backend_->popups.size(), 1u);
  const auto& p = backend_->popups[0];
  EXPECT_EQ(p.window, "main");
  ASSERT_TRUE(p.at);
  EXPECT_TRUE(p.at->physical);
  EXPECT_EQ(p.at->x, 10);
  ASSERT_EQ(p.menu.items.size(), 4u);
  // Clearing the recorded scripts first leaves only the script produced by the activation.
  page_.view->scripts.clear();
  // Activating the appended check item sends the callback id with the item's id as message, and it
  // also flips checked from false to true.
  p.menu.items[3].activate();
  ASSERT_EQ(page_.view->scripts.size(), 1u);
  EXPECT_EQ(page_.view->scripts[0],
            "window.__TOLVANE_INTERNALS__.runCallback(7, { message: \"c\", index: 0 })");
  EXPECT_EQ(ok("is_checked", {{"rid", channel_item[0]}}), true);
  // With no "at", the popup carries no position, and an explicit window overrides the caller's.
  ok("popup", {{"rid", menu[0]}, {"kind", "Menu"}, {"window", "other"}});
  EXPECT_FALSE(backend_->popups[1].at);
  EXPECT_EQ(backend_->popups[1].window, "other");
}

TEST_F(MenuGroupTest, Icons) {
  // A 1x1 image needs four rgba bytes, and it is added to the same resource table the menu
  // commands read.
  auto image = std::make_shared<Image>(std::string(4, '\xFF'), 1, 1);
  uint32_t image_rid = page_.context->resources().add(image);
  auto icon = ok("new", {{"kind", "Icon"}, {"options", {{"text", "i"}, {"icon", image_rid}}}});
  // A null icon clears the icon, while an unknown image rid is refused.
  ok("set_icon", {{"rid", icon[0]}, {"kind", "Icon"}, {"icon", nullptr}});
  EXPECT_EQ(err("set_icon", {{"rid", icon[0]}, {"kind", "Icon"}, {"icon", 4242}}),
            "The resource id 4242 is invalid.");
  // When the icon item is asked for as "MenuItem", the error names the item's rid, not the
  // image's.
  EXPECT_EQ(err("set_icon", {{"rid", icon[0]}, {"kind", "MenuItem"}, {"icon", image_rid}}),
            "The resource id " + std::to_string(icon[0].get<uint32_t>()) + " is invalid.");
}

}  // namespace
}  // namespace nuvrel::host::menu
