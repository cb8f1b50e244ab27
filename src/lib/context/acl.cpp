/*
 * Builds the built-in permission catalog from static group lists, resolves it into a grant table
 * and answers access lookups. build_catalog makes an allow and a deny permission for each command
 * of each group and stores each group's default set. resolve_default_grants walks the sets from
 * the umbrella group's default set through references, collects the allowed commands' keys, and
 * grants each key to local pages in windows matching a pattern. TableAuthority::lookup checks
 * refusals first, then filters the grant entries by origin and label. make_authority wires these
 * together for the window "main".
 */
#include "context/acl.h"

#include <algorithm>
#include <set>

#include "context/context.h"

namespace nuvrel::acl {

// ---------------------------------------------------------------------------
// The catalog as the document lists it. Every command of a group gets an
// "allow-" and a "deny-" permission; the default sets are stored as written.

const std::vector<std::string_view>& umbrella_default_set() {
  // The function-local static is built once, on first call, with thread-safe initialisation; the
  // returned reference stays valid for the whole program.
  static const std::vector<std::string_view> set = {
      "core:path:default",      "core:event:default", "core:window:default",
      "core:webview:default",   "core:app:default",   "core:image:default",
      "core:resources:default", "core:menu:default",  "core:tray:default",
  };
  return set;
}

const std::vector<GroupSpec>& command_groups() {
  // Each default-set entry must name a permission that build_catalog derives from a command of the
  // same group, as "allow-inner-size" from "inner_size". Otherwise resolving fails with "unknown
  // permission".
  static const std::vector<GroupSpec> groups = {
      {"core:app",
       {"app_hide", "app_show", "bundle_type", "default_window_icon",
        "fetch_data_store_identifiers", "identifier", "name", "register_listener",
        "remove_data_store", "remove_listener", "set_app_theme", "set_dock_visibility",
        "supports_multiple_windows", "tolvane_version", "version"},
       {"allow-version", "allow-name", "allow-tolvane-version", "allow-identifier",
        "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
        "allow-supports-multiple-windows"}},

      {"core:event",
       {"emit", "emit_to", "listen", "unlisten"},
       {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},

      {"core:image",
       {"from_bytes", "from_path", "new", "rgba", "size"},
       {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},

      {"core:menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"},
       {"allow-new",
        "allow-append",
        "allow-prepend",
        "allow-insert",
        "allow-remove",
        "allow-remove-at",
        "allow-items",
        "allow-get",
        "allow-popup",
        "allow-create-default",
        "allow-set-as-app-menu",
        "allow-set-as-window-menu",
        "allow-text",
        "allow-set-text",
        "allow-is-enabled",
        "allow-set-enabled",
        "allow-set-accelerator",
        "allow-set-as-windows-menu-for-nsapp",
        "allow-set-as-help-menu-for-nsapp",
        "allow-is-checked",
        "allow-set-checked",
        "allow-set-icon"}},

      {"core:path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"},
       {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
        "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute"}},

      {"core:resources", {"close"}, {"allow-close"}},

      {"core:tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"},
       {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
        "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
        "allow-set-icon-as-template", "allow-set-icon-with-as-template",
        "allow-set-show-menu-on-left-click"}},

      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
        "set_webview_background_color", "set_webview_focus", "set_webview_position",
        "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
        "webview_show", "webview_size"},
       {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
        "allow-internal-toggle-devtools"}},

      {"core:window",
       {"activity_name",
        "available_monitors",
        "center",
        "close",
        "create",
        "current_monitor",
        "cursor_position",
        "destroy",
        "get_all_windows",
        "hide",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "maximize",
        "minimize",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "request_user_attention",
        "scale_factor",
        "scene_identifier",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_focusable",
        "set_fullscreen",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_overlay_icon",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_simple_fullscreen",
        "set_size",
        "set_size_constraints",
        "set_skip_taskbar",
        "set_theme",
        "set_title",
        "set_title_bar_style",
        "set_visible_on_all_workspaces",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "theme",
        "title",
        "toggle_maximize",
        "unmaximize",
        "unminimize"},
       {"allow-get-all-windows",    "allow-scale-factor",
        "allow-inner-position",     "allow-outer-position",
        "allow-inner-size",         "allow-outer-size",
        "allow-is-fullscreen",      "allow-is-minimized",
        "allow-is-maximized",       "allow-is-focused",
        "allow-is-decorated",       "allow-is-resizable",
        "allow-is-maximizable",     "allow-is-minimizable",
        "allow-is-closable",        "allow-is-visible",
        "allow-is-enabled",         "allow-title",
        "allow-current-monitor",    "allow-primary-monitor",
        "allow-monitor-from-point", "allow-available-monitors",
        "allow-cursor-position",    "allow-theme",
        "allow-is-always-on-top",   "allow-activity-name",
        "allow-scene-identifier",   "allow-internal-toggle-maximize"}},
  };
  return groups;
}

