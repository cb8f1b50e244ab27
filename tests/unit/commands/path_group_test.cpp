/*
 * Tests resolve_directory and PathGroup against a PathEnvironment whose variables, user-dirs.dirs
 * file, home and folders are all fixed by the test. Directory codes are checked with and without
 * XDG variables, then with a relative path appended. A parameterised table runs each PathGroup
 * command through call_group and compares the JSON reply. The last tests cover a failing current
 * folder, an unknown command and the real system environment.
 */
#include <gtest/gtest.h>

#include <map>

#include "fake_ports.h"
#include "host/commands/path.h"

namespace nuvrel::host {
namespace {

using nuvrel::testing::call_group;
using nuvrel::testing::reply_value;

// A home with user-dirs.dirs naming some folders, and chosen variables.
PathEnvironment controlled(std::map<std::string, std::string> vars, std::string user_dirs) {
  // getenv answers only for names in vars. read_file returns user_dirs only for user-dirs.dirs
  // under XDG_CONFIG_HOME, or under /home/u/.config when that variable is absent.
  PathEnvironment env;
  env.getenv = [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  env.read_file = [vars, user_dirs](const std::string& path) -> std::optional<std::string> {
    auto it = vars.find("XDG_CONFIG_HOME");
    std::string config = it != vars.end() ? it->second : "/home/u/.config";
    if (path == config + "/user-dirs.dirs") return user_dirs;
    return std::nullopt;
  };
  // The current folder is fixed, so resolve results are predictable.
  env.current_dir = []() -> Result<std::string> { return std::string("/work/here"); };
  env.home = "/home/u";
  env.executable_dir = "/opt/nuvrel/bin";
  env.temp_dir = "/tmp";
  env.identifier = "fr.nuv.desktop";
  return env;
}

// Lines this parser must handle: a comment, $HOME-relative values, non-ASCII bytes that must pass
// through unchanged, a value equal to $HOME, an absolute value, spaces around the name and the
// equals sign, and an unquoted relative value.
constexpr const char* kUserDirs =
    "# written by xdg-user-dirs-update\n"
    "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
    "XDG_DOWNLOAD_DIR=\"$HOME/T\xC3\xA9l\xC3\xA9\x63hargements\"\n"
    "XDG_TEMPLATES_DIR=\"$HOME/\"\n"
    "XDG_PUBLICSHARE_DIR=\"/srv/public\"\n"
    "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
    "  XDG_MUSIC_DIR = \"$HOME/Musique\"\n"
    "XDG_PICTURES_DIR=relative\n";

struct DirCase {
  uint32_t code;
  // The sentinel "!" means the result must be the error "unknown path".
  const char* expected;  // "!" for "unknown path"
};

TEST(ResolveDirectoryTest, DefaultsWithoutVariables) {
  auto env = controlled({}, kUserDirs);
  // Codes 0 and 24 fall outside the known range. Codes 4 and 5, and likewise 14 and 15, resolve to
  // the same folder.
  const DirCase cases[] = {
      {1, "/home/u/Musique"},
      {2, "/home/u/.cache"},
      {3, "/home/u/.config"},
      {4, "/home/u/.local/share"},
      {5, "/home/u/.local/share"},
      {6, "/home/u/Documents"},
      {7, "/home/u/T\xC3\xA9l\xC3\xA9\x63hargements"},
      {8, "!"},  // not an absolute or $HOME value
      {9, "/srv/public"},
      {10, "!"},  // absent
      {11, "/opt/nuvrel/bin"},
      {12, "/tmp"},
      {13, "/home/u/.config/fr.nuv.desktop"},
      {14, "/home/u/.local/share/fr.nuv.desktop"},
      {15, "/home/u/.local/share/fr.nuv.desktop"},
      {16, "/home/u/.cache/fr.nuv.desktop"},
      {17, "/home/u/.local/share/fr.nuv.desktop/logs"},
      {18, "/home/u/Bureau"},
      {19, "/home/u/.local/bin"},
      {20, "/home/u/.local/share/fonts"},
      {21, "/home/u"},
      {22, "!"},
      {23, "!"},  // equal to home: not set up
      {0, "!"},
      {24, "!"},
  };
  for (const auto& c : cases) {
    auto r = resolve_directory(env, c.code, std::nullopt);
    if (std::string_view(c.expected) == "!") {
      // The message dereferences r only when this assertion fails, which is exactly when r holds a
      // value.
      ASSERT_FALSE(r) << c.code << " gave " << *r;
      EXPECT_EQ(r.error(), "unknown path");
    } else {
      ASSERT_TRUE(r) << c.code << ": " << r.error();
      EXPECT_EQ(*r, c.expected) << c.code;
    }
  }
}

TEST(ResolveDirectoryTest, VariablesWin) {
  // XDG_CACHE_HOME is relative, so code 2 keeps the default ~/.cache. The music folder comes from
  // the file under /cfg because read_file follows XDG_CONFIG_HOME.
  auto env = controlled({{"XDG_CONFIG_HOME", "/cfg"},
                         {"XDG_DATA_HOME", "/data"},
                         {"XDG_CACHE_HOME", "relative/cache"},  // ignored: not absolute
                         {"XDG_BIN_HOME", "/bin2"},
                         {"XDG_RUNTIME_DIR", "/run/user/1000"}},
                        "XDG_MUSIC_DIR=\"/m\"\n");
  const DirCase cases[] = {{1, "/m"},  // read from $XDG_CONFIG_HOME/user-dirs.dirs
                           {2, "/home/u/.cache"},
                           {13, "/cfg/fr.nuv.desktop"},
                           {17, "/data/fr.nuv.desktop/logs"},
                           {19, "/bin2"},
                           {20, "/data/fonts"},
                           {22, "/run/user/1000"}};
  for (const auto& c : cases) {
    auto r = resolve_directory(env, c.code, std::nullopt);
    ASSERT_TRUE(r) << c.code << ": " << r.error();
    EXPECT_EQ(*r, c.expected) << c.code;
  }
}

TEST(ResolveDirectoryTest, AppendedPaths) {
  auto env = controlled({}, "");
  struct PathCase {
    uint32_t code;
    const char* path;
    const char* expected;
  };
  // An empty path returns the base unchanged. Any component that is exactly ".." is refused, even
  // after descending first as in "a/../../x", while names that merely contain dots are kept.
  // Absolute paths are refused. An unknown base fails before the path is looked at.
  const PathCase cases[] = {
      {14, "db/main.sqlite", "/home/u/.local/share/fr.nuv.desktop/db/main.sqlite"},
      {21, "", "/home/u"},
      {14, "../x", "cannot traverse directory, rewrite the path without the use of `../`"},
      {14, "a/../../x", "cannot traverse directory, rewrite the path without the use of `../`"},
      {14, "..", "cannot traverse directory, rewrite the path without the use of `../`"},
      {20, "../x", "cannot traverse directory, rewrite the path without the use of `../`"},
      {14, "/etc/passwd",
       "cannot resolve an absolute path inside a base directory, give a relative path"},
      {14, "a..b/..c", "/home/u/.local/share/fr.nuv.desktop/a..b/..c"},
      {22, "x", "unknown path"},
  };
  for (const auto& c : cases) {
    auto r = resolve_directory(env, c.code, c.path);
    // Success and failure texts are compared in one column: the path, or the error message.
    EXPECT_EQ(r ? *r : r.error(), c.expected) << c.code << " " << c.path;
  }
}

struct GroupCase {
  const char* command;
  const char* body;
  const char* reply;  // JSON of the value, or of the error text
  bool error;
};

class PathGroupTest : public ::testing::TestWithParam<GroupCase> {};

// Each group is built fresh with an empty user-dirs file and called with no webview.
TEST_P(PathGroupTest, Answers) {
  PathGroup group(controlled({}, ""));
  auto r = call_group(group, GetParam().command, Json::parse(GetParam().body), nullptr);
  EXPECT_EQ(r.is_error(), GetParam().error) << r.body();
  // An empty reply string checks only whether the reply is an error.
  if (*GetParam().reply) {
    EXPECT_EQ(reply_value(r), Json::parse(GetParam().reply));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PathGroupTest,
    ::testing::Values(
        GroupCase{"resolve_directory", R"({"directory":17})",
                  R"("/home/u/.local/share/fr.nuv.desktop/logs")", false},
        GroupCase{"resolve_directory", R"({"directory":22})", R"("unknown path")", true},
        GroupCase{"resolve_directory", R"({"directory":14,"path":null})",
                  R"("/home/u/.local/share/fr.nuv.desktop")", false},
        GroupCase{
            "resolve_directory", R"({"path":"x"})",
            R"("invalid args `directory` for command `resolve_directory`: command resolve_directory missing required key directory")",
            true},
        GroupCase{"resolve", R"({"paths":["a","../b"]})", R"("/work/here/b")", false},
        GroupCase{"resolve", R"({"paths":"a"})", "", true},
        GroupCase{"join", R"({"paths":["a","b/","../c"]})", R"("a/c")", false},
        GroupCase{"normalize", R"({"path":"a/b/../c/"})", R"("a/c/")", false},
        GroupCase{"dirname", R"({"path":"/"})", R"("path does not have a parent")", true},
        GroupCase{"extname", R"({"path":"/x/file"})", R"("path does not have an extension")", true},
        GroupCase{"basename", R"({"path":"/x/file.txt","ext":".txt"})", R"("file")", false},
        GroupCase{"basename", R"({"path":"/x/file.txt","ext":3})", "", true},
        GroupCase{"is_absolute", R"({"path":"/x"})", "true", false},
        GroupCase{
            "is_absolute", R"({})",
            R"("invalid args `path` for command `is_absolute`: command is_absolute missing required key path")",
            true}));

TEST(PathGroupTest, CurrentFolderFailure) {
  auto env = controlled({}, "");
  // The error from current_dir is passed on with a "failed to read current dir: " prefix.
  env.current_dir = []() -> Result<std::string> { return fail("No such file or directory"); };
  PathGroup group(env);
  auto r = call_group(group, "resolve", Json{{"paths", Json::array()}}, nullptr);
  ASSERT_TRUE(r.is_error());
  EXPECT_EQ(reply_value(r), "failed to read current dir: No such file or directory");
}

TEST(PathGroupTest, UnknownCommandsAreNotHandled) {
  PathGroup group(controlled({}, ""));
  // The text "<not handled>" comes from call_group, which means the group declined "sep".
  EXPECT_EQ(reply_value(call_group(group, "sep", Json::object(), nullptr)), "<not handled>");
}

TEST(PathGroupTest, SystemEnvironmentFindsItsOwnFolders) {
  auto env = PathEnvironment::system("fr.nuv.desktop");
  // The test binary is expected to sit in a folder named tests, and the current folder must be an
  // absolute path.
  EXPECT_EQ(env.executable_dir.substr(env.executable_dir.rfind('/') + 1), "tests");
  auto cwd = env.current_dir();
  ASSERT_TRUE(cwd);
  EXPECT_EQ((*cwd)[0], '/');
}

}  // namespace
}  // namespace nuvrel::host
