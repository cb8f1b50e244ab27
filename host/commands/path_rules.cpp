#include "host/commands/path_rules.h"

#include <functional>

namespace nuvrel::host::paths {
namespace {

// One rule set: what separates components, what a prefix and a root are.
struct Rules {
  char sep;
  bool (*is_sep)(char);
  // Length of a drive or share prefix at the start (0 when none).
  std::size_t (*prefix_len)(std::string_view);
};

bool posix_sep(char c) { return c == '/'; }
bool windows_sep(char c) { return c == '/' || c == '\\'; }
std::size_t no_prefix(std::string_view) { return 0; }

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::size_t windows_prefix(std::string_view p) {
  // Verbatim forms: \\?\C:, \\?\UNC\server\share, \\?\name
  auto component_end = [&](std::size_t from) {
    std::size_t i = from;
    while (i < p.size() && !windows_sep(p[i])) ++i;
    return i;
  };
  if (p.size() >= 4 && windows_sep(p[0]) && windows_sep(p[1]) && (p[2] == '?' || p[2] == '.') &&
      windows_sep(p[3])) {
    std::string_view rest = p.substr(4);
    if (rest.size() >= 2 && is_drive_letter(rest[0]) && rest[1] == ':') return 6;
    if (rest.size() >= 4 && (rest.substr(0, 3) == "UNC" || rest.substr(0, 3) == "unc") &&
        windows_sep(rest[3])) {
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

const Rules kPosix{'/', posix_sep, no_prefix};
const Rules kWindows{'\\', windows_sep, windows_prefix};

struct Parsed {
  std::string prefix;  // as written
  bool root = false;
  std::vector<std::string_view> components;  // without "." and empty ones
};

Parsed parse(const Rules& r, std::string_view path) {
  Parsed out;
  std::size_t pos = r.prefix_len(path);
  out.prefix = std::string(path.substr(0, pos));
  // A share prefix always carries a root.
  if (pos < path.size() && r.is_sep(path[pos])) out.root = true;
  if (!out.prefix.empty() && out.prefix.size() > 2 && r.is_sep(out.prefix[0])) out.root = true;
  while (pos < path.size()) {
    while (pos < path.size() && r.is_sep(path[pos])) ++pos;
    std::size_t end = pos;
    while (end < path.size() && !r.is_sep(path[end])) ++end;
    std::string_view part = path.substr(pos, end - pos);
    if (!part.empty() && part != ".") out.components.push_back(part);
    pos = end;
  }
  return out;
}

std::string normalize_components(const Rules& r, std::string_view path) {
  Parsed p = parse(r, path);
  std::vector<std::string_view> kept;
  for (auto part : p.components) {
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
    } else {
      kept.push_back(part);
    }
  }
  std::string out = p.prefix;
  if (r.sep == '\\')
    for (char& c : out)
      if (c == '/') c = '\\';
  if (p.root && (out.empty() || out.back() != r.sep)) out += r.sep;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += r.sep;
    out += kept[i];
  }
  return out;
}

std::string normalize(const Rules& r, std::string_view path) {
  std::string out = normalize_components(r, path);
  if (out.empty()) {
    if (path == "..") return "..";
    if (path.empty()) return "";
    return ".";  // "." and anything that cancels out, like "a/.."
  }
  if (r.is_sep(path.back()) && out.back() != r.sep) out += r.sep;
  return out;
}

std::string join(const Rules& r, const std::vector<std::string>& paths) {
  std::string all;
  for (const auto& p : paths) {
    // An empty element adds nothing; a lone separator would make it a root.
    if (p.empty()) continue;
    all += p;
    if (!r.is_sep(p.back())) all += r.sep;
  }
  std::string out = normalize_components(r, all);
  return out.empty() ? "." : out;
}

bool is_absolute(const Rules& r, std::string_view path) {
  if (r.sep == '/') return !path.empty() && path[0] == '/';
  Parsed p = parse(r, path);
  return !p.prefix.empty() && p.root;
}

std::string resolve(const Rules& r, std::string_view cwd, const std::vector<std::string>& paths) {
  std::string all(cwd);
  for (const auto& p : paths) {
    if (is_absolute(r, p)) {
      all = p;
    } else if (!p.empty()) {
      if (!all.empty() && !r.is_sep(all.back())) all += r.sep;
      all += p;
    }
  }
  return normalize_components(r, all);
}

// The last component, as a path library sees it: none for a root, a prefix
// alone, an empty path or one ending in "..".
std::optional<std::string_view> file_name(const Rules& r, std::string_view path) {
  Parsed p = parse(r, path);
  if (p.components.empty() || p.components.back() == "..") return std::nullopt;
  return p.components.back();
}

Result<std::string> dirname(const Rules& r, std::string_view path) {
  Parsed p = parse(r, path);
  if (p.components.empty()) return fail(std::string(kNoParent));
  // Everything before the last component, as written.
  std::string_view last = p.components.back();
  std::size_t cut = static_cast<std::size_t>(last.data() - path.data());
  std::string_view before = path.substr(0, cut);
  const std::size_t floor = p.prefix.size() + (p.root ? 1 : 0);
  // Trailing separators and "." components go ("a/./b" -> "a"); never below
  // the prefix and root.
  std::string out(before);
  for (;;) {
    while (out.size() > floor && r.is_sep(out.back())) out.pop_back();
    const std::size_t n = out.size();
    if (n >= 2 && n - 1 >= floor && out[n - 1] == '.' && r.is_sep(out[n - 2])) {
      out.pop_back();
      continue;
    }
    break;
  }
  return out;
}

Result<std::string> extname(const Rules& r, std::string_view path) {
  auto name = file_name(r, path);
  if (!name) return fail(std::string(kNoExtension));
  auto dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return fail(std::string(kNoExtension));
  return std::string(name->substr(dot + 1));
}

Result<std::string> basename(const Rules& r, std::string_view path,
                             std::optional<std::string_view> ext) {
  auto name = file_name(r, path);
  if (!name) return fail(std::string(kNoBasename));
  std::string_view out = *name;
  if (ext && !ext->empty() && out.size() >= ext->size() &&
      out.substr(out.size() - ext->size()) == *ext)
    out.remove_suffix(ext->size());
  return std::string(out);
}

}  // namespace

namespace posix {
std::string normalize_components(std::string_view path) {
  return paths::normalize_components(kPosix, path);
}
std::string normalize(std::string_view path) { return paths::normalize(kPosix, path); }
std::string join(const std::vector<std::string>& paths) { return paths::join(kPosix, paths); }
std::string resolve(std::string_view cwd, const std::vector<std::string>& paths) {
  return paths::resolve(kPosix, cwd, paths);
}
Result<std::string> dirname(std::string_view path) { return paths::dirname(kPosix, path); }
Result<std::string> extname(std::string_view path) { return paths::extname(kPosix, path); }
Result<std::string> basename(std::string_view path, std::optional<std::string_view> ext) {
  return paths::basename(kPosix, path, ext);
}
bool is_absolute(std::string_view path) { return paths::is_absolute(kPosix, path); }
}  // namespace posix

namespace windows {
std::string drop_verbatim(std::string_view path) {
  if (path.size() >= 6 && path.substr(0, 4) == "\\\\?\\" && is_drive_letter(path[4]) &&
      path[5] == ':')
    return std::string(path.substr(4));
  if (path.size() >= 8 && path.substr(0, 8) == "\\\\?\\UNC\\")
    return "\\\\" + std::string(path.substr(8));
  return std::string(path);
}
std::string normalize_components(std::string_view path) {
  return drop_verbatim(paths::normalize_components(kWindows, path));
}
std::string normalize(std::string_view path) {
  return drop_verbatim(paths::normalize(kWindows, path));
}
std::string join(const std::vector<std::string>& paths) {
  return drop_verbatim(paths::join(kWindows, paths));
}
std::string resolve(std::string_view cwd, const std::vector<std::string>& paths) {
  return drop_verbatim(paths::resolve(kWindows, cwd, paths));
}
Result<std::string> dirname(std::string_view path) {
  auto r = paths::dirname(kWindows, path);
  if (!r) return r;
  return drop_verbatim(*r);
}
Result<std::string> extname(std::string_view path) { return paths::extname(kWindows, path); }
Result<std::string> basename(std::string_view path, std::optional<std::string_view> ext) {
  return paths::basename(kWindows, path, ext);
}
bool is_absolute(std::string_view path) { return paths::is_absolute(kWindows, path); }
}  // namespace windows

}  // namespace nuvrel::host::paths
