/*
 * Supplies the Windows Rules for the lexical engine: both slashes separate components, and
 * windows_prefix measures drive, share and verbatim prefixes. The windows wrappers call the engine
 * with these rules, and those that return whole paths pass the result through drop_verbatim.
 */
#include "host/commands/path_windows.h"

namespace nuvrel::host::paths {
namespace {

bool windows_sep(char c) { return c == '/' || c == '\\'; }
bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::size_t windows_prefix(std::string_view p) {
  // Verbatim forms: \\?\C:, \\?\UNC\server\share, \\?\name
  auto component_end = [&](std::size_t from) {
    std::size_t i = from;
    while (i < p.size() && !windows_sep(p[i])) ++i;
    return i;
  };
  // The "\\?\" and "\\.\" forms: "\\?\C:" is 6 long, a UNC form runs to the end of its share, and
  // any other ends with its first component.
  if (p.size() >= 4 && windows_sep(p[0]) && windows_sep(p[1]) && (p[2] == '?' || p[2] == '.') &&
      windows_sep(p[3])) {
    std::string_view rest = p.substr(4);
    if (rest.size() >= 2 && is_drive_letter(rest[0]) && rest[1] == ':') return 6;
    if (rest.size() >= 4 && (rest.substr(0, 3) == "UNC" || rest.substr(0, 3) == "unc") &&
        windows_sep(rest[3])) {
      // Index 8 is where the server starts after "\\?\UNC\"; a server with no share after it ends
      // the prefix.
      std::size_t server_end = component_end(8);
      if (server_end >= p.size()) return server_end;
      return component_end(server_end + 1);
    }
    return component_end(4);
  }
  // Share: \\server\share
  if (p.size() >= 3 && windows_sep(p[0]) && windows_sep(p[1]) && !windows_sep(p[2])) {
    std::size_t server_end = component_end(2);
    if (server_end >= p.size()) return server_end;
    return component_end(server_end + 1);
  }
  if (p.size() >= 2 && is_drive_letter(p[0]) && p[1] == ':') return 2;
  return 0;
}

const lexical::Rules kWindows{'\\', windows_sep, windows_prefix};

}  // namespace

namespace windows {
std::string drop_verbatim(std::string_view path) {
  // Only the backslash spelling "\\?\" is matched; other prefixes come back unchanged.
  if (path.size() >= 6 && path.substr(0, 4) == "\\\\?\\" && is_drive_letter(path[4]) &&
      path[5] == ':')
    return std::string(path.substr(4));
  if (path.size() >= 8 && path.substr(0, 8) == "\\\\?\\UNC\\")
    return "\\\\" + std::string(path.substr(8));
  return std::string(path);
}
std::string normalize_components(std::string_view path) {
  return drop_verbatim(lexical::normalize_components(kWindows, path));
}
std::string normalize(std::string_view path) {
  return drop_verbatim(lexical::normalize(kWindows, path));
}
std::string join(const std::vector<std::string>& paths) {
  return drop_verbatim(lexical::join(kWindows, paths));
}
std::string resolve(std::string_view cwd, const std::vector<std::string>& paths) {
  return drop_verbatim(lexical::resolve(kWindows, cwd, paths));
}
Result<std::string> dirname(std::string_view path) {
  auto r = lexical::dirname(kWindows, path);
  if (!r) return r;
  // Errors pass through unchanged; only a found parent is rewritten.
  return drop_verbatim(*r);
}
// extname and basename return a single component, which never holds a prefix, so no verbatim form
// can appear.
Result<std::string> extname(std::string_view path) { return lexical::extname(kWindows, path); }
Result<std::string> basename(std::string_view path, std::optional<std::string_view> ext) {
  return lexical::basename(kWindows, path, ext);
}
bool is_absolute(std::string_view path) { return lexical::is_absolute(kWindows, path); }
}  // namespace windows

}  // namespace nuvrel::host::paths
