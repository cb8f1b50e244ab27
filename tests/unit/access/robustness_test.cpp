// Whatever a page sends, it gets exactly one answer of a known kind.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "context/acl.h"
#include "host/access/router.h"
#include "support.h"
#include "support/url.h"

namespace nuvrel::host::access {
namespace {

using namespace testing;

constexpr const char* kKey = "0123456789abcdefghij";

std::vector<std::string> command_strings() {
  std::vector<std::string> cmds = {
      "",
      "|",
      "||||",
      "plugin:",
      "plugin:|",
      "plugin:||",
      "plugin:window",
      "plugin:window|",
      "plugin:window|title",
      "plugin:window|title|",
      "plugin:window|title|title|title",
      "plugin:WINDOW|TITLE",
      "plugin:window|Title",
      "plugin:window|title ",
      " plugin:window|title",
      "plugin:window|title\n",
      "plugin:window|title\t",
      std::string("plugin:window|title\0", 20),
      std::string("plugin:window\0|title", 20),
      "plugin:tray|set_icon",
      "plugin:tray",
      "plugin:__TOLVANE_CHANNEL__|fetch",
      "plugin:__TOLVANE_CHANNEL__|fetch ",
      "plugin:__TOLVANE_CHANNEL__|Fetch",
      "plugin:__TOLVANE_CHANNEL__",
      "plugin:\xFF|\xFE",
      "\xC3\x28",
      "plugin:window|\xE2\x82",
      "\xF0\x9F\x92\xA9",
      "plugin:fenêtre|titre",
      "plugin:window|title\"}",
      "Command x not allowed by ACL",
      std::string(1 << 20, '|'),
      "plugin:" + std::string(100000, 'a') + "|" + std::string(100000, 'b'),
  };
  std::mt19937 rng(12345);  // fixed seed: the same strings every run
  std::uniform_int_distribution<int> byte(0, 255), len(0, 40);
  const std::string alphabet = "plugin:|window_title\xFF\x80 ";
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  for (int i = 0; i < 300; ++i) {
    std::string s = i % 2 ? "plugin:" : "";
    int n = len(rng);
    for (int k = 0; k < n; ++k) {
      s += i % 3 ? alphabet[pick(rng)] : static_cast<char>(byte(rng));
    }
    cmds.push_back(std::move(s));
  }
  return cmds;
}

const char* const kPages[] = {
    "http://tolvane.localhost",
    "https://tolvane.localhost/deep/path?q#f",
    "http://TOLVANE.LOCALHOST:1",
    "https://app.nuvrel.fr",
    "http://tolvane.localhost.",
    "http://[::1]:8080",
    "http://0.0.0.0",
    "file:///home/user/index.html",
    "data:text/html,hello",
    "blob:http://tolvane.localhost/1234",
    "about:blank",
    "javascript:alert(1)",
    "tolvane://localhost",
    "http://user:pass@tolvane.localhost",
    "ws://tolvane.localhost",
    "urn:x",
};

bool is_one_of_the_texts(const std::string& text, const std::string& cmd) {
  std::string lossy = to_utf8_lossy(cmd);
  if (text == "Command " + lossy + " not allowed by ACL") return true;
  if (text == "Command " + lossy + " not found") return true;
  CommandName name = split_command(cmd);
  if (name.plugin) {
    if (text == "plugin " + std::string(name.group) + " not found") return true;
    if (text == "Command " + std::string(name.command) + " not found") return true;
  }
  return false;
}

TEST(CommandRouterInput, EveryRequestGetsExactlyOneKnownAnswer) {
  auto authority = acl::make_authority();
  std::vector<Dispatched> log;
  CommandRouter router(*authority, kKey);
  add_groups(router, log);
  const auto cmds = command_strings();
  const std::pair<const char*, const char*> labels[] = {{"main", "main"}, {"", ""}, {"x", "main"}};
  size_t dispatched = 0, refused = 0;
  for (const char* page : kPages) {
    for (const auto& [window, webview] : labels) {
      for (const auto& cmd : cmds) {
        log.clear();
        Answers answers;
        router.handle(make_request(cmd, page, kKey), Caller{}, window, webview,
                      answers.responder());
        ASSERT_EQ(answers.replies.size(), 1u) << page << " " << cmd.substr(0, 80);
        const Reply& r = answers.replies[0];
        if (r.is_error()) {
          ++refused;
          EXPECT_TRUE(log.empty());
          auto j = Json::parse(r.body(), nullptr, false);
          ASSERT_TRUE(j.is_string()) << r.body().substr(0, 80);
          EXPECT_TRUE(is_one_of_the_texts(j.get<std::string>(), cmd))
              << j.get<std::string>().substr(0, 120);
        } else {
          ++dispatched;
          EXPECT_EQ(log.size(), 1u);
        }
      }
    }
  }
  EXPECT_GT(dispatched, 0u);
  EXPECT_GT(refused, 0u);
}

// A request whose page URL never parsed (left empty) is treated as remote.
TEST(CommandRouterInput, UnparsedPageUrlIsRemote) {
  auto authority = acl::make_authority();
  std::vector<Dispatched> log;
  CommandRouter router(*authority, kKey);
  add_groups(router, log);
  CommandRequest req;
  req.cmd = "plugin:window|title";
  req.invoke_key = kKey;
  Answers answers;
  router.handle(std::move(req), Caller{}, "main", "main", answers.responder());
  ASSERT_EQ(answers.replies.size(), 1u);
  EXPECT_EQ(error_text(answers.replies[0]), "Command plugin:window|title not allowed by ACL");
}

}  // namespace
}  // namespace nuvrel::host::access
