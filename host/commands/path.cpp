/*
 * Answers the "path" command group: base-directory lookups laid out on the XDG folders, and
 * lexical path operations handed to the POSIX rules. PathEnvironment carries every outside input
 * (environment variables, file reading, current folder, home, executable and temp folders,
 * identifier), so base_directory and user_dir read nothing from the process directly;
 * PathEnvironment::system fills it from the running process. A request goes from PathGroup::handle
 * into run, which reads arguments with Args, calls resolve_directory or a rules function, and
 * turns the Result into a JSON reply or an error reply. Commands run does not know come back as
 * nullopt, so handle can report them unhandled.
 */
#include "host/commands/path.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/bridge/args.h"
#include "host/commands/path_rules.h"

namespace nuvrel::host {
namespace {

namespace rules = paths::posix;

// Adds at most one slash between the parts: join2("/home/u", ".config") gives "/home/u/.config",
// join2("/", "x") gives "/x", and an empty base leaves the tail alone, so an unset HOME yields
// relative results such as ".config".
std::string join2(std::string base, std::string_view tail) {
  if (!base.empty() && base.back() != '/') base += '/';
  base += tail;
  return base;
}

// $XDG_*_HOME, falling back to the standard folder under home when unset,
// empty or relative (the base-directory rules ignore relative values).
std::string xdg_home(const PathEnvironment& env, const char* variable, std::string_view fallback) {
  auto value = env.getenv(variable);
  if (value && !value->empty() && (*value)[0] == '/') return *value;
  return join2(env.home, fallback);
}

// A folder from user-dirs.dirs ("XDG_MUSIC_DIR=\"$HOME/Music\""), as GLib reads it.
std::optional<std::string> user_dir(const PathEnvironment& env, std::string_view key) {
  // The file sits under the config home, so XDG_CONFIG_HOME moves it too; an unreadable or absent
  // file leaves the folder unknown.
  auto text = env.read_file(join2(xdg_home(env, "XDG_CONFIG_HOME", ".config"), "user-dirs.dirs"));
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  std::string line;
  std::optional<std::string> found;
  // Every line is scanned and a later match overwrites an earlier one, so the last assignment of
  // the key wins.
  while (std::getline(lines, line)) {
    std::string_view l = line;
    while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
    // Only the start of the line is compared, so "XDG_MUSIC_DIRS=" also passes here and is then
    // rejected by the '=' check.
    if (l.substr(0, key.size()) != key) continue;
    l.remove_prefix(key.size());
    while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
    if (l.empty() || l.front() != '=') continue;
    l.remove_prefix(1);
    while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
    if (l.empty() || l.front() != '"') continue;
    l.remove_prefix(1);
    std::string out;
    // A value starting with $HOME takes the home folder in its place; any other value must already
    // be absolute or the line is ignored. With home "/home/u", the value "$HOME/Music/" becomes
    // "/home/u/Music".
    if (l.substr(0, 5) == "$HOME") {
      out = env.home;
      l.remove_prefix(5);
    } else if (l.empty() || l.front() != '/') {
      continue;
    }
    auto end = l.find('"');
    // A value with no closing quote is skipped rather than read to the end of the line.
    if (end == std::string_view::npos) continue;
    out += l.substr(0, end);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    found = out;
  }
  // A user dir equal to home means "not set up" (the xdg-user-dirs convention).
  if (found && found == env.home) return std::nullopt;
  return found;
}

Result<std::string> base_directory(const PathEnvironment& env, uint32_t code) {
  // Folders that may be missing (user dirs, executable, temp, home) go through known, which turns
  // absent or empty into the unknown-path error instead of an empty string.
  auto known = [](std::optional<std::string> dir) -> Result<std::string> {
    if (!dir || dir->empty()) return fail(std::string(kUnknownPath));
    return std::move(*dir);
  };
  const std::string& id = env.identifier;
  // Codes outside 1 to 23 fail; 4 and 5 share the data home, and 14 and 15 share the
  // per-application data folder. With identifier "app" and no XDG variables, code 17 gives home
  // plus ".local/share/app/logs".
  switch (code) {
    case 1:
      return known(user_dir(env, "XDG_MUSIC_DIR"));
    case 2:
      return xdg_home(env, "XDG_CACHE_HOME", ".cache");
    case 3:
      return xdg_home(env, "XDG_CONFIG_HOME", ".config");
    case 4:
    case 5:
      return xdg_home(env, "XDG_DATA_HOME", ".local/share");
    case 6:
      return known(user_dir(env, "XDG_DOCUMENTS_DIR"));
    case 7:
      return known(user_dir(env, "XDG_DOWNLOAD_DIR"));
    case 8:
      return known(user_dir(env, "XDG_PICTURES_DIR"));
    case 9:
      return known(user_dir(env, "XDG_PUBLICSHARE_DIR"));
    case 10:
      return known(user_dir(env, "XDG_VIDEOS_DIR"));
    case 11:
      return known(env.executable_dir);
    case 12:
      return known(env.temp_dir);
    case 13:
      return join2(xdg_home(env, "XDG_CONFIG_HOME", ".config"), id);
    case 14:
    case 15:
      return join2(xdg_home(env, "XDG_DATA_HOME", ".local/share"), id);
    case 16:
      return join2(xdg_home(env, "XDG_CACHE_HOME", ".cache"), id);
    case 17:
      return join2(join2(xdg_home(env, "XDG_DATA_HOME", ".local/share"), id), "logs");
    case 18:
      return known(user_dir(env, "XDG_DESKTOP_DIR"));
    case 19:
      return xdg_home(env, "XDG_BIN_HOME", ".local/bin");
    case 20:
      return join2(xdg_home(env, "XDG_DATA_HOME", ".local/share"), "fonts");
    case 21:
      return known(env.home);
    case 22: {
      // The runtime folder has no fallback: unset, empty or relative values all fail.
      auto runtime = env.getenv("XDG_RUNTIME_DIR");
      if (!runtime || runtime->empty() || (*runtime)[0] != '/')
        return fail(std::string(kUnknownPath));
      return *runtime;
    }
    case 23:
      return known(user_dir(env, "XDG_TEMPLATES_DIR"));
    default:
      return fail(std::string(kUnknownPath));
  }
}

std::string self_executable_dir() {
  char buf[PATH_MAX];
  // readlink does not terminate the buffer, so the byte count n sets the string length; failure
  // gives an empty string, which known later reports as an unknown path.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0) return {};
  std::string exe(buf, static_cast<std::size_t>(n));
  auto slash = exe.rfind('/');
  // An executable directly under the root gives "/" rather than an empty folder.
  return slash == 0 ? "/" : exe.substr(0, slash);
}

Reply text_or_error(const Result<std::string>& r) {
  return r ? Reply::json(*r) : Reply::error(r.error());
}

}  // namespace

PathEnvironment PathEnvironment::system(std::string identifier) {
  PathEnvironment env;
  // Environment variables are looked up at each call, while home, executable and temp folders
  // below are read once here.
  env.getenv = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  env.read_file = [](const std::string& path) -> std::optional<std::string> {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  };
  env.current_dir = []() -> Result<std::string> {
    std::string buf(PATH_MAX, '\0');
    // The errno text becomes the error, which run prefixes with its own message.
    if (!getcwd(buf.data(), buf.size())) return fail(std::string(std::strerror(errno)));
    // Shrinks the PATH_MAX buffer to the length getcwd actually wrote.
    buf.resize(std::strlen(buf.c_str()));
    return buf;
  };
  const char* home = std::getenv("HOME");
  // An unset HOME is stored as empty; join2 then yields relative folders and code 21 fails.
  env.home = home ? home : "";
  env.executable_dir = self_executable_dir();
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  env.temp_dir = (tmp && *tmp) ? tmp : "/tmp";
  env.identifier = std::move(identifier);
  return env;
}

Result<std::string> resolve_directory(const PathEnvironment& env, uint32_t code,
                                      std::optional<std::string_view> path) {
  if (path) {
    // Checked first: a refused path is refused whatever the base directory.
    std::size_t pos = 0;
    // Testing pos <= size lets the final component be checked even when empty, and splitting on
    // '/' means only a whole ".." component is refused: "a/../b" and ".." fail, "a..b" and "..."
    // pass.
    while (pos <= path->size()) {
      std::size_t end = path->find('/', pos);
      if (end == std::string_view::npos) end = path->size();
      if (path->substr(pos, end - pos) == "..") return fail(std::string(kTraversal));
      pos = end + 1;
    }
    // An absolute path would replace the base directory altogether.
    if (rules::is_absolute(*path)) return fail(std::string(kAbsoluteInBase));
  }
  auto base = base_directory(env, code);
  // A failed base is returned as it is; with no path or an empty one the base alone is the answer,
  // so "" never adds a trailing slash.
  if (!base || !path || path->empty()) return base;
  return join2(std::move(*base), *path);
}

namespace {

std::optional<Reply> run(const PathEnvironment& env, std::string_view command, const Args& args) {
  if (command == "resolve_directory") {
    // Each argument error becomes the reply at once, before any lookup.
    auto directory = args.required<uint32_t>("directory");
    if (!directory) return Reply::error(directory.error());
    auto path = args.optional<std::string>("path");
    if (!path) return Reply::error(path.error());
    // An absent path means the base folder alone.
    return text_or_error(resolve_directory(env, *directory, *path));
  }
  if (command == "resolve" || command == "join") {
    auto list = args.required<std::vector<std::string>>("paths");
    if (!list) return Reply::error(list.error());
    // join needs no current folder, so it replies before current_dir is read; resolve starts from
    // the process's current folder.
    if (command == "join") return Reply::json(rules::join(*list));
    auto cwd = env.current_dir();
    if (!cwd) return Reply::error("failed to read current dir: " + cwd.error());
    return Reply::json(rules::resolve(*cwd, *list));
  }
  if (command == "normalize" || command == "dirname" || command == "extname" ||
      command == "is_absolute" || command == "basename") {
    auto path = args.required<std::string>("path");
    if (!path) return Reply::error(path.error());
    if (command == "normalize") return Reply::json(rules::normalize(*path));
    if (command == "dirname") return text_or_error(rules::dirname(*path));
    if (command == "extname") return text_or_error(rules::extname(*path));
    if (command == "is_absolute") return Reply::json(rules::is_absolute(*path));
    // ext is read only for basename, so the other commands never look at it.
    auto ext = args.optional<std::string>("ext");
    if (!ext) return Reply::error(ext.error());
    return text_or_error(rules::basename(*path, *ext));
  }
  // Unknown commands give nullopt rather than an error reply.
  return std::nullopt;
}

}  // namespace

bool PathGroup::handle(std::string_view command, Invocation& call) {
  // Responds exactly once when run recognised the command; false means nothing was sent.
  auto reply = run(env_, command, Args(call.request, command));
  if (!reply) return false;
  call.respond(std::move(*reply));
  return true;
}

}  // namespace nuvrel::host
