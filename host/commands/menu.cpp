/*
 * Implements the menu command group on Nodes kept in the calling webview's resource table, each
 * addressed by a rid plus its kind. Nodes are built from JSON descriptions or picked up by [rid,
 * kind] references, then linked, unlinked, read and changed by commands. handle accepts only known
 * command names and runs each one under mutex_ through a per-call Commands helper. After a
 * successful changing command it pushes fresh snapshots of the installed app and window menus to
 * the backend. snapshot copies a node tree into MenuEntry values whose activate callback flips
 * check items and sends the item's id through its handler channel.
 */
#include "host/commands/menu.h"

#include <algorithm>
#include <array>

#include "host/bridge/args.h"
#include "host/bridge/webview_context.h"
#include "host/commands/image.h"

namespace nuvrel::host::menu {
namespace {

// This text is returned whenever a node exists but its kind does not fit the command, e.g. a Menu
// given where a child or a container is expected.
constexpr std::string_view kUnexpectedKind = "unexpected menu item kind";

// Pairs each kind with its name on the wire; kind_from_name and kind_name both scan this table in
// order.
constexpr std::array<std::pair<ItemKind, std::string_view>, 6> kKinds = {{
    {ItemKind::Menu, "Menu"},
    {ItemKind::MenuItem, "MenuItem"},
    {ItemKind::Predefined, "Predefined"},
    {ItemKind::Submenu, "Submenu"},
    {ItemKind::Check, "Check"},
    {ItemKind::Icon, "Icon"},
}};

// These are the only names create accepts for a Predefined item; any other name, the empty one
// included, is rejected.
constexpr std::array<std::string_view, 18> kPredefined = {
    "Separator", "Copy",        "Cut",      "Paste",      "SelectAll", "Undo",
    "Redo",      "Minimize",    "Maximize", "Fullscreen", "Hide",      "HideOthers",
    "ShowAll",   "CloseWindow", "Quit",     "About",      "Services",  "BringAllToFront"};

// Only Menu and Submenu nodes hold children; create reads "items" only for these two kinds.
bool is_container(ItemKind k) { return k == ItemKind::Menu || k == ItemKind::Submenu; }

// A non-string gets a type error, and an unknown string gets an error listing all six accepted
// names.
Result<ItemKind> decode_kind(const Json& value) {
  if (!value.is_string()) return fail(invalid_type(value, "a menu item kind"));
  auto kind = kind_from_name(value.get<std::string>());
  if (!kind)
    return fail("unknown variant `" + value.get<std::string>() +
                "`, expected one of `Menu`, `MenuItem`, `Predefined`, `Submenu`, `Check`, "
                "`Icon`");
  return *kind;
}

// Accepts either a non-negative integer rid of an Image in the table, whose bytes and size are
// copied, or an inline object {rgba, width, height}.
Result<IconData> image_from_json(const Json& value, ResourceTable& table) {
  // Negative integers are ruled out before reading the value as unsigned; a rid above UINT32_MAX
  // is never looked up and fails.
  if (value.is_number_integer() && value.get<int64_t>() >= 0) {
    auto rid = value.get<uint64_t>();
    auto image = rid <= UINT32_MAX ? table.get_as<Image>(static_cast<uint32_t>(rid)) : nullptr;
    if (!image) return fail(invalid_resource(static_cast<uint32_t>(rid)));
    return IconData{image->rgba(), image->width(), image->height()};
  }
  // An absent width or height is handed to the decoder as a null value.
  if (value.is_object() && value.contains("rgba")) {
    auto rgba = ArgDecoder<std::vector<uint8_t>>::decode(value["rgba"]);
    if (!rgba) return fail(rgba.error());
    auto w = ArgDecoder<uint32_t>::decode(value.value("width", Json()));
    if (!w) return fail(w.error());
    auto h = ArgDecoder<uint32_t>::decode(value.value("height", Json()));
    if (!h) return fail(h.error());
    // Four bytes per pixel, so a 2x2 icon needs exactly 16 rgba bytes.
    if (rgba->size() != uint64_t{4} * *w * *h) return fail("rgba length does not match the size");
    return IconData{std::string(rgba->begin(), rgba->end()), *w, *h};
  }
  return fail(invalid_type(value, "an image resource id or {rgba, width, height}"));
}

}  // namespace

std::optional<ItemKind> kind_from_name(std::string_view name) {
  for (const auto& [k, n] : kKinds)
    if (n == name) return k;
  return std::nullopt;
}

// Returns an empty view for a kind that is not in kKinds.
std::string_view kind_name(ItemKind kind) {
  for (const auto& [k, n] : kKinds)
    if (k == kind) return n;
  return {};
}

// One call of the group; holds what every command needs.
struct Commands {
  // Used for the id counter, the backend and the installed menus.
  MenuGroup& group;
  Invocation& call;
  Args args;
  // This is the calling webview's table, so rids resolve only among that webview's resources.
  ResourceTable& table;