// ---------------------------------------------------------------------------

namespace {

// Umbrella references such as "core:window:default" split at their last colon into group
// "core:window" and set "default".
constexpr std::string_view kUmbrellaKey = "core";
constexpr std::string_view kDefaultSet = "default";

PermissionSet default_set(std::vector<std::string> references) {
  // Default sets carry an empty description.
  return PermissionSet{std::string(kDefaultSet), "", std::move(references)};
}

Permission make_permission(std::string identifier, std::string_view command, bool allow) {
  Permission permission;
  permission.identifier = std::move(identifier);
  (allow ? permission.allowed_commands : permission.denied_commands).emplace_back(command);
  return permission;
}

// A reference "group:identifier" split at its last colon ("core:default" is
// the umbrella group's set).
std::pair<std::string_view, std::string_view> split_reference(std::string_view reference) {
  // "core:window:default" gives ("core:window", "default"), "core:default" gives ("core",
  // "default"), and "allow-x" gives ("", "allow-x"), which means the current group.
  const size_t colon = reference.rfind(':');
  if (colon == std::string_view::npos) return {"", reference};
  return {reference.substr(0, colon), reference.substr(colon + 1)};
}

// The commands an identifier of `manifest` allows: a permission's, or the
// union over a set's members (resolving references to other groups).
Result<void> collect_allowed(const Catalog& catalog, std::string_view group_key,
                             std::string_view identifier, std::set<std::string>& keys, int depth) {
  // The depth cap stops sets that reference each other in a cycle from recursing forever; such a
  // cycle ends as an error.
  if (depth > 16) return fail("permission sets nest too deeply at " + std::string(identifier));
  const auto group = catalog.find(std::string(group_key));
  if (group == catalog.end()) return fail("unknown permission group " + std::string(group_key));
  const Manifest& manifest = group->second;

  const PermissionSet* set = nullptr;
  // "default" means the manifest's default set when there is one. Without one, it falls through to
  // the named sets and then to the permissions.
  if (identifier == kDefaultSet && manifest.default_set) {
    set = &*manifest.default_set;
  } else if (auto named = manifest.permission_sets.find(std::string(identifier));
             named != manifest.permission_sets.end()) {
    set = &named->second;
  }
  if (set != nullptr) {
    for (const std::string& member : set->permissions) {
      const auto [other_group, other_id] = split_reference(member);
      // A member with no group part is looked up in the current group, with the whole member as
      // its identifier.
      Result<void> ok = other_group.empty()
                            ? collect_allowed(catalog, group_key, member, keys, depth + 1)
                            : collect_allowed(catalog, other_group, other_id, keys, depth + 1);
      // The first failure aborts the walk and is passed up unchanged.
      if (!ok) return ok;
    }
    return {};
  }

  // An identifier that is not a set must be a permission, or the walk fails.
  const auto permission = manifest.permissions.find(std::string(identifier));
  if (permission == manifest.permissions.end()) {
    return fail("unknown permission " + std::string(group_key) + ":" + std::string(identifier));
  }
  // Only allowed commands count, so a "deny-" permission named in a set adds no keys.
  for (const std::string& command : permission->second.allowed_commands) {
    // The set merges commands reached along several paths into one key each.
    keys.insert(command_key(group_key, command));
  }
  return {};
}

}  // namespace

std::string permission_suffix(std::string_view command) {
  std::string suffix(command);
  // "resolve_directory" becomes "resolve-directory".
  std::replace(suffix.begin(), suffix.end(), '_', '-');
  return suffix;
}

std::string command_key(std::string_view group_key, std::string_view command) {
  std::string_view group = group_key;
  // Only a leading "core:" is stripped: group "core:window" with "inner_size" gives
  // "plugin:window|inner_size".
  if (group.substr(0, 5) == "core:") group.remove_prefix(5);
  return "plugin:" + std::string(group) + "|" + std::string(command);
}

Catalog build_catalog() {
  Catalog catalog;

  // 1. The umbrella group: a default set of references, nothing else.
  Manifest umbrella;
  // The umbrella group has no permissions of its own, only a default set of references to the
  // other groups' defaults.
  umbrella.default_set =
      default_set({umbrella_default_set().begin(), umbrella_default_set().end()});
  catalog.insert_or_assign(std::string(kUmbrellaKey), std::move(umbrella));

  // 2. The command groups, ascending key.
  for (const GroupSpec& group : command_groups()) {
    Manifest manifest;
    // insert_or_assign means a command listed twice in a group gives one pair of permissions, not
    // a duplicate.
    manifest.default_set = default_set({group.default_set.begin(), group.default_set.end()});
    for (std::string_view command : group.commands) {
      const std::string suffix = permission_suffix(command);
      manifest.permissions.insert_or_assign("allow-" + suffix,
                                            make_permission("allow-" + suffix, command, true));
      manifest.permissions.insert_or_assign("deny-" + suffix,
                                            make_permission("deny-" + suffix, command, false));
    }
    catalog.insert_or_assign(std::string(group.key), std::move(manifest));
  }
  return catalog;
}

