// Objects that pages create (images, menus, menu items), kept per webview
// under 32-bit resource ids until the page closes them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "host/bridge/command.h"

namespace nuvrel::host {

class Resource {
 public:
  virtual ~Resource() = default;
  virtual std::string_view kind() const = 0;
};

class ResourceTable {
 public:
  uint32_t add(std::shared_ptr<Resource> resource);
  std::shared_ptr<Resource> get(uint32_t id) const;
  template <class T>
  std::shared_ptr<T> get_as(uint32_t id) const {
    return std::dynamic_pointer_cast<T>(get(id));
  }
  // False when no object has that id.
  bool remove(uint32_t id);

 private:
  mutable std::mutex mutex_;
  uint32_t next_id_ = 1;
  std::map<uint32_t, std::shared_ptr<Resource>> resources_;
};

// "The resource id <id> is invalid."
std::string invalid_resource(uint32_t id);

// The "resources" command group: pages close the objects they created.
class ResourcesGroup : public CommandGroup {
 public:
  std::string_view name() const override { return "resources"; }
  bool handle(std::string_view command, Invocation& call) override;
};

}  // namespace nuvrel::host
