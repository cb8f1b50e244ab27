#include "host/access/router.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "context/acl.h"
#include "host/bridge/webview_context.h"
#include "support.h"

namespace nuvrel::host::access {
namespace {

using namespace testing;

constexpr const char* kKey = "Ab3.dE:f9+Gh=Ij<K>lM";  // 20 characters, like a Z85 key
constexpr const char* kLocal = "http://tolvane.localhost";
constexpr const char* kLocalSecure = "https://tolvane.localhost";
constexpr const char* kRemote = "https://app.nuvrel.fr";
constexpr const char* kFetch = "plugin:__TOLVANE_CHANNEL__|fetch";

struct Outcome {
  const char* page;
  const char* window;
  const char* webview;
  std::string cmd;
  // Either the group and command name it reaches, or the error text.
  const char* group;
  std::string command_or_error;
};

// Every kind of request against the program's real access table.
TEST(CommandRouter, OutcomeTable) {
  const Outcome cases[] = {
      // Local pages may call granted commands; each lands in its own group.
      {kLocal, "main", "main", "plugin:window|title", "window", "title"},
      {kLocalSecure, "main", "main", "plugin:window|title", "window", "title"},
      {"http://tolvane.localhost:8080/index.html?x#y", "main", "main", "plugin:window|title",
       "window", "title"},
      {kLocal, "main", "main", "plugin:app|tolvane_version", "app", "tolvane_version"},
      {kLocal, "main", "main", "plugin:path|resolve_directory", "path", "resolve_directory"},
      {kLocal, "main", "main", "plugin:event|listen", "event", "listen"},
      {kLocal, "main", "main", "plugin:webview|webview_size", "webview", "webview_size"},
      {kLocal, "main", "main", "plugin:resources|close", "resources", "close"},
      {kLocal, "main", "main", "plugin:image|from_bytes", "image", "from_bytes"},
      {kLocal, "main", "main", "plugin:menu|set_as_help_menu_for_nsapp", "menu",
       "set_as_help_menu_for_nsapp"},
      // Granted, but no tray group is registered.
      {kLocal, "main", "main", "plugin:tray|set_icon", nullptr, "plugin tray not found"},
      {kLocal, "main", "main", "plugin:tray|new", nullptr, "plugin tray not found"},
      // Granted, but the group does not know the name.
      {kLocal, "main", "main", "plugin:window|theme", nullptr, "Command theme not found"},
      // Not granted.
      {kLocal, "main", "main", "plugin:window|set_title", nullptr,
       "Command plugin:window|set_title not allowed by ACL"},
      {kLocal, "main", "main", "plugin:window|close", nullptr,
       "Command plugin:window|close not allowed by ACL"},
      {kLocal, "main", "main", "plugin:webview|create_webview_window", nullptr,
       "Command plugin:webview|create_webview_window not allowed by ACL"},
      {kLocal, "main", "main", "plugin:nosuch|thing", nullptr,
       "Command plugin:nosuch|thing not allowed by ACL"},
      {kLocal, "main", "main", "plugin:window", nullptr,
       "Command plugin:window not allowed by ACL"},
      {kLocal, "main", "main", "plugin:window|title|more", nullptr,
       "Command plugin:window|title|more not allowed by ACL"},
      {kLocal, "main", "main", "plugin:Window|title", nullptr,
       "Command plugin:Window|title not allowed by ACL"},
      {kLocal, "main", "main", "plugin:window|title ", nullptr,
       "Command plugin:window|title  not allowed by ACL"},
      {kLocal, "main", "main", "plugin:", nullptr, "Command plugin: not allowed by ACL"},
      // Application commands from local pages skip the table; none is handled.
      {kLocal, "main", "main", "greet", nullptr, "Command greet not found"},
      {kLocal, "main", "main", "window|title", nullptr, "Command window|title not found"},
      {kLocal, "main", "main", "", nullptr, "Command  not found"},
      {kLocal, "main", "main", "PLUGIN:window|title", nullptr,
       "Command PLUGIN:window|title not found"},
      // The channel-data fetch is open to every page and window.
      {kLocal, "main", "main", kFetch, "__TOLVANE_CHANNEL__", "fetch"},
      {kRemote, "main", "main", kFetch, "__TOLVANE_CHANNEL__", "fetch"},
      {kLocal, "other", "other", kFetch, "__TOLVANE_CHANNEL__", "fetch"},
      {"data:text/html,x", "", "", kFetch, "__TOLVANE_CHANNEL__", "fetch"},
      {kLocal, "main", "main", std::string(kFetch) + "|x", nullptr,
       "Command plugin:__TOLVANE_CHANNEL__|fetch|x not allowed by ACL"},
      // Remote pages are refused everything else.
      {kRemote, "main", "main", "plugin:window|title", nullptr,
       "Command plugin:window|title not allowed by ACL"},
      {kRemote, "main", "main", "plugin:event|listen", nullptr,
       "Command plugin:event|listen not allowed by ACL"},
      {kRemote, "main", "main", "plugin:tray|set_icon", nullptr,
       "Command plugin:tray|set_icon not allowed by ACL"},
      {kRemote, "main", "main", "greet", nullptr, "Command greet not allowed by ACL"},
      {kRemote, "main", "main", "", nullptr, "Command  not allowed by ACL"},
      // Hosts that only resemble the local one are remote.
      {"http://tolvane.localhost.example.com", "main", "main", "plugin:window|title", nullptr,
       "Command plugin:window|title not allowed by ACL"},
      {"http://evil.localhost", "main", "main", "plugin:window|title", nullptr,
       "Command plugin:window|title not allowed by ACL"},
      {"http://mytolvane.localhost", "main", "main", "plugin:window|title", nullptr,
       "Command plugin:window|title not allowed by ACL"},
      {"ws://tolvane.localhost", "main", "main", "plugin:window|title", nullptr,
       "Command plugin:window|title not allowed by ACL"},
      {"http://127.0.0.1", "main", "main", "plugin:window|title", nullptr,
       "Command plugin:window|title not allowed by ACL"},
      {"http://tolvane.localhost@evil.example", "main", "main", "greet", nullptr,
       "Command greet not allowed by ACL"},
      // Grants name the window only.
      {kLocal, "main", "other", "plugin:window|title", "window", "title"},
      {kLocal, "other", "main", "plugin:window|title", nullptr,
       "Command plugin:window|title not allowed by ACL"},
      {kLocal, "Main", "main", "plugin:window|title", nullptr,
       "Command plugin:window|title not allowed by ACL"},
      {kLocal, "", "", "plugin:window|title", nullptr,
       "Command plugin:window|title not allowed by ACL"},
      {kLocal, "main ", "main", "plugin:window|title", nullptr,
       "Command plugin:window|title not allowed by ACL"},
  };

  auto authority = acl::make_authority();
  std::vector<Dispatched> log;
  CommandRouter router(*authority, kKey);
  add_groups(router, log, {"theme"});

  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " [" + c.window + "/" + c.webview + "] " + c.cmd);
    log.clear();
    Answers answers;
    router.handle(make_request(c.cmd, c.page, kKey), Caller{}, c.window, c.webview,
                  answers.responder());
    ASSERT_EQ(answers.replies.size(), 1u);
    const Reply& reply = answers.replies[0];
    if (c.group) {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].group, c.group);
      EXPECT_EQ(log[0].command, c.command_or_error);
      EXPECT_EQ(log[0].request_cmd, c.command_or_error);  // the bare name replaces the key
      EXPECT_EQ(log[0].body, R"({"marker":7})");
      EXPECT_FALSE(reply.is_error());
    } else {
      EXPECT_TRUE(log.empty());
      ASSERT_TRUE(reply.is_error());
      EXPECT_EQ(error_text(reply), c.command_or_error);
    }
  }
}

