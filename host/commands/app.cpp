#include "host/commands/app.h"

namespace nuvrel::host {
namespace {

constexpr std::string_view kShellVersion = "2.11.2";

// Kept in read-only data as one fixed-length text; packagers find it by its
// prefix and overwrite the last three letters. `used` keeps it in the binary
// and the volatile reads keep the compiler from folding its value.
[[gnu::used]] const volatile char kBundleMarker[] = "__NUVREL_BUNDLE_TYPE__NSS";

}  // namespace

std::optional<std::string> bundle_type_from_marker(std::string_view marker) {
  if (marker.size() < 3) return std::nullopt;
  std::string_view kind = marker.substr(marker.size() - 3);
  if (kind == "NSS") return "nsis";
  if (kind == "DEB") return "deb";
  if (kind == "RPM") return "rpm";
  if (kind == "APP") return "appimage";
  if (kind == "MSI") return "msi";
  return std::nullopt;
}

std::string bundle_marker() {
  std::string out;
  for (std::size_t i = 0; i + 1 < sizeof kBundleMarker; ++i) out += kBundleMarker[i];
  return out;
}

bool AppGroup::handle(std::string_view command, Invocation& call) {
  if (command == "version") {
    call.respond(Reply::json(info_.version));
  } else if (command == "name") {
    call.respond(Reply::json(info_.name));
  } else if (command == "tolvane_version") {
    call.respond(Reply::json(kShellVersion));
  } else if (command == "identifier") {
    call.respond(Reply::json(info_.identifier));
  } else if (command == "bundle_type") {
    auto kind = bundle_type_from_marker(bundle_marker());
    call.respond(kind ? Reply::json(*kind) : Reply::json(nullptr));
  } else if (command == "supports_multiple_windows") {
    call.respond(Reply::json(true));
  } else {
    return false;
  }
  return true;
}

}  // namespace nuvrel::host