  // Replies name a node as [rid, id, kind name] or as [rid, id].
  static Json triple(const Node& n) { return Json{n.rid, n.id, kind_name(n.item_kind())}; }
  static Json pair(const Node& n) { return Json{n.rid, n.id}; }

  // The counter lives on the group and is post-incremented under mutex_, which handle holds while
  // commands run.
  std::string next_id() { return std::to_string(group.next_menu_id_++); }

  // Fails with invalid_resource when the rid has no Node or, if a kind is given, the node's kind
  // differs; with no kind, any node matches.
  Result<std::shared_ptr<Node>> lookup(uint32_t rid, std::optional<ItemKind> kind) {
    auto node = table.get_as<Node>(rid);
    if (!node || (kind && node->item_kind() != *kind)) return fail(invalid_resource(rid));
    return node;
  }

  // `rid` and `kind` of the addressed menu or item.
  Result<std::shared_ptr<Node>> addressed() {
    auto rid = args.required<uint32_t>("rid");
    if (!rid) return fail(rid.error());
    auto kind = args.required_with<ItemKind>("kind", decode_kind);
    if (!kind) return fail(kind.error());
    return lookup(*rid, *kind);
  }

  // Like addressed, but also requires a Menu or Submenu, since the callers read or change items.
  Result<std::shared_ptr<Node>> addressed_container() {
    auto node = addressed();
    if (!node) return node;
    if (!is_container((*node)->item_kind())) return fail(std::string(kUnexpectedKind));
    return node;
  }

  // Fills a new node from an item description.
  // Errors of the description's form come as "invalid args" texts for `key`;
  // resource and kind errors as they are.
  Result<std::shared_ptr<Node>> create(ItemKind kind, const Json& options, std::string_view key) {
    // Wraps a reason as an invalid-args failure naming the top-level argument key.
    auto bad = [&](const std::string& reason) { return fail(args.failure(key, reason)); };
    if (!options.is_null() && !options.is_object())
      return bad(invalid_type(options, "a menu item description"));
    // A null description counts as an empty object, so every field falls back to its default.
    const Json o = options.is_null() ? Json::object() : options;
    auto node = std::make_shared<Node>(kind);
    const std::string field_key(key);
    // An absent or null field leaves the text unchanged; a non-string is reported with the field
    // name in front, e.g. "text: ...".
    auto text = [&](const char* key) -> Result<void> {
      if (!o.contains(key) || o[key].is_null()) return {};
      auto t = ArgDecoder<std::string>::decode(o[key]);
      if (!t) return fail(args.failure(field_key, std::string(key) + ": " + t.error()));
      node->text = *t;
      return {};
    };
    if (auto r = text("text"); !r) return fail(r.error());
    // Without an id, one is drawn from the group counter; a given id must be a string.
    if (o.contains("id") && !o["id"].is_null()) {
      if (!o["id"].is_string()) return bad("id: " + invalid_type(o["id"], "a string"));
      node->id = o["id"].get<std::string>();
    } else {
      node->id = next_id();
    }
    // enabled and checked are handled alike for every kind, so a non-Check item may still carry a
    // checked value.
    for (auto [key, field] : {std::pair{"enabled", &node->enabled}, {"checked", &node->checked}}) {
      if (!o.contains(key) || o[key].is_null()) continue;
      if (!o[key].is_boolean())
        return bad(std::string(key) + ": " + invalid_type(o[key], "a boolean"));
      *field = o[key].get<bool>();
    }
    // An accelerator that is not a string is ignored rather than rejected.
    if (o.contains("accelerator") && o["accelerator"].is_string())
      node->accelerator = o["accelerator"].get<std::string>();
    // Icon errors are passed on as they are, not wrapped for the key.
    if (o.contains("icon") && !o["icon"].is_null()) {
      auto icon = image_from_json(o["icon"], table);
      if (!icon) return fail(icon.error());
      node->icon = std::move(*icon);
    }
    // item may be a name string or a one-key object whose key is the name, e.g. {"About": {...}}
    // gives "About"; any other shape leaves the name empty, which then fails the lookup in
    // kPredefined.
    if (kind == ItemKind::Predefined) {
      const Json& item = o.contains("item") ? o["item"] : Json();
      std::string name;
      if (item.is_string()) name = item.get<std::string>();
      if (item.is_object() && item.size() == 1) name = item.begin().key();  // {"About": {...}}
      if (std::find(kPredefined.begin(), kPredefined.end(), name) == kPredefined.end())
        return bad("unknown predefined menu item `" + name + "`");
      node->predefined = name;
    }
    // The handler is opened as a channel for the calling caller; activate in snapshot later sends
    // the item id through it.
    if (o.contains("handler") && !o["handler"].is_null()) {
      auto channel = Channel::open(o["handler"], call.caller);
      if (!channel) return bad(channel.error());
      node->channel = std::move(*channel);
    }
    // Children are built recursively with the same key, so errors deep in the tree are reported
    // against the top argument.
    if (is_container(kind) && o.contains("items") && !o["items"].is_null()) {
      auto children = items_from(o["items"], key);
      if (!children) return fail(children.error());
      node->items = std::move(*children);
    }
    // The node gets its rid only after all of its own fields and children have succeeded.
    node->rid = table.add(node);
    return node;
  }

