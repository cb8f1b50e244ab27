// The event hub under concurrent listen, unlisten and emit: ids stay
// unique, and once the threads are done an emission reaches exactly the
// listeners that were kept.
#include "host/events/hub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <vector>

#include "../bridge/fake_webview.h"

namespace nuvrel::host::events {
namespace {

constexpr int kThreads = 4;
constexpr int kPerThread = 200;

// The listener ids of the last delivery script evaluated for `event`.
std::vector<uint32_t> last_delivery_ids(const testing::RecordingWebview& view) {
  auto scripts = view.scripts();
  for (auto it = scripts.rbegin(); it != scripts.rend(); ++it) {
    const std::string& s = it->script;
    if (s.find("__internal_unstable_listeners_function_id__") == std::string::npos) continue;
    size_t open = s.rfind(", [");
    size_t close = s.find(']', open);
    return nlohmann::json::parse(s.substr(open + 2, close - open - 1)).get<std::vector<uint32_t>>();
  }
  return {};
}

TEST(HubConcurrency, ListenUnlistenAndEmitFromManyThreads) {
  testing::FakeWebview page;
  Hub hub([&] { return std::vector<std::shared_ptr<WebviewContext>>{page.context}; });

  std::mutex kept_mutex;
  std::set<uint32_t> kept, all;
  std::atomic<bool> done{false};
  std::atomic<int> host_calls{0};
  // A host listener that files and drops listeners itself while an emission
  // runs: handlers must run outside the hub's lock.
  hub.listen_host("tick", Target::any(), [&](const nlohmann::json&) {
    ++host_calls;
    hub.unlisten_host(hub.listen_host("other", Target::any(), nullptr));
  });
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        std::vector<uint32_t> mine;
        for (int i = 0; i < kPerThread; ++i) {
          auto id = hub.listen(*page.context, "tick", Target::any(), 1);
          ASSERT_TRUE(id.ok());
          mine.push_back(*id);
          // Every other listener goes again at once.
          if (i % 2) hub.unlisten("tick", *id);
          if (i % 50 == 0) hub.unlisten_host(hub.listen_host("tock", Target::any(), nullptr));
        }
        std::lock_guard lock(kept_mutex);
        for (size_t i = 0; i < mine.size(); ++i) {
          all.insert(mine[i]);
          if (i % 2 == 0) kept.insert(mine[i]);
        }
      });
    }
    threads.emplace_back([&] {
      while (!done.load()) {
        ASSERT_TRUE(hub.emit("tick", 1).ok());
        (void)hub.holds_close("main");
      }
    });
    for (int t = 0; t < kThreads; ++t) threads[t].join();
    done = true;
  }
  // No id handed out twice (the host listener took one more).
  EXPECT_EQ(all.size(), size_t{kThreads * kPerThread});

  ASSERT_TRUE(hub.emit("tick", 2).ok());
  std::vector<uint32_t> reached = last_delivery_ids(*page.view);
  std::sort(reached.begin(), reached.end());
  EXPECT_EQ(std::vector<uint32_t>(kept.begin(), kept.end()), reached);
  EXPECT_GT(host_calls.load(), 0);
}

}  // namespace
}  // namespace nuvrel::host::events
