/*
 * Implements lexical path operations once over a Rules value (separator, separator test, prefix
 * length) and binds them to POSIX rules at the end. Each operation starts from parse, which splits
 * a path into prefix, root flag and components while dropping empty and "." parts;
 * normalize_components rebuilds a path from that, and normalize, join and resolve are thin layers
 * over it. dirname, extname and basename work on the last component, and dirname slices the
 * original string using the components' positions in it. Nothing here touches the file system.
 */
#include "host/commands/path_rules.h"

namespace nuvrel::host::paths {
namespace lexical {
namespace {

using Rules = lexical::Rules;

// The components are views into the parsed string, so a Parsed must not outlive that string.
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
    // ".." is kept here; normalize_components decides what it cancels.
    if (!part.empty() && part != ".") out.components.push_back(part);
    pos = end;
  }
  return out;
}

}  // namespace

std::string normalize_components(const Rules& r, std::string_view path) {
  Parsed p = parse(r, path);
  std::vector<std::string_view> kept;
  for (auto part : p.components) {
    // A ".." with nothing left to cancel is dropped, so "../a" gives "a" and "/.." gives "/".
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
    } else {
      kept.push_back(part);
    }
  }
  std::string out = p.prefix;
  // The prefix is kept as written, except that rules with '\\' as separator turn its '/' into
  // '\\'.
  if (r.sep == '\\')
    for (char& c : out)
      if (c == '/') c = '\\';
  // The root adds one separator unless the prefix already ends in one; "/a/./b/../c" gives "/a/c".
  if (p.root && (out.empty() || out.back() != r.sep)) out += r.sep;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += r.sep;
    out += kept[i];
  }
  return out;
}

std::string normalize(const Rules& r, std::string_view path) {
  std::string out = normalize_components(r, path);
  // An empty rebuild means no prefix, no root and no kept components.
  if (out.empty()) {
    if (path == "..") return "..";
    if (path.empty()) return "";
    return ".";  // "." and anything that cancels out, like "a/.."
  }
  // A trailing separator in the input survives: "a/b/" gives "a/b/".
  if (r.is_sep(path.back()) && out.back() != r.sep) out += r.sep;
  return out;
}

std::string join(const Rules& r, const std::vector<std::string>& paths) {
  std::string all;
  for (const auto& p : paths) {
    // An empty element adds nothing; a lone separator would make it a root.
    if (p.empty()) continue;
    all += p;
    // Each element ends with a separator so the next starts a new component; a later absolute
    // element does not reset, so {"a", "/b"} joins to "a/b".
    if (!r.is_sep(p.back())) all += r.sep;
  }
  std::string out = normalize_components(r, all);
  // An empty join, such as one with no elements, gives ".".
  return out.empty() ? "." : out;
}

bool is_absolute(const Rules& r, std::string_view path) {
  // Under POSIX rules a leading '/' is enough.
  if (r.sep == '/') return !path.empty() && path[0] == '/';
  Parsed p = parse(r, path);
  // Other rules need both a prefix and a root: "C:\x" and "\\srv\share" are absolute, "\x" and
  // "C:x" are not.
  return !p.prefix.empty() && p.root;
}

std::string resolve(const Rules& r, std::string_view cwd, const std::vector<std::string>& paths) {
  std::string all(cwd);
  for (const auto& p : paths) {
    // An absolute element discards everything before it, the current folder included: cwd
    // "/home/u" with {"a", "/etc", "b/../c"} gives "/etc/c".
    if (is_absolute(r, p)) {
      all = p;
    } else if (!p.empty()) {
      if (!all.empty() && !r.is_sep(all.back())) all += r.sep;
      all += p;
    }
  }
  // Unlike normalize, a trailing separator is not kept.
  return normalize_components(r, all);
}

namespace {
// The last component, as a path library sees it: none for a root, a prefix
// alone, an empty path or one ending in "..".
std::optional<std::string_view> file_name(const Rules& r, std::string_view path) {
  Parsed p = parse(r, path);
  if (p.components.empty() || p.components.back() == "..") return std::nullopt;
  return p.components.back();
}

}  // namespace

Result<std::string> dirname(const Rules& r, std::string_view path) {
  Parsed p = parse(r, path);
  // A path with no components, such as "", "." or "/", has no parent and fails.
  if (p.components.empty()) return fail(std::string(kNoParent));
  // Everything before the last component, as written.
  std::string_view last = p.components.back();
  // last points into path, so its offset is the cut point; the text before it is kept byte for
  // byte, separators included.
  std::size_t cut = static_cast<std::size_t>(last.data() - path.data());
  std::string_view before = path.substr(0, cut);
  // floor covers the prefix and its root separator, below which nothing is trimmed: "/a" gives
  // "/", while a single component such as "a" gives "".
  const std::size_t floor = p.prefix.size() + (p.root ? 1 : 0);
  // Trailing separators and "." components go ("a/./b" -> "a"); never below
  // the prefix and root.
  std::string out(before);
  for (;;) {
    while (out.size() > floor && r.is_sep(out.back())) out.pop_back();
    const std::size_t n = out.size();
    // Trace for "x/y/./z/": the cut leaves "x/y/./", the slash goes, the dot after a separator
    // goes, then the next slash, leaving "x/y".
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
  // A dot at index 0 is part of the name, so ".bashrc" has no extension; "a.tar.gz" gives "gz" and
  // "a." gives an empty extension.
  if (dot == std::string_view::npos || dot == 0) return fail(std::string(kNoExtension));
  return std::string(name->substr(dot + 1));
}

Result<std::string> basename(const Rules& r, std::string_view path,
                             std::optional<std::string_view> ext) {
  auto name = file_name(r, path);
  if (!name) return fail(std::string(kNoBasename));
  std::string_view out = *name;
  // The suffix goes only on an exact match: "file.txt" with ext ".txt" gives "file", with ext
  // "txt" gives "file."; an empty ext changes nothing.
  if (ext && !ext->empty() && out.size() >= ext->size() &&
      out.substr(out.size() - ext->size()) == *ext)
    out.remove_suffix(ext->size());
  return std::string(out);
}

}  // namespace lexical

namespace {
bool posix_sep(char c) { return c == '/'; }
std::size_t no_prefix(std::string_view) { return 0; }
// POSIX rules: '/' only and never a prefix, so parse sees every path from index 0.
const lexical::Rules kPosix{'/', posix_sep, no_prefix};
}  // namespace

namespace posix {
std::string normalize_components(std::string_view path) {
  return lexical::normalize_components(kPosix, path);
}
std::string normalize(std::string_view path) { return lexical::normalize(kPosix, path); }
std::string join(const std::vector<std::string>& paths) { return lexical::join(kPosix, paths); }
std::string resolve(std::string_view cwd, const std::vector<std::string>& paths) {
  return lexical::resolve(kPosix, cwd, paths);
}
Result<std::string> dirname(std::string_view path) { return lexical::dirname(kPosix, path); }
Result<std::string> extname(std::string_view path) { return lexical::extname(kPosix, path); }
Result<std::string> basename(std::string_view path, std::optional<std::string_view> ext) {
  return lexical::basename(kPosix, path, ext);
}
bool is_absolute(std::string_view path) { return lexical::is_absolute(kPosix, path); }
}  // namespace posix

}  // namespace nuvrel::host::paths
