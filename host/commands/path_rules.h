// Lexical path operations of the path group. Two rule sets: the host's own
// (POSIX, "/") and Windows rules (drive letters and shares, "\" in results),
// the latter selected when building for Windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace nuvrel::host::paths {

inline constexpr std::string_view kNoParent = "path does not have a parent";
inline constexpr std::string_view kNoExtension = "path does not have an extension";
inline constexpr std::string_view kNoBasename = "path does not have a basename";

namespace posix {
std::string normalize_components(std::string_view path);  // the shared normalising step
std::string normalize(std::string_view path);
std::string join(const std::vector<std::string>& paths);
// `cwd` is the starting folder; elements that are absolute replace it.
std::string resolve(std::string_view cwd, const std::vector<std::string>& paths);
Result<std::string> dirname(std::string_view path);
Result<std::string> extname(std::string_view path);
Result<std::string> basename(std::string_view path, std::optional<std::string_view> ext);
bool is_absolute(std::string_view path);
}  // namespace posix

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