// Every granted key of the table reaches a group, except the tray keys.
TEST(CommandRouter, EveryGrantedKeyOfTheTableIsAnswered) {
  auto authority = acl::make_authority();
  std::vector<Dispatched> log;
  CommandRouter router(*authority, kKey);
  add_groups(router, log);
  const std::vector<std::pair<std::string, std::vector<std::string>>> granted = {
      {"window", {"title", "inner_size", "scale_factor", "internal_toggle_maximize"}},
      {"tray", {"get_by_id", "set_visible"}},
  };
  for (const auto& [group, commands] : granted) {
    for (const auto& command : commands) {
      log.clear();
      Answers answers;
      router.handle(make_request("plugin:" + group + "|" + command, kLocal, kKey), Caller{}, "main",
                    "main", answers.responder());
      ASSERT_EQ(answers.replies.size(), 1u) << command;
      if (group == "tray") {
        EXPECT_EQ(error_text(answers.replies[0]), "plugin tray not found");
      } else {
        ASSERT_EQ(log.size(), 1u) << command;
        EXPECT_EQ(log[0].command, command);
      }
    }
  }
}

// An authority that grants a fixed set of keys to one window label, local
// pages only, and records what it was asked.
class FakeAuthority : public acl::Authority {
 public:
  FakeAuthority(std::set<std::string> granted, bool app_listed)
      : granted_(std::move(granted)), app_listed_(app_listed) {}
  std::optional<std::vector<acl::GrantEntry>> lookup(std::string_view command,
                                                     std::string_view window_label,
                                                     std::string_view webview_label,
                                                     const acl::Origin& origin) const override {
    asked.push_back({std::string(command), std::string(window_label), std::string(webview_label),
                     origin.kind == acl::Origin::Kind::Local});
    if (origin.kind == acl::Origin::Kind::Local && window_label == "win" &&
        granted_.count(std::string(command))) {
      return std::vector<acl::GrantEntry>(1);
    }
    return std::nullopt;
  }
  bool application_commands_listed() const override { return app_listed_; }