Result<Resolved> resolve_default_grants(const Catalog& catalog, std::string_view window_pattern) {
  std::set<std::string> keys;  // ascending byte order
  // The walk starts at the umbrella group's "default", so only commands reached from it are
  // granted.
  if (auto ok = collect_allowed(catalog, kUmbrellaKey, kDefaultSet, keys, 0); !ok) {
    return fail(ok.error());
  }

  // 3. One grant entry per key: local pages, windows matching the pattern.
  Resolved resolved;
  for (const std::string& key : keys) {
    // Each key gets its own compiled pattern; a failure on any key fails the whole resolve.
    auto pattern = GlobPattern::compile(window_pattern);
    if (!pattern) return fail(pattern.error());
    GrantEntry entry;
    // Every grant is for local pages only, with no webview patterns, so lookups match on the
    // window label alone.
    entry.origin = LocalContext{};
    entry.windows.push_back(std::move(pattern).value());
    resolved.allowed_commands.insert_or_assign(key, std::vector<GrantEntry>{std::move(entry)});
  }
  // 4. No refusals, no scopes, application commands not listed.
  resolved.has_app_acl = false;
  return resolved;
}

// ---------------------------------------------------------------------------

bool origin_matches(const OriginContext& context, const Origin& origin) {
  // A local context admits only local origins. A remote context needs a remote origin whose whole
  // URL matches the pattern.
  if (std::holds_alternative<LocalContext>(context)) return origin.kind == Origin::Kind::Local;
  return origin.kind == Origin::Kind::Remote &&
         std::get<RemoteContext>(context).url_pattern.matches(origin.url);
}

std::optional<std::vector<GrantEntry>> TableAuthority::lookup(std::string_view command,
                                                              std::string_view window_label,
                                                              std::string_view webview_label,
                                                              const Origin& origin) const {
  // The lock is held for the whole lookup, so lookups run one at a time.
  std::lock_guard lock(mutex_);
  const std::string key(command);

  // 1. A matching refusal wins.
  if (const auto denied = resolved_.denied_commands.find(key);
      denied != resolved_.denied_commands.end()) {
    // Refusals look only at origin; window and webview labels play no part in them.
    for (const GrantEntry& entry : denied->second) {
      if (origin_matches(entry.origin, origin)) return std::nullopt;
    }
  }
  // 2. No grant, no access.
  const auto allowed = resolved_.allowed_commands.find(key);
  // A command with no grant entry is refused the same way as a refused one.
  if (allowed == resolved_.allowed_commands.end()) return std::nullopt;

  // 3. The entries for this origin and this webview or window, stored order.
  std::vector<GrantEntry> kept;
  for (const GrantEntry& entry : allowed->second) {
    if (!origin_matches(entry.origin, origin)) continue;
    // The label is captured by value as a view into the caller's string, which outlives this call.
    const auto matches = [](std::string_view label) {
      return [label](const GlobPattern& pattern) { return pattern.matches(label); };
    };
    // A match on either the webview patterns or the window patterns admits the entry.
    if (std::any_of(entry.webviews.begin(), entry.webviews.end(), matches(webview_label)) ||
        std::any_of(entry.windows.begin(), entry.windows.end(), matches(window_label))) {
      kept.push_back(entry);
    }
  }
  // Entries that exist but none of which match give the same empty answer as no grant.
  if (kept.empty()) return std::nullopt;
  return kept;
}

std::unique_ptr<TableAuthority> make_authority(Catalog catalog, Resolved resolved) {
  return std::make_unique<TableAuthority>(std::move(catalog), std::move(resolved));
}

std::unique_ptr<Authority> make_default_authority(std::string_view window_pattern) {
  Catalog catalog = build_catalog();
  auto resolved = resolve_default_grants(catalog, window_pattern);
  // Any resolve failure, including a bad pattern, becomes this exception; the error text is
  // dropped.
  if (!resolved) throw ContextError("called `Result::unwrap()` on an `Err` value");
  return make_authority(std::move(catalog), std::move(resolved).value());
}

// The default pattern admits only the window labelled "main".
std::unique_ptr<Authority> make_authority() { return make_default_authority("main"); }

}  // namespace nuvrel::acl
