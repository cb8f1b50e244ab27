/*
 * Checks the built-in access catalog, the default grants resolved from it for window "main", and
 * the lookup rules of the resulting authority. It also checks the glob dialect used for window,
 * webview and origin patterns. One TableAuthority is built lazily by table() and shared by most
 * tests through grants() and catalog(). A few tests build their own catalog or grants instead. The
 * asserted counts pin the catalog's exact shape, so adding one command changes several of them
 * together.
 */
#include "context/acl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "context/context.h"

namespace nuvrel::acl {
namespace {

// The function-local static is initialised once, even when the first calls come from several
// threads. An EXPECT failure inside the initialiser is reported under whichever test first calls
// table().
const TableAuthority& table() {
  static const std::unique_ptr<TableAuthority> authority = [] {
    Catalog catalog = build_catalog();
    auto resolved = resolve_default_grants(catalog, "main");
    EXPECT_TRUE(resolved.ok());
    return make_authority(std::move(catalog), std::move(resolved).value());
  }();
  return *authority;
}

// Both return references into the one shared table.
const Resolved& grants() { return table().resolved(); }
const Catalog& catalog() { return table().catalog(); }

// Keys come back in ascending order, and "core" sorts before "core:app".
TEST(AccessCatalog, HoldsTenManifestsInAscendingKeyOrder) {
  std::vector<std::string> keys;
  for (const auto& [key, manifest] : catalog()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"core", "core:app", "core:event", "core:image",
                                            "core:menu", "core:path", "core:resources", "core:tray",
                                            "core:webview", "core:window"}));
}

// Each pair holds the number of permissions and the size of the default set. Every permission
// count is twice the group's command count, because each command has an allow and a deny
// permission.
TEST(AccessCatalog, Holds326PermissionsWithTheDocumentsCountsPerGroup) {
  const std::map<std::string, std::pair<size_t, size_t>> expected = {
      // group: permissions, default set size
      {"core", {0, 9}},           {"core:app", {30, 8}},   {"core:event", {8, 4}},
      {"core:image", {10, 5}},    {"core:menu", {44, 22}}, {"core:path", {16, 8}},
      {"core:resources", {2, 1}}, {"core:tray", {24, 12}}, {"core:webview", {36, 4}},
      {"core:window", {156, 28}},
  };
  size_t total = 0;
  for (const auto& [key, manifest] : catalog()) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(expected.count(key));
    EXPECT_EQ(manifest.permissions.size(), expected.at(key).first);
    ASSERT_TRUE(manifest.default_set.has_value());
    EXPECT_EQ(manifest.default_set->permissions.size(), expected.at(key).second);
    EXPECT_EQ(manifest.default_set->identifier, "default");
    EXPECT_EQ(manifest.default_set->description, "");
    EXPECT_TRUE(manifest.permission_sets.empty());
    EXPECT_FALSE(manifest.global_scope_schema.has_value());
    total += manifest.permissions.size();
  }
  EXPECT_EQ(total, 326u);

  // 163 commands with two permissions each give the 326 counted above.
  size_t commands = 0;
  for (const GroupSpec& group : command_groups()) commands += group.commands.size();
  EXPECT_EQ(commands, 163u);
}