  struct Asked {
    std::string command, window, webview;
    bool local;
  };
  mutable std::vector<Asked> asked;

 private:
  std::set<std::string> granted_;
  bool app_listed_;
};

// With application commands listed in the table, they need a grant too.
TEST(CommandRouter, ListedApplicationCommandsNeedAGrant) {
  FakeAuthority authority({"greet"}, true);
  std::vector<Dispatched> log;
  int app_calls = 0;
  CommandRouter router(authority, kKey, OriginClassifier(), [&](Invocation& call) {
    ++app_calls;
    if (call.request.cmd != "greet") return false;
    call.respond(Reply::json(Json("hello")));
    return true;
  });
  struct Case {
    const char* page;
    const char* cmd;
    const char* error;  // nullptr: the application answered
  } cases[] = {
      {kLocal, "greet", nullptr},
      {kLocal, "wave", "Command wave not allowed by ACL"},
      {kRemote, "greet", "Command greet not allowed by ACL"},
  };
  for (const auto& c : cases) {
    Answers answers;
    app_calls = 0;
    router.handle(make_request(c.cmd, c.page, kKey), Caller{}, "win", "wv", answers.responder());
    ASSERT_EQ(answers.replies.size(), 1u) << c.cmd;
    if (c.error) {
      EXPECT_EQ(app_calls, 0);
      EXPECT_EQ(error_text(answers.replies[0]), c.error);
    } else {
      EXPECT_EQ(app_calls, 1);
      EXPECT_EQ(answers.replies[0].body(), "\"hello\"");
    }
  }
}

class FakeView : public platform::Webview {
 public:
  FakeView(std::string label, std::string window) : label_(label), window_(window) {}
  const std::string& label() const override { return label_; }
  const std::string& window_label() const override { return window_; }
  Result<void> evaluate(std::string, uint64_t) override { return {}; }
  platform::PhysicalPosition position() override { return {}; }
  platform::PhysicalSize size() override { return {}; }

 private:
  std::string label_, window_;
};

// The entry the bridge uses reads both labels from the calling webview.
TEST(CommandRouter, LabelsComeFromTheCallingWebview) {
  FakeAuthority authority({"plugin:window|title"}, false);
  std::vector<Dispatched> log;
  CommandRouter router(authority, kKey);
  add_groups(router, log);

  struct Case {
    const char* window;
    const char* webview;
    bool dispatched;
  } cases[] = {{"win", "wv", true}, {"other", "wv", false}};
  for (const auto& c : cases) {
    authority.asked.clear();
    log.clear();
    Caller caller;
    caller.webview =
        std::make_shared<WebviewContext>(std::make_shared<FakeView>(c.webview, c.window), kLocal);
    Answers answers;
    router.handle(make_request("plugin:window|title", kLocal, kKey), caller, answers.responder());
    ASSERT_EQ(authority.asked.size(), 1u);
    EXPECT_EQ(authority.asked[0].window, c.window);
    EXPECT_EQ(authority.asked[0].webview, c.webview);
    EXPECT_TRUE(authority.asked[0].local);
    ASSERT_EQ(answers.replies.size(), 1u);
    EXPECT_EQ(log.size(), c.dispatched ? 1u : 0u);
  }

  // Without a webview no window label matches; the fetch still goes through.
  Answers answers;
  router.handle(make_request(kFetch, kLocal, kKey), Caller{}, answers.responder());
  ASSERT_EQ(answers.replies.size(), 1u);
  EXPECT_FALSE(answers.replies[0].is_error());
}

