// The "menu" command group: menus and items that pages build, kept in the
// calling webview's resource table, shown through a MenuBackend.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/bridge/channel.h"
#include "host/bridge/command.h"
#include "host/commands/menu_backend.h"
#include "host/commands/resources.h"

namespace nuvrel::host::menu {

std::optional<ItemKind> kind_from_name(std::string_view name);
std::string_view kind_name(ItemKind kind);

// A menu, submenu or item. Guarded by the group's lock.
class Node : public Resource, public std::enable_shared_from_this<Node> {
 public:
  explicit Node(ItemKind kind) : kind_(kind) {}
  std::string_view kind() const override { return "menu"; }
  ItemKind item_kind() const { return kind_; }

  uint32_t rid = 0;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<std::string> accelerator;
  std::optional<IconData> icon;
  std::string predefined;
  std::vector<std::shared_ptr<Node>> items;
  std::shared_ptr<Channel> channel;

 private:
  ItemKind kind_;
};

class MenuGroup : public CommandGroup {
 public:
  explicit MenuGroup(std::shared_ptr<MenuBackend> backend) : backend_(std::move(backend)) {}
  std::string_view name() const override { return "menu"; }
  bool handle(std::string_view command, Invocation& call) override;

 private:
  struct Installed {
    std::shared_ptr<Node> menu;
  };
  Reply run(std::string_view command, Invocation& call);
  MenuEntry snapshot(const Node& node);
  void refresh_installed();

  std::shared_ptr<MenuBackend> backend_;
  std::mutex mutex_;
  uint64_t next_menu_id_ = 0;
  std::shared_ptr<Node> app_menu_;
  std::map<std::string, std::shared_ptr<Node>> window_menus_;

  friend struct Commands;
};

}  // namespace nuvrel::host::menu