  // Entries of `items`: references [rid, kind] or descriptions.
  Result<std::vector<std::shared_ptr<Node>>> items_from(const Json& list, std::string_view key) {
    auto bad = [&](const std::string& reason) { return fail(args.failure(key, reason)); };
    // The list itself must be a JSON array.
    if (!list.is_array()) return bad(invalid_type(list, "a sequence"));
    std::vector<std::shared_ptr<Node>> out;
    for (const Json& entry : list) {
      if (entry.is_array()) {
        // A wrong length and a bad rid both end up as the same type error for the whole entry.
        auto rid = entry.size() == 2 ? ArgDecoder<uint32_t>::decode(entry[0])
                                     : Result<uint32_t>(fail(std::string("wrong length")));
        if (!rid) return bad(invalid_type(entry, "an item reference [rid, kind]"));
        auto kind = decode_kind(entry[1]);
        if (!kind) return bad(kind.error());
        // A top-level Menu cannot be a child; only the other kinds may be referenced.
        if (*kind == ItemKind::Menu) return fail(std::string(kUnexpectedKind));
        // A reference shares the existing Node, so one node can sit in several menus and changes
        // show up in all of them.
        auto node = lookup(*rid, *kind);
        if (!node) return fail(node.error());
        out.push_back(std::move(*node));
      } else if (entry.is_object()) {
        // The kind is inferred from keys in this order: {"text":"A","checked":true,"icon":5}
        // becomes a Check, and create still reads its icon because icon is read for every kind.
        ItemKind kind = entry.contains("item")      ? ItemKind::Predefined
                        : entry.contains("items")   ? ItemKind::Submenu
                        : entry.contains("checked") ? ItemKind::Check
                        : entry.contains("icon")    ? ItemKind::Icon
                                                    : ItemKind::MenuItem;
        auto node = create(kind, entry, key);
        if (!node) return fail(node.error());
        out.push_back(std::move(*node));
      } else {
        return bad(invalid_type(entry, "an item reference or an item description"));
      }
    }
    return out;
  }

  Reply error(const std::string& text) { return Reply::error(text); }

  // Reads kind and options, builds one node, and replies [rid, id].
  Reply new_item() {
    auto kind = args.required_with<ItemKind>("kind", decode_kind);
    if (!kind) return error(kind.error());
    auto options = args.optional<Json>("options");
    if (!options) return error(options.error());
    auto handler = args.optional<Json>("handler");
    if (!handler) return error(handler.error());
    Json o = options->value_or(Json::object());
    // A separate handler argument overrides any handler inside options; it is merged only when
    // options is an object, and a non-object options is rejected by create.
    if (*handler && o.is_object()) o["handler"] = **handler;
    auto node = create(*kind, o, "options");
    if (!node) return error(node.error());
    return Reply::json(pair(**node));
  }

