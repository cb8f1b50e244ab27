// Whether the engine's runtime is present, and what the user is told when it
// is not.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace nuvrel::window {

// Where the engine's helper processes live on this system.
inline constexpr const char* kEngineHelperDir = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1";
inline const std::vector<std::string> kEngineHelpers = {"WebKitNetworkProcess", "WebKitWebProcess"};

// True when every helper in `dir` is a regular file the process may execute.
bool engine_runtime_present(const std::filesystem::path& dir = kEngineHelperDir,
                            const std::vector<std::string>& helpers = kEngineHelpers);

inline constexpr const char* kRuntimeDownloadUrl =
    "https://packages.debian.org/stable/libwebkit2gtk-4.1-0";

// The dialog's three lines, with the link in `<a href>` markup.
std::string missing_runtime_text();

inline constexpr const char* kMissingRuntimeError =
    "Could not find the webview runtime, make sure it is installed";

}  // namespace nuvrel::window
