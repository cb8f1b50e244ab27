// Lexical path operations of the path group on the host's own rules (POSIX,
// "/"), over an engine shared with the Windows rules of path_windows.h.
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

// The engine both rule sets share: what separates components, and what a
// drive or share prefix is.
namespace lexical {
struct Rules {
  char sep;
  bool (*is_sep)(char);
  std::size_t (*prefix_len)(std::string_view);  // 0 when none
};
std::string normalize_components(const Rules& r, std::string_view path);
std::string normalize(const Rules& r, std::string_view path);
std::string join(const Rules& r, const std::vector<std::string>& paths);
std::string resolve(const Rules& r, std::string_view cwd, const std::vector<std::string>& paths);
Result<std::string> dirname(const Rules& r, std::string_view path);
Result<std::string> extname(const Rules& r, std::string_view path);
Result<std::string> basename(const Rules& r, std::string_view path,
                             std::optional<std::string_view> ext);
bool is_absolute(const Rules& r, std::string_view path);
}  // namespace lexical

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

}  // namespace nuvrel::host::paths