  Reply add_items(std::string_view command) {
    auto menu = addressed_container();
    if (!menu) return error(menu.error());
    auto list = args.required<Json>("items");
    if (!list) return error(list.error());
    std::optional<uint32_t> position;
    if (command == "insert") {
      auto p = args.required<uint32_t>("position");
      if (!p) return error(p.error());
      position = *p;
    }
    // Children are built before the position check, so a bad position still leaves the new nodes
    // in the table.
    auto children = items_from(*list, "items");
    if (!children) return error(children.error());
    auto& items = (*menu)->items;
    // For a menu of 3 items, append inserts at 3 and prepend at 0; insert accepts positions 0 to
    // 3, and 4 is an error.
    std::size_t at = command == "append" ? items.size() : command == "prepend" ? 0 : *position;
    if (at > items.size())
      return error("menu error: position " + std::to_string(at) + " is past the end of the menu");
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), children->begin(),
                 children->end());
    return Reply::json(nullptr);
  }

  // The single item argument is wrapped in a one-element list to reuse items_from, then matched
  // against children by pointer identity; only its first occurrence is removed.
  Reply remove() {
    auto menu = addressed_container();
    if (!menu) return error(menu.error());
    auto item = args.required<Json>("item");
    if (!item) return error(item.error());
    auto found = items_from(Json::array({*item}), "item");
    if (!found) return error(found.error());
    auto& items = (*menu)->items;
    auto it = std::find(items.begin(), items.end(), found->front());
    if (it == items.end()) return error("menu error: the item is not a child of this menu");
    items.erase(it);
    return Reply::json(nullptr);
  }

  Reply remove_at() {
    auto menu = addressed_container();
    if (!menu) return error(menu.error());
    auto p = args.required<uint32_t>("position");
    if (!p) return error(p.error());
    auto& items = (*menu)->items;
    // A position past the end is not an error: the reply is null and nothing changes.
    if (*p >= items.size()) return Reply::json(nullptr);
    auto removed = items[*p];
    items.erase(items.begin() + *p);
    return Reply::json(triple(*removed));
  }

  Reply list_items() {
    auto menu = addressed_container();
    if (!menu) return error(menu.error());
    Json out = Json::array();
    for (const auto& n : (*menu)->items) out.push_back(triple(*n));
    return Reply::json(out);
  }

  // Searches direct children only and answers the first child whose id matches, or null when none
  // does.
  Reply get() {
    auto menu = addressed_container();
    if (!menu) return error(menu.error());
    auto id = args.required<std::string>("id");
    if (!id) return error(id.error());
    for (const auto& n : (*menu)->items)
      if (n->id == *id) return Reply::json(triple(*n));
    return Reply::json(nullptr);
  }

  // window defaults to the caller's window label, and at is optional.
  Reply popup() {
    auto menu = addressed_container();
    if (!menu) return error(menu.error());
    auto window = args.optional<std::string>("window");
    if (!window) return error(window.error());
    auto at = args.optional<Json>("at");
    if (!at) return error(at.error());
    std::optional<PopupPosition> position;
    if (*at) {
      auto p = decode_position(**at);
      if (!p) return error(args.failure("at", p.error()));
      position = *p;
    }
    group.backend_->popup(group.snapshot(**menu),
                          window->value_or(call.caller.webview->window_label()), position);
    return Reply::json(nullptr);
  }

  // {"Physical":{"x":10,"y":20}} gives {10, 20, physical}; {"Logical":{...}} or a bare {x, y}
  // gives a logical position.
  static Result<PopupPosition> decode_position(const Json& v) {
    auto xy = [](const Json& o, bool physical) -> Result<PopupPosition> {
      if (!o.is_object() || !o.contains("x") || !o.contains("y") || !o["x"].is_number() ||
          !o["y"].is_number())
        return fail(invalid_type(o, "a position {x, y}"));
      return PopupPosition{o["x"].get<double>(), o["y"].get<double>(), physical};
    };
    if (v.is_object() && v.contains("Physical")) return xy(v["Physical"], true);
    if (v.is_object() && v.contains("Logical")) return xy(v["Logical"], false);
    return xy(v, false);
  }

  // Builds five submenus of predefined items through create; each entry {"item": name} is inferred
  // as Predefined, and each submenu object has "items", so it is inferred as Submenu.
  Reply create_default() {
    auto sub = [&](const char* text, std::initializer_list<const char*> names) {
      Json items = Json::array();
      for (const char* n : names) items.push_back({{"item", n}});
      return Json{{"text", text}, {"items", items}};
    };
    Json items = Json::array(
        {sub("File", {"CloseWindow", "Quit"}),
         sub("Edit", {"Undo", "Redo", "Separator", "Cut", "Copy", "Paste", "SelectAll"}),
         sub("View", {"Fullscreen"}),
         sub("Window", {"Minimize", "Maximize", "Separator", "CloseWindow"}),
         sub("Help", {"About"})});
    auto node = create(ItemKind::Menu, Json{{"items", items}}, "items");
    // Errors are reported with a "menu error: " prefix.
    if (!node) return error("menu error: " + node.error());
    return Reply::json(pair(**node));
  }

  // With app set, the call replaces the app menu; otherwise it replaces the menu of the given
  // window, defaulting to the caller's window. The reply names the menu it displaced, or null.
  Reply set_as_menu(bool app) {
    auto rid = args.required<uint32_t>("rid");
    if (!rid) return error(rid.error());
    std::optional<std::string> window;
    if (!app) {
      auto w = args.optional<std::string>("window");
      if (!w) return error(w.error());
      window = w->value_or(call.caller.webview->window_label());
    }
    // Only a top-level Menu qualifies. The lookup runs before the slot is taken, so a failed rid
    // adds no empty window entry to the map.
    auto menu = lookup(*rid, ItemKind::Menu);
    if (!menu) return error(menu.error());
    std::shared_ptr<Node>& slot = app ? group.app_menu_ : group.window_menus_[*window];
    // Stores the new menu and keeps the old one for the reply.
    auto previous = std::exchange(slot, *menu);
    if (app) {
      group.backend_->set_app_menu(group.snapshot(**menu));
    } else {
      group.backend_->set_window_menu(*window, group.snapshot(**menu));
    }
    return Reply::json(previous ? pair(*previous) : Json(nullptr));
  }

  // The item addressed by rid + kind, for the property commands.
  Result<std::shared_ptr<Node>> item(std::initializer_list<ItemKind> allowed) {
    // addressed() checks the kind the caller sent against the node; the allowed list then limits
    // which kinds each property applies to.
    auto node = addressed();
    if (!node) return node;
    if (std::find(allowed.begin(), allowed.end(), (*node)->item_kind()) == allowed.end())
      return fail(std::string(kUnexpectedKind));
    return node;
  }

  // Getters answer at once, while setters change the node and fall through to a null reply.
  Reply property(std::string_view command) {
    using K = ItemKind;
    if (command == "text" || command == "set_text") {
      auto n = item({K::MenuItem, K::Check, K::Icon, K::Submenu, K::Predefined});
      if (!n) return error(n.error());
      if (command == "text") return Reply::json((*n)->text);
      auto t = args.required<std::string>("text");
      if (!t) return error(t.error());
      (*n)->text = *t;
    } else if (command == "is_enabled" || command == "set_enabled") {
      auto n = item({K::MenuItem, K::Check, K::Icon, K::Submenu});
      if (!n) return error(n.error());
      if (command == "is_enabled") return Reply::json((*n)->enabled);
      auto e = args.required<bool>("enabled");
      if (!e) return error(e.error());
      (*n)->enabled = *e;
    } else if (command == "set_accelerator") {
      auto n = item({K::MenuItem, K::Check, K::Icon});
      if (!n) return error(n.error());
      // An absent or null accelerator clears it.
      auto a = args.optional<std::string>("accelerator");
      if (!a) return error(a.error());
      (*n)->accelerator = *a;
    } else if (command == "set_icon") {
      auto n = item({K::Icon, K::Submenu});
      if (!n) return error(n.error());
      auto icon = args.optional<Json>("icon");
      if (!icon) return error(icon.error());
      // An absent or null icon clears the icon.
      if (!*icon) {
        (*n)->icon.reset();
      } else {
        auto data = image_from_json(**icon, table);
        if (!data) return error(data.error());
        (*n)->icon = std::move(*data);
      }
    } else if (command == "is_checked" || command == "set_checked") {
      // The checked commands take only a rid and fix the kind to Check rather than reading a kind
      // argument.
      auto rid = args.required<uint32_t>("rid");
      if (!rid) return error(rid.error());
      auto n = lookup(*rid, K::Check);
      if (!n) return error(n.error());
      if (command == "is_checked") return Reply::json((*n)->checked);
      auto c = args.required<bool>("checked");
      if (!c) return error(c.error());
      (*n)->checked = *c;
    }
    return Reply::json(nullptr);
  }
};

