/*
 * Checks that each named engine helper is a regular file the process may execute, and builds the
 * dialog text shown when it is not. An empty helper list counts as present.
 */
#include "host/window/runtime.h"

#include <unistd.h>

namespace nuvrel::window {

bool engine_runtime_present(const std::filesystem::path& dir,
                            const std::vector<std::string>& helpers) {
  for (const auto& name : helpers) {
    const auto path = dir / name;
    std::error_code ec;
    // The error_code overload turns a failed stat into "absent" instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    // access checks execute permission with the process's real user and group IDs.
    if (::access(path.c_str(), X_OK) != 0) return false;
  }
  return true;
}

std::string missing_runtime_text() {
  // The same address fills both the href and the visible link text.
  const std::string url = kRuntimeDownloadUrl;
  return "Could not find the WebKitGTK 4.1 runtime.\n\n"
         "Make sure it is installed or download it from <a href=\"" +
         url + "\">" + url +
         "</a>\n\n"
         "You may have it installed on another user account, but it is not available for this "
         "one.\n";
}

}  // namespace nuvrel::window
