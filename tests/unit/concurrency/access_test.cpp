// The access check from many threads at once, as requests arrive on the
// endpoint's thread while page messages arrive on the main thread: the
// table's lookups give the same answers as one at a time, and every request
// routed concurrently gets its own single reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "context/acl.h"
#include "host/access/router.h"
#include "support/url.h"

namespace nuvrel::host::access {
namespace {

// 4 threads by 300 rounds gives 1200 requests in the routing test, each with its own slot.
constexpr int kThreads = 4;
constexpr int kRounds = 300;

struct Lookup {
  std::string command;
  std::string window;
  acl::Origin origin;
};

// 8 commands by 2 windows by 2 origins gives 32 cases. They mix granted, ungranted, channel,
// unknown-group and non-plugin names.
std::vector<Lookup> lookups() {
  std::vector<Lookup> out;
  for (const char* cmd : {"plugin:window|title", "plugin:window|set_title", "plugin:app|version",
                          "plugin:event|listen", "plugin:path|resolve_directory",
                          "plugin:__TOLVANE_CHANNEL__|fetch", "plugin:nothing|x", "app_command"}) {
    for (const char* window : {"main", "other"}) {
      out.push_back({cmd, window, acl::Origin::local()});
      out.push_back({cmd, window, acl::Origin::remote("https://app.nuvrel.fr/")});
    }
  }
  return out;
}

// Each lookup is reduced to an entry count or "refused", so results from the threads compare as
// strings.
std::string answer(const acl::Authority& authority, const Lookup& l) {
  // The window label is passed both as the window and as the webview.
  auto entries = authority.lookup(l.command, l.window, l.window, l.origin);
  return entries ? std::to_string(entries->size()) : "refused";
}

TEST(AccessConcurrency, LookupsFromManyThreadsMatchOneAtATime) {
  auto authority = acl::make_authority();
  const auto cases = lookups();
  std::vector<std::string> expected;
  for (const auto& l : cases) expected.push_back(answer(*authority, l));
  // The table must hold both refusals and admissions, so the comparison checks both outcomes.
  ASSERT_NE(std::count(expected.begin(), expected.end(), "refused"), 0);
  ASSERT_NE(std::count(expected.begin(), expected.end(), "refused"),
            static_cast<long>(expected.size()));

  std::atomic<int> mismatches{0};
  {
    // The jthreads join when this block ends, so mismatches is read only after every thread is
    // done.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int r = 0; r < kRounds; ++r) {
          // Threads walk the cases at different offsets: t=1, r=5 picks (35+1) mod 32 = 4.
          size_t i = (static_cast<size_t>(r) * 7 + t) % cases.size();
          if (answer(*authority, cases[i]) != expected[i]) ++mismatches;
        }
      });
    }
  }
  EXPECT_EQ(mismatches.load(), 0);
}

// Answers with the request's callback number, so a reply shows which
// request it belongs to.
class EchoGroup : public CommandGroup {
 public:
  // Only the "version" command of group "app" is handled; every other command returns false.
  std::string_view name() const override { return "app"; }
  bool handle(std::string_view command, Invocation& call) override {
    if (command != "version") return false;
    // The reply is the callback number as JSON, so its body is the decimal text of n.
    call.respond(Reply::json(call.request.callback));
    return true;
  }
};

TEST(AccessConcurrency, ConcurrentRequestsEachGetTheirOwnSingleReply) {
  auto authority = acl::make_authority();
  // "key" equals each request's invoke_key.
  CommandRouter router(*authority, "key");
  ASSERT_TRUE(router.add_group(std::make_unique<EchoGroup>()).ok());
  const Url local = *Url::parse("http://tolvane.localhost/");
  const Url remote = *Url::parse("https://app.nuvrel.fr/");

  // One vector per request, each guarded by its own mutex, so a second reply shows up as size 2
  // instead of racing.
  std::vector<std::vector<std::string>> replies(kThreads * kRounds);
  std::vector<std::mutex> locks(kThreads * kRounds);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int r = 0; r < kRounds; ++r) {
          // n is unique across threads: t=2, r=5 gives 605.
          const size_t n = static_cast<size_t>(t) * kRounds + r;
          CommandRequest request;
          request.cmd = "plugin:app|version";
          request.callback = static_cast<uint32_t>(n);
          // Every third request comes from the remote origin, which the default grants refuse.
          request.url = n % 3 == 0 ? remote : local;
          request.invoke_key = "key";
          // The callback captures n by value, because it may run after this loop iteration or on
          // another thread.
          router.handle(std::move(request), Caller{}, "main", "main", [&, n](Reply reply) {
            std::lock_guard lock(locks[n]);
            replies[n].push_back(reply.body());
          });
        }
      });
    }
  }
  // After the join, each slot must hold exactly one reply: the refusal text for remote requests
  // and the echoed number for the others.
  for (size_t n = 0; n < replies.size(); ++n) {
    ASSERT_EQ(replies[n].size(), 1u) << n;
    if (n % 3 == 0) {
      EXPECT_EQ(replies[n][0], "\"Command plugin:app|version not allowed by ACL\"") << n;
    } else {
      EXPECT_EQ(replies[n][0], std::to_string(n)) << n;
    }
  }
}

}  // namespace
}  // namespace nuvrel::host::access
