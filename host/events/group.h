// The "event" command group: listen, unlisten, emit and emit_to.
#pragma once

#include <memory>

#include "host/bridge/command.h"
#include "host/events/hub.h"

namespace nuvrel::host::events {

class EventGroup : public CommandGroup {
 public:
  explicit EventGroup(std::shared_ptr<Hub> hub) : hub_(std::move(hub)) {}
  std::string_view name() const override { return "event"; }
  bool handle(std::string_view command, Invocation& call) override;

 private:
  std::shared_ptr<Hub> hub_;
};

}  // namespace nuvrel::host::events