TEST(CommandRouter, GroupsRegisterOnceByName) {
  auto authority = acl::make_authority();
  std::vector<Dispatched> log;
  CommandRouter router(*authority, kKey);
  add_groups(router, log);
  EXPECT_FALSE(router.add_group(std::make_unique<RecordingGroup>("window", log)).ok());
  EXPECT_FALSE(router.add_group(nullptr).ok());
  std::vector<std::string_view> want(std::begin(kGroupOrder), std::end(kGroupOrder));
  EXPECT_EQ(router.group_names(), want);
}

// A wrong key: nothing answers, no group runs, and one stderr line that
// names neither key.
TEST(CommandRouter, WrongInvokeKeyIsDroppedWithOneLine) {
  auto authority = acl::make_authority();
  std::vector<Dispatched> log;
  CommandRouter router(*authority, kKey);
  add_groups(router, log);
  const std::string key = kKey;
  std::string flipped = key;
  flipped[7] = 'X';
  const std::string wrong[] = {"",
                               flipped,
                               key + "x",
                               key.substr(0, 19),
                               key + " ",
                               "ab3.de:f9+gh=ij<k>lm",
                               std::string(key.size(), '\0'),
                               std::string("\xFF\xFE", 2)};
  for (const auto& w : wrong) {
    for (const char* cmd : {"plugin:window|title", kFetch, "greet"}) {
      SCOPED_TRACE(w + " / " + cmd);
      Answers answers;
      ::testing::internal::CaptureStderr();
      router.handle(make_request(cmd, kLocal, w), Caller{}, "main", "main", answers.responder());
      const std::string err = ::testing::internal::GetCapturedStderr();
      EXPECT_TRUE(answers.replies.empty());
      EXPECT_TRUE(log.empty());
      ASSERT_FALSE(err.empty());
      EXPECT_EQ(err.find('\n'), err.size() - 1) << err;  // exactly one line
      EXPECT_EQ(err.find(key), std::string::npos);
      if (w.size() >= 4) {
        EXPECT_EQ(err.find(w), std::string::npos);
      }
    }
  }
  // The right key prints nothing.
  Answers answers;
  ::testing::internal::CaptureStderr();
  router.handle(make_request("plugin:window|set_title", kRemote, kKey), Caller{}, "main", "main",
                answers.responder());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(answers.replies.size(), 1u);
}

TEST(KeysEqual, Cases) {
  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"", "", true},
      {"abc", "abc", true},
      {"abc", "abd", false},
      {"abc", "ab", false},
      {"ab", "abc", false},
      {"abc", "ABC", false},
      {std::string("a\0c", 3), std::string("a\0c", 3), true},
      {std::string("ab\0", 3), "ab", false},
      {"", std::string(1, '\0'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(keys_equal(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(SplitCommand, Cases) {
  struct Case {
    std::string cmd;
    bool plugin;
    std::string group, command;
  } cases[] = {
      {"plugin:window|title", true, "window", "title"},
      {"plugin:window", true, "window", ""},
      {"plugin:window|", true, "window", ""},
      {"plugin:|title", true, "", "title"},
      {"plugin:", true, "", ""},
      {"plugin:a|b|c|d", true, "a", "b"},
      {"plugin:a||c", true, "a", ""},
      {"greet", false, "", "greet"},
      {"Plugin:window|title", false, "", "Plugin:window|title"},
      {"", false, "", ""},
  };
  for (const auto& c : cases) {
    auto s = split_command(c.cmd);
    EXPECT_EQ(s.plugin, c.plugin) << c.cmd;
    EXPECT_EQ(s.group, c.group) << c.cmd;
    EXPECT_EQ(s.command, c.command) << c.cmd;
  }
}

}  // namespace
}  // namespace nuvrel::host::access
