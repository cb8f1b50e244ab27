/*
 * Builds the key the asset table is searched under by reading a request path as a Windows path.
 * parse_prefix measures any drive, network-share, device or verbatim prefix; has_root decides
 * whether the path is rooted; asset_key prepends "\" when it is not, copies the prefix as written,
 * then joins the remaining components with "/", dropping "." and keeping "..".
 */
#include "host/assets/asset_key.h"

#include <cctype>

#include "support/url.h"

namespace nuvrel::host {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::size_t component_end(std::string_view path, std::size_t from) {
  while (from < path.size() && !is_separator(path[from])) ++from;
  return from;
}

// Length of a drive or network-share prefix at the start of `path`, and
// whether that prefix implies a root of its own.
struct Prefix {
  std::size_t length = 0;
  bool rooted = false;
};

Prefix parse_prefix(std::string_view path) {
  if (path.starts_with("\\\\")) {
    if (path.starts_with("\\\\?\\")) {
      // Verbatim forms take "\" only: \\?\UNC\server\share, \\?\C:, \\?\name.
      std::string_view rest = path.substr(4);
      // Finds the end of a verbatim component; only "\" separates here, so a "/" stays inside the
      // component.
      auto verbatim_part = [&](std::size_t from) {
        std::size_t at = rest.find('\\', from);
        return at == std::string_view::npos ? rest.size() : at;
      };
      if (rest.starts_with("UNC\\")) {
        std::size_t server_end = verbatim_part(4);
        // Without a separator after the server name the share is empty and the prefix ends with
        // the server.
        std::size_t share_end =
            server_end < rest.size() ? verbatim_part(server_end + 1) : server_end;
        return {4 + share_end, true};
      }
      if (rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':') {
        // Six is the four characters of "\\?\" plus the drive letter and colon.
        return {6, true};
      }
      return {4 + verbatim_part(0), true};
    }
    if (path.starts_with("\\\\.\\")) {
      return {component_end(path, 4), true};
    }
    // \\server\share
    std::size_t server_end = component_end(path, 2);
    if (server_end == 2) return {};  // "\\\" and the like: no server, plain root
    std::size_t share_end =
        server_end < path.size() ? component_end(path, server_end + 1) : server_end;
    return {share_end, true};
  }
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    // A drive prefix alone does not root a path; has_root then needs a separator right after it.
    return {2, false};
  }
  return {};
}

bool has_root(std::string_view path) {
  Prefix prefix = parse_prefix(path);
  return prefix.rooted || (prefix.length < path.size() && is_separator(path[prefix.length]));
}

}  // namespace

std::string asset_key(std::string_view input) {
  std::string rooted;
  // A relative path is made rooted first, so every key begins at the root; "C:foo" becomes
  // "\C:foo", whose prefix no longer parses as a drive, giving "/C:foo".
  if (!has_root(input)) {
    rooted = "\\";
    rooted += input;
    input = rooted;
  }

  std::string key;
  Prefix prefix = parse_prefix(input);
  key += input.substr(0, prefix.length);
  std::size_t at = prefix.length;
  if (at < input.size() && is_separator(input[at])) key += '/';
  // Runs of separators collapse and each kept part gets a trailing "/"; "assets/./img/../a.png"
  // becomes "/assets/img/../a.png".
  while (at < input.size()) {
    if (is_separator(input[at])) {
      ++at;
      continue;
    }
    std::size_t end = component_end(input, at);
    std::string_view part = input.substr(at, end - at);
    at = end;
    if (part == ".") continue;
    key += part;  // ".." stays as written
    key += '/';
  }
  // The size check keeps a lone "/", which is what an empty input yields.
  if (key.size() > 1 && key.back() == '/') key.pop_back();
  return to_utf8_lossy(key);
}

}  // namespace nuvrel::host
