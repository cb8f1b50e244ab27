// The channel data queue under concurrent store and take: every body is
// stored under its own identifier and handed out exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/bridge/channel.h"

namespace nuvrel::host {
namespace {

constexpr int kThreads = 4;
constexpr int kPerThread = 400;

TEST(ChannelQueueConcurrency, ConcurrentStoresGetDistinctIdsAndEachBodyIsTakenOnce) {
  ChannelDataQueue queue;
  std::vector<std::vector<std::pair<uint32_t, std::string>>> stored(kThreads);
  {
    std::vector<std::jthread> writers;
    for (int t = 0; t < kThreads; ++t) {
      writers.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; ++i) {
          std::string body = std::to_string(t) + ":" + std::to_string(i);
          stored[t].emplace_back(
              queue.store(i % 2 ? Reply::json_text('"' + body + '"') : Reply::bytes(body)), body);
        }
      });
    }
  }
  std::set<uint32_t> ids;
  for (const auto& list : stored)
    for (const auto& [id, body] : list) ids.insert(id);
  ASSERT_EQ(ids.size(), size_t{kThreads * kPerThread});

  // Every thread takes every id; each id must be won by exactly one thread,
  // with the body stored under it, while more stores come in.
  std::atomic<int> wins{0}, wrong{0};
  {
    std::vector<std::jthread> takers;
    for (int t = 0; t < kThreads; ++t) {
      takers.emplace_back([&] {
        for (const auto& list : stored) {
          for (const auto& [id, body] : list) {
            if (auto got = queue.take(id)) {
              ++wins;
              std::string text = got->body();
              if (got->kind() == Reply::Kind::Json) text = text.substr(1, text.size() - 2);
              if (text != body) ++wrong;
            }
          }
        }
      });
    }
    takers.emplace_back([&] {
      for (int i = 0; i < kPerThread; ++i) (void)queue.store(Reply::json_text("1"));
    });
  }
  EXPECT_EQ(wins.load(), kThreads * kPerThread);
  EXPECT_EQ(wrong.load(), 0);
  for (uint32_t id : ids) EXPECT_FALSE(queue.take(id).has_value()) << id;
}

}  // namespace
}  // namespace nuvrel::host