// Dispatch on the command name; anything not matched here falls through to property.
Reply MenuGroup::run(std::string_view command, Invocation& call) {
  Commands c{*this, call, Args(call.request, command), call.caller.webview->resources()};
  if (command == "new") return c.new_item();
  if (command == "append" || command == "prepend" || command == "insert")
    return c.add_items(command);
  if (command == "remove") return c.remove();
  if (command == "remove_at") return c.remove_at();
  if (command == "items") return c.list_items();
  if (command == "get") return c.get();
  if (command == "popup") return c.popup();
  if (command == "create_default") return c.create_default();
  if (command == "set_as_app_menu") return c.set_as_menu(true);
  if (command == "set_as_window_menu") return c.set_as_menu(false);
  // Both commands are accepted and answered with null, with no effect.
  if (command == "set_as_windows_menu_for_nsapp" || command == "set_as_help_menu_for_nsapp")
    return Reply::json(nullptr);  // macOS only
  return c.property(command);
}

// Returns false for names outside kCommands, so they are neither consumed nor answered here.
bool MenuGroup::handle(std::string_view command, Invocation& call) {
  static constexpr std::array<std::string_view, 22> kCommands = {"new",
                                                                 "append",
                                                                 "prepend",
                                                                 "insert",
                                                                 "remove",
                                                                 "remove_at",
                                                                 "items",
                                                                 "get",
                                                                 "popup",
                                                                 "create_default",
                                                                 "set_as_app_menu",
                                                                 "set_as_window_menu",
                                                                 "text",
                                                                 "set_text",
                                                                 "is_enabled",
                                                                 "set_enabled",
                                                                 "set_accelerator",
                                                                 "is_checked",
                                                                 "set_checked",
                                                                 "set_icon",
                                                                 "set_as_windows_menu_for_nsapp",
                                                                 "set_as_help_menu_for_nsapp"};
  if (std::find(kCommands.begin(), kCommands.end(), command) == kCommands.end()) return false;
  // Placeholder value, overwritten inside the locked block.
  Reply reply = Reply::json(nullptr);
  {
    // The lock spans run and refresh_installed, so the backend gets a tree that no other command
    // is changing at the same moment.
    std::lock_guard lock(mutex_);
    reply = run(command, call);
    // These are the commands that change existing nodes. new and create_default build nodes that
    // are not installed yet, and the set_as commands push their own menu.
    static constexpr std::array<std::string_view, 10> kChanging = {
        "append",   "prepend",     "insert",          "remove",      "remove_at",
        "set_text", "set_enabled", "set_accelerator", "set_checked", "set_icon"};
    if (!reply.is_error() &&
        std::find(kChanging.begin(), kChanging.end(), command) != kChanging.end())
      refresh_installed();
  }
  // Sent after the block ends, so mutex_ is not held while the responder runs.
  call.respond(std::move(reply));
  return true;
}

