// The path group's Windows rules: drive letters and shares, both "/" and "\\"
// accepted, "\\" in results, verbatim prefixes dropped. Pure; selected when
// building for Windows.
#pragma once

#include "host/commands/path_rules.h"

namespace nuvrel::host::paths {

namespace windows {
std::string normalize_components(std::string_view path);
std::string normalize(std::string_view path);
std::string join(const std::vector<std::string>& paths);
std::string resolve(std::string_view cwd, const std::vector<std::string>& paths);
Result<std::string> dirname(std::string_view path);
Result<std::string> extname(std::string_view path);
Result<std::string> basename(std::string_view path, std::optional<std::string_view> ext);
bool is_absolute(std::string_view path);
// "\\?\C:\x" -> "C:\x", "\\?\UNC\srv\share\x" -> "\\srv\share\x"; others unchanged.
std::string drop_verbatim(std::string_view path);
}  // namespace windows

}  // namespace nuvrel::host::paths
