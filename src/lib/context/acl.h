// The access-control table: permission catalog, resolved grants
// and the authority that answers lookups.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/glob.h"
#include "support/result.h"

namespace nuvrel::acl {

// Where a page comes from, as far as access is concerned.
struct Origin {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Remote;
  std::string url;  // the page URL, for remote origins

  static Origin local() { return {Kind::Local, {}}; }
  static Origin remote(std::string url) { return {Kind::Remote, std::move(url)}; }
};

// ---------------------------------------------------------------------------
// Permission catalog

enum class Platform { Linux, MacOS, Windows, Android, IOS };

struct Permission {
  std::optional<uint64_t> version;  // positive when present
  std::string identifier;           // equal to its key in the group's map
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<nlohmann::json>> scope_allow;
  std::optional<std::vector<nlohmann::json>> scope_deny;
  std::optional<std::vector<Platform>> platforms;  // absent: every platform
  bool operator==(const Permission&) const = default;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  // Permission identifiers of the same group, or references
  // "group-key:set-identifier" to other groups' sets.
  std::vector<std::string> permissions;
  bool operator==(const PermissionSet&) const = default;
};

struct Manifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;  // ascending identifier
  std::map<std::string, PermissionSet> permission_sets;
  std::optional<nlohmann::json> global_scope_schema;
  bool operator==(const Manifest&) const = default;
};

// Group key ("core", "core:window", ...) → manifest, ascending key.
using Catalog = std::map<std::string, Manifest>;

// ---------------------------------------------------------------------------
// Resolved grants

struct LocalContext {
  bool operator==(const LocalContext&) const = default;
};
// Remote pages whose URL matches a pattern. Left to the implementer by the
// document (this table holds none): the pattern is a wildcard matched against
// the whole page URL text.
struct RemoteContext {
  GlobPattern url_pattern;
  bool operator==(const RemoteContext&) const = default;
};
using OriginContext = std::variant<LocalContext, RemoteContext>;

bool origin_matches(const OriginContext& context, const Origin& origin);

struct GrantEntry {
  OriginContext origin = LocalContext{};
  std::vector<GlobPattern> windows;   // matched against the calling window's label
  std::vector<GlobPattern> webviews;  // matched against the calling webview's label
  std::optional<uint64_t> scope_id;   // key into Resolved::command_scopes

  bool operator==(const GrantEntry&) const = default;
};

struct ResolvedScope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
  bool operator==(const ResolvedScope&) const = default;
};

struct Resolved {
  std::map<std::string, std::vector<GrantEntry>> allowed_commands;  // grant table
  std::map<std::string, std::vector<GrantEntry>> denied_commands;   // refusal table
  std::map<uint64_t, ResolvedScope> command_scopes;
  std::map<std::string, ResolvedScope> global_scopes;
  bool has_app_acl = false;  // application commands listed in the table
  bool operator==(const Resolved&) const = default;
};

// ---------------------------------------------------------------------------
// Building

// The command groups as the document lists them: every command, and the
// default set in stored order. One place to read the whole catalog from.
struct GroupSpec {
  std::string_view key;                       // "core:window"
  std::vector<std::string_view> commands;     // snake case, ascending
  std::vector<std::string_view> default_set;  // permission identifiers, stored order
};
const std::vector<GroupSpec>& command_groups();  // ascending key
// The umbrella group's default set: references to the groups' default sets.
const std::vector<std::string_view>& umbrella_default_set();

// "inner_size" → "inner-size"; "plugin:" + group name + "|" + command.
std::string permission_suffix(std::string_view command);
std::string command_key(std::string_view group_key, std::string_view command);

// Steps 1 and 2 of the building order: the permission catalog.
Catalog build_catalog();
// Step 3 and 4: grants every command reached from the umbrella default set
// to windows matching `window_pattern`, for local pages only. Fails when the
// pattern does not compile or a reference does not resolve.
Result<Resolved> resolve_default_grants(const Catalog& catalog, std::string_view window_pattern);

// ---------------------------------------------------------------------------
// The authority

class Authority {
 public:
  virtual ~Authority() = default;
  // The grant entries that admit `command` for this window, webview and
  // origin, in stored order; nothing when refused. Thread-safe.
  virtual std::optional<std::vector<GrantEntry>> lookup(std::string_view command,
                                                        std::string_view window_label,
                                                        std::string_view webview_label,
                                                        const Origin& origin) const = 0;
  // Whether application commands (without "plugin:") are listed in the table.
  virtual bool application_commands_listed() const = 0;
};

// The authority over a built table: keeps the catalog, both tables, the
// flag and the scope stores; one lock guards every lookup.
class TableAuthority final : public Authority {
 public:
  TableAuthority(Catalog catalog, Resolved resolved)
      : catalog_(std::move(catalog)), resolved_(std::move(resolved)) {}

  std::optional<std::vector<GrantEntry>> lookup(std::string_view command,
                                                std::string_view window_label,
                                                std::string_view webview_label,
                                                const Origin& origin) const override;
  bool application_commands_listed() const override { return resolved_.has_app_acl; }

  // Never changed after construction, so read without the lock.
  const Catalog& catalog() const { return catalog_; }
  const Resolved& resolved() const { return resolved_; }

 private:
  mutable std::mutex mutex_;
  const Catalog catalog_;
  const Resolved resolved_;
};

std::unique_ptr<TableAuthority> make_authority(Catalog catalog, Resolved resolved);
// This program's table: core:default granted to the window "main" for local
// pages. Throws nuvrel::ContextError("called `Result::unwrap()` on an `Err`
// value") when a window pattern does not compile.
std::unique_ptr<Authority> make_authority();
// The same with another window pattern (for tests of the failure path).
std::unique_ptr<Authority> make_default_authority(std::string_view window_pattern);

}  // namespace nuvrel::acl