// Makes a deep value copy for the backend, so later node changes reach it only through
// refresh_installed. shared_from_this needs the node owned by a shared_ptr, as every node made in
// create is.
MenuEntry MenuGroup::snapshot(const Node& node) {
  MenuEntry e;
  e.kind = node.item_kind();
  e.id = node.id;
  e.text = node.text;
  e.enabled = node.enabled;
  e.checked = node.checked;
  e.accelerator = node.accelerator;
  e.icon = node.icon;
  e.predefined = node.predefined;
  for (const auto& child : node.items) e.items.push_back(snapshot(*child));
  // Activation: a check item flips first, then the page hears the id.
  std::weak_ptr<Node> weak = std::const_pointer_cast<Node>(node.shared_from_this());
  // Captures this, so the group must outlive every entry handed to the backend.
  e.activate = [this, weak] {
    std::shared_ptr<Channel> channel;
    std::string id;
    {
      // The flip and the reads happen under the lock, and sending happens after it is released.
      std::lock_guard lock(mutex_);
      auto n = weak.lock();
      if (!n) return;
      if (n->item_kind() == ItemKind::Check) n->checked = !n->checked;
      channel = n->channel;
      id = n->id;
    }
    // The payload is the id as a JSON string, e.g. id 3 is sent as "3" in quotes; the send result
    // is ignored.
    if (channel) (void)channel->send_json(Json(id).dump());
  };
  return e;
}

// Called with mutex_ held from handle; window slots holding no menu are skipped.
void MenuGroup::refresh_installed() {
  if (app_menu_) backend_->set_app_menu(snapshot(*app_menu_));
  for (const auto& [window, menu] : window_menus_)
    if (menu) backend_->set_window_menu(window, snapshot(*menu));
}

}  // namespace nuvrel::host::menu
