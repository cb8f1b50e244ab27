// The "app" command group: package identity and installer kind.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/bridge/command.h"

namespace nuvrel::host {

// The installer kind a marker text names by its last three letters.
std::optional<std::string> bundle_type_from_marker(std::string_view marker);
// The marker this executable carries (a packager rewrites it in place).
std::string bundle_marker();

struct AppInfo {
  std::string name;        // "Nuvrel"
  std::string version;     // "2.0.0"
  std::string identifier;  // the application identifier
};

class AppGroup : public CommandGroup {
 public:
  explicit AppGroup(AppInfo info) : info_(std::move(info)) {}
  std::string_view name() const override { return "app"; }
  bool handle(std::string_view command, Invocation& call) override;

 private:
  AppInfo info_;
};

}  // namespace nuvrel::host
