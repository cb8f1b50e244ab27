// The "path" command group, on the host's own rules: POSIX paths, and base
// directories mapped to the XDG folders.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/bridge/command.h"
#include "support/result.h"

namespace nuvrel::host {

inline constexpr std::string_view kUnknownPath = "unknown path";
inline constexpr std::string_view kTraversal =
    "cannot traverse directory, rewrite the path without the use of `../`";
inline constexpr std::string_view kAbsoluteInBase =
    "cannot resolve an absolute path inside a base directory, give a relative path";

// Where the base directories come from; injectable for tests.
struct PathEnvironment {
  std::function<std::optional<std::string>(const char* name)> getenv;
  std::function<std::optional<std::string>(const std::string& path)> read_file;
  std::function<Result<std::string>()> current_dir;
  std::string home;            // the user's home folder
  std::string executable_dir;  // the folder that holds the executable
  std::string temp_dir;
  std::string identifier;  // the application identifier

  // The process's real environment.
  static PathEnvironment system(std::string identifier);
};

// The folder for a base-directory code (1-23), with `path` appended when
// given. `path` must be relative and free of "..".
Result<std::string> resolve_directory(const PathEnvironment& env, uint32_t code,
                                      std::optional<std::string_view> path);

class PathGroup : public CommandGroup {
 public:
  explicit PathGroup(PathEnvironment env) : env_(std::move(env)) {}
  std::string_view name() const override { return "path"; }
  bool handle(std::string_view command, Invocation& call) override;

 private:
  PathEnvironment env_;
};

}  // namespace nuvrel::host