// The umbrella group has no permissions of its own. Its default set refers to the other groups'
// default sets by "group:default" name.
TEST(AccessCatalog, UmbrellaDefaultSetListsTheNineGroupSetsInOrder) {
  const Manifest& umbrella = catalog().at("core");
  EXPECT_TRUE(umbrella.permissions.empty());
  EXPECT_EQ(umbrella.default_set->permissions,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
}

// For each command, permission_suffix gives the suffix of exactly one allow and one deny
// permission. Comparing id sets means any extra permission also fails.
TEST(AccessCatalog, EveryCommandHasOneAllowAndOneDenyPermissionAndNothingElse) {
  for (const GroupSpec& group : command_groups()) {
    SCOPED_TRACE(std::string(group.key));
    const Manifest& manifest = catalog().at(std::string(group.key));
    std::set<std::string> expected_ids;
    for (std::string_view command : group.commands) {
      const std::string suffix = permission_suffix(command);
      expected_ids.insert("allow-" + suffix);
      expected_ids.insert("deny-" + suffix);
      const Permission& allow = manifest.permissions.at("allow-" + suffix);
      EXPECT_EQ(allow.allowed_commands, std::vector<std::string>{std::string(command)});
      EXPECT_TRUE(allow.denied_commands.empty());
      const Permission& deny = manifest.permissions.at("deny-" + suffix);
      EXPECT_EQ(deny.denied_commands, std::vector<std::string>{std::string(command)});
      EXPECT_TRUE(deny.allowed_commands.empty());
    }
    std::set<std::string> actual_ids;
    for (const auto& [id, permission] : manifest.permissions) {
      actual_ids.insert(id);
      EXPECT_EQ(permission.identifier, id);
      // No permission sets any of its optional fields.
      EXPECT_FALSE(permission.version || permission.description || permission.scope_allow ||
                   permission.scope_deny || permission.platforms);
    }
    EXPECT_EQ(actual_ids, expected_ids);
    // The default set names only "allow-" permissions of its own group.
    for (const std::string& id : manifest.default_set->permissions) {
      // rfind at position 0 is a prefix test.
      EXPECT_EQ(id.rfind("allow-", 0), 0u) << id;
      EXPECT_TRUE(manifest.permissions.count(id)) << id;
    }
  }
}

// The command tolvane_version maps to the suffix tolvane-version, with underscores turned into
// hyphens.
TEST(AccessCatalog, DenyTolvaneVersionDeniesExactlyTolvaneVersion) {
  const Permission& deny = catalog().at("core:app").permissions.at("deny-tolvane-version");
  EXPECT_EQ(deny.identifier, "deny-tolvane-version");
  EXPECT_EQ(deny.denied_commands, std::vector<std::string>{"tolvane_version"});
  EXPECT_TRUE(deny.allowed_commands.empty());
}

// Default sets keep their stored order rather than being sorted.
TEST(AccessCatalog, DefaultSetsKeepTheirStoredOrder) {
  const auto& app = catalog().at("core:app").default_set->permissions;
  EXPECT_EQ(app.front(), "allow-version");
  EXPECT_EQ(app.back(), "allow-supports-multiple-windows");
  const auto& window = catalog().at("core:window").default_set->permissions;
  EXPECT_EQ(window.front(), "allow-get-all-windows");
  EXPECT_EQ(window[1], "allow-scale-factor");
  EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
}

// The 92 keys are the sum of the nine group default-set sizes: 8+4+5+22+8+1+12+4+28. Each key
// holds one local entry for the window pattern "main", with no webview patterns and no scope.
TEST(AccessGrants, Hold92KeysWithOneLocalMainEntryEach) {
  EXPECT_EQ(grants().allowed_commands.size(), 92u);
  for (const auto& [key, entries] : grants().allowed_commands) {
    SCOPED_TRACE(key);
    EXPECT_EQ(key.rfind("plugin:", 0), 0u);
    ASSERT_EQ(entries.size(), 1u);
    const GrantEntry& entry = entries.front();
    EXPECT_TRUE(std::holds_alternative<LocalContext>(entry.origin));
    ASSERT_EQ(entry.windows.size(), 1u);
    EXPECT_EQ(entry.windows.front().text(), "main");
    EXPECT_TRUE(entry.webviews.empty());
    EXPECT_FALSE(entry.scope_id.has_value());
  }
  EXPECT_TRUE(grants().denied_commands.empty());
  EXPECT_TRUE(grants().command_scopes.empty());
  EXPECT_TRUE(grants().global_scopes.empty());
  EXPECT_FALSE(grants().has_app_acl);
  EXPECT_FALSE(table().application_commands_listed());
}

TEST(AccessGrants, CountsPerGroupMatchTheDocument) {
  std::map<std::string, size_t> per_group;
  for (const auto& [key, entries] : grants().allowed_commands) {
    // substr(7, ...) skips the 7 characters of "plugin:" up to the '|': "plugin:window|title"
    // gives "window".
    per_group[key.substr(7, key.find('|') - 7)]++;
  }
  EXPECT_EQ(per_group, (std::map<std::string, size_t>{{"app", 8},
                                                      {"event", 4},
                                                      {"image", 5},
                                                      {"menu", 22},
                                                      {"path", 8},
                                                      {"resources", 1},
                                                      {"tray", 12},
                                                      {"webview", 4},
                                                      {"window", 28}}));
}

TEST(AccessGrants, KeysAreTheDocumentsList) {
  const std::vector<std::string> some = {
      "plugin:app|tolvane_version",
      "plugin:app|bundle_type",
      "plugin:event|emit_to",
      "plugin:image|from_bytes",
      "plugin:menu|set_as_windows_menu_for_nsapp",
      "plugin:path|resolve_directory",
      "plugin:resources|close",
      "plugin:tray|set_temp_dir_path",
      "plugin:webview|internal_toggle_devtools",
      "plugin:window|title",
      "plugin:window|internal_toggle_maximize",
      "plugin:window|scene_identifier",
  };
  for (const std::string& key : some) EXPECT_TRUE(grants().allowed_commands.count(key)) << key;
  // Commands the catalog knows but does not grant.
  const std::vector<std::pair<std::string, std::string>> absent = {
      {"core:window", "set_title"},
      {"core:window", "close"},
      {"core:webview", "create_webview_window"},
      {"core:app", "set_app_theme"},
      {"core:window", "set_size"},
      {"core:webview", "print"},
  };
  for (const auto& [group, command] : absent) {
    // These commands have allow permissions in the catalog but are in no default set, so no grant
    // holds their key.
    EXPECT_FALSE(grants().allowed_commands.count(command_key(group, command))) << command;
    EXPECT_TRUE(catalog().at(group).permissions.count("allow-" + permission_suffix(command)));
  }
}

TEST(AccessLookup, AdmitsGrantedCommandsFromLocalPagesInMain) {
  auto result = table().lookup("plugin:window|title", "main", "main", Origin::local());
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->size(), 1u);
  // The lookup returns the stored grant entry itself, compared by value.
  EXPECT_EQ(result->front(), grants().allowed_commands.at("plugin:window|title").front());
}

