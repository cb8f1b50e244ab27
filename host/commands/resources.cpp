#include "host/commands/resources.h"

namespace nuvrel::host {

uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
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

}  // namespace nuvrel::host
