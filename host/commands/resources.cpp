/*
 * Implements the per-webview resource table, each operation under one mutex, and the "close"
 * command that removes an entry.
 */
#include "host/commands/resources.h"

#include "host/bridge/args.h"
#include "host/bridge/webview_context.h"

namespace nuvrel::host {

uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  // Ids count up from 1, one per add.
  uint32_t id = next_id_++;
  resources_[id] = std::move(resource);
  return id;
}

std::shared_ptr<Resource> ResourceTable::get(uint32_t id) const {
  std::lock_guard lock(mutex_);
  auto it = resources_.find(id);
  return it == resources_.end() ? nullptr : it->second;
}

bool ResourceTable::remove(uint32_t id) {
  std::lock_guard lock(mutex_);
  return resources_.erase(id) > 0;
}

std::string invalid_resource(uint32_t id) {
  return "The resource id " + std::to_string(id) + " is invalid.";
}

bool ResourcesGroup::handle(std::string_view command, Invocation& call) {
  if (command != "close") return false;
  auto rid = Args(call.request, command).required<uint32_t>("rid");
  if (!rid) {
    call.respond(Reply::error(rid.error()));
  } else if (!call.caller.webview->resources().remove(*rid)) {
    call.respond(Reply::error(invalid_resource(*rid)));
  } else {
    call.respond(Reply::json(nullptr));
  }
  // Every branch has responded, so once the command is "close" handle always returns true.
  return true;
}

}  // namespace nuvrel::host