// Window labels must match exactly and case-sensitively, while the webview label is ignored when a
// grant lists no webview patterns. Remote origins are refused because every default grant is
// local. Malformed keys, the channel command and the empty string are refused.
TEST(AccessLookup, RefusalsTable) {
  struct Case {
    std::string command;
    std::string window;
    std::string webview;
    Origin origin;
    bool admitted;
  };
  const std::vector<Case> cases = {
      {"plugin:window|title", "main", "main", Origin::local(), true},
      {"plugin:app|tolvane_version", "main", "main", Origin::local(), true},
      {"plugin:window|title", "main", "other", Origin::local(), true},  // grants name windows
      {"plugin:window|set_title", "main", "main", Origin::local(), false},
      {"plugin:webview|create_webview_window", "main", "main", Origin::local(), false},
      {"plugin:window|title", "main", "main", Origin::remote("https://app.nuvrel.fr/"), false},
      {"plugin:event|listen", "main", "main", Origin::remote("https://app.nuvrel.fr/"), false},
      {"plugin:window|title", "Main", "main", Origin::local(), false},
      {"plugin:window|title", "main ", "main", Origin::local(), false},
      {"plugin:window|title", "mai", "main", Origin::local(), false},
      {"plugin:window|title", "", "main", Origin::local(), false},
      {"plugin:window|title", "other", "main", Origin::local(), false},
      {"plugin:window|Title", "main", "main", Origin::local(), false},
      {"plugin:Window|title", "main", "main", Origin::local(), false},
      {"plugin:window|title ", "main", "main", Origin::local(), false},
      {"window|title", "main", "main", Origin::local(), false},
      {"plugin:window", "main", "main", Origin::local(), false},
      {"plugin:window|title|extra", "main", "main", Origin::local(), false},
      {"plugin:__TOLVANE_CHANNEL__|fetch", "main", "main", Origin::local(), false},
      {"", "main", "main", Origin::local(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " / " + c.window + " / " + c.webview);
    EXPECT_EQ(table().lookup(c.command, c.window, c.webview, c.origin).has_value(), c.admitted);
  }
}

// These grants are built by hand. One local entry has no window pattern and the webview pattern
// "side*". One remote entry has an origin pattern and the window pattern "*". A deny for
// plugin:x|z sits next to its allow.
TEST(AccessLookup, RefusalTableAndWebviewPatternsFollowPart23) {
  Catalog catalog = build_catalog();
  Resolved resolved;
  GrantEntry local_webview;
  local_webview.webviews.push_back(GlobPattern::compile("side*").value());
  GrantEntry remote;
  remote.origin = RemoteContext{GlobPattern::compile("https://app.nuvrel.fr/*").value()};
  remote.windows.push_back(GlobPattern::compile("*").value());
  resolved.allowed_commands["plugin:x|y"] = {local_webview, remote};
  resolved.allowed_commands["plugin:x|z"] = {remote};
  resolved.denied_commands["plugin:x|z"] = {remote};
  auto authority = make_authority(std::move(catalog), std::move(resolved));

  // The local entry lists no windows, yet "sidebar" matches its webview pattern whatever the
  // window is; "main" does not.
  auto local = authority->lookup("plugin:x|y", "any", "sidebar", Origin::local());
  ASSERT_TRUE(local.has_value());
  EXPECT_EQ(local->size(), 1u);
  EXPECT_FALSE(authority->lookup("plugin:x|y", "any", "main", Origin::local()).has_value());

  auto from_app =
      authority->lookup("plugin:x|y", "w", "v", Origin::remote("https://app.nuvrel.fr/a"));
  ASSERT_TRUE(from_app.has_value());
  EXPECT_EQ(from_app->size(), 1u);
  // For a remote origin only the remote entry is returned, not the local one.
  EXPECT_TRUE(std::holds_alternative<RemoteContext>(from_app->front().origin));
  EXPECT_FALSE(authority->lookup("plugin:x|y", "w", "v", Origin::remote("https://evil.example/"))
                   .has_value());
  // A matching refusal wins over the grant.
  EXPECT_FALSE(authority->lookup("plugin:x|z", "w", "v", Origin::remote("https://app.nuvrel.fr/a"))
                   .has_value());
}

// make_authority() with no arguments yields a TableAuthority equal to the shared table, in both
// grants and catalog.
TEST(AccessAuthority, ProgramAuthorityIsTheTable) {
  auto authority = make_authority();
  ASSERT_NE(authority, nullptr);
  EXPECT_TRUE(authority->lookup("plugin:path|join", "main", "main", Origin::local()).has_value());
  EXPECT_FALSE(authority->application_commands_listed());
  auto* table_authority = dynamic_cast<TableAuthority*>(authority.get());
  ASSERT_NE(table_authority, nullptr);
  EXPECT_EQ(table_authority->resolved(), grants());
  EXPECT_EQ(table_authority->catalog(), catalog());
}

// A window pattern with an unclosed bracket makes make_default_authority throw ContextError with
// this message. resolve_default_grants instead reports "***" as a failed Result without throwing.
TEST(AccessAuthority, WindowPatternThatDoesNotCompileEndsContextCreation) {
  try {
    make_default_authority("[main");
    FAIL() << "expected ContextError";
  } catch (const ContextError& e) {
    EXPECT_STREQ(e.what(), "called `Result::unwrap()` on an `Err` value");
  }
  EXPECT_FALSE(resolve_default_grants(build_catalog(), "***").ok());
}

// 8 threads by 500 lookups must all be admitted, 4000 in total.
TEST(AccessAuthority, LookupsFromManyThreadsAgree) {
  std::vector<std::thread> threads;
  std::atomic<int> admitted{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        if (table().lookup("plugin:window|title", "main", "main", Origin::local())) ++admitted;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(admitted.load(), 8 * 500);
}

// Matching is exact and case-sensitive, with no trimming and no partial match.
TEST(Glob, MainMatchesOnlyMain) {
  auto main = GlobPattern::compile("main").value();
  EXPECT_TRUE(main.matches("main"));
  for (const char* other : {"Main", "MAIN", "mai", "mainx", "main ", " main", "", "xmain"}) {
    EXPECT_FALSE(main.matches(other)) << other;
  }
}

// "*" matches the empty text and "**" crosses '/'. "?" takes one character, including the
// multibyte "é". Classes support ranges and "!" negation; "]" first in a class and "?" inside one
// are literal.
TEST(Glob, WildcardDialect) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  const Case cases[] = {
      {"*", "", true},          {"*", "anything", true},   {"**", "a/b", true},
      {"m?in", "main", true},   {"m?in", "mn", false},     {"m*n", "main", true},
      {"m*n", "mainx", false},  {"*n", "main", true},      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false}, {"[mn]ain", "nain", true}, {"[!m]ain", "main", false},
      {"[a-z]x", "qx", true},   {"[a-z]x", "Qx", false},   {"[]]", "]", true},
      {"[?]", "?", true},       {"[?]", "a", false},       {"é?", "éa", true},
      {"?", "é", true},         {"win-*", "win-1", true},  {"*main*", "the main one", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
    auto pattern = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(pattern.ok()) << pattern.error();
    EXPECT_EQ(pattern->matches(c.text), c.matches);
  }
}

// Refused patterns include unclosed or empty classes, three stars in a row, and "**" joined to
// other characters. "**" alone or between slashes is accepted, as are a stray "]", "!" and "-".
TEST(Glob, RefusesBrokenPatterns) {
  for (const char* bad : {"[", "[main", "[!", "[]", "***", "a**", "**b", "x[a-"}) {
    EXPECT_FALSE(GlobPattern::compile(bad).ok()) << bad;
  }
  for (const char* good : {"a/**/b", "**", "]", "a]", "!", "-"}) {
    EXPECT_TRUE(GlobPattern::compile(good).ok()) << good;
  }
}

// 5000 'a's with no 'b' cannot match. A matcher that backtracked over every star would take
// exponential time here, so the test relies on this call finishing quickly.
TEST(Glob, LongStarPatternsStayFast) {
  auto pattern = GlobPattern::compile("*a*a*a*a*a*a*a*b").value();
  EXPECT_FALSE(pattern.matches(std::string(5000, 'a')));
}

}  // namespace
}  // namespace nuvrel::acl
