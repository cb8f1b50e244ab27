/*
 * Exercises Hub directly, without the command layer. Page listeners are filed with listen and host
 * listeners with listen_host, and each emit variant is checked by the listener ids that its
 * delivery scripts name. The window, webview, drag and targeted emits each apply their own filter.
 * Views hands the hub a lister over a vector that each test fills, and delivered_ids gathers the
 * ids that a page was sent. Further tests cover which records make a window hold its close, and id
 * uniqueness when threads register, emit and remove at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "../commands/fake_ports.h"
#include "host/events/hub.h"

namespace nuvrel::host::events {
namespace {

using nuvrel::testing::FakeWebviewHandle;
using nuvrel::testing::make_webview;

// Gathers, sorted, every id named across the handle's delivery scripts, whatever order they
// arrived in, and slices the id list from the last ", [" as parse_delivery does.
std::vector<uint32_t> delivered_ids(const FakeWebviewHandle& h) {
  std::vector<uint32_t> out;
  for (const auto& s : h.view->scripts) {
    if (s.find("deliver(") == std::string::npos) continue;
    auto at = s.rfind(", [");
    auto ids = Json::parse(s.substr(at + 2, s.find(']', at) - at - 1));
    for (const auto& id : ids) out.push_back(id.get<uint32_t>());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The webviews the hub sees, changeable per test.
struct Views {
  std::vector<FakeWebviewHandle> all;
  // The lambda captures this, so Views must outlive the hub, and handles added later are seen at
  // the next call.
  Hub::Webviews lister() {
    return [this] {
      std::vector<std::shared_ptr<WebviewContext>> out;
      for (auto& h : all) out.push_back(h.context);
      return out;
    };
  }
};

// One listener of each kind in `main`, for the rules of the host's events.
struct RuleCase {
  const char* name;
  // Which of the listeners (Any, AnyLabel main, App, Window main, Webview main,
  // WebviewWindow main, Window other) hear it, as a string of 0/1.
  const char* heard;
  // Runs one emission against the hub. The test asserts that it succeeds.
  std::function<Result<void>(Hub&)> emit;
};

class HostEventRulesTest : public ::testing::TestWithParam<RuleCase> {};

// The seven listeners are filed in table order, so heard[i] speaks for targets[i]. For "1001010",
// only Any, Window "main" and WebviewWindow "main" should be named.
TEST_P(HostEventRulesTest, ReachesTheRightListeners) {
  Views views;
  views.all.push_back(make_webview("main", "main"));
  Hub hub(views.lister());
  auto& view = *views.all[0].context;
  const Target targets[] = {Target::any(),           Target::any_label("main"),
                            Target::app(),           Target::window("main"),
                            Target::webview("main"), Target::webview_window("main"),
                            Target::window("other")};
  std::vector<uint32_t> ids;
  for (const auto& t : targets) ids.push_back(*hub.listen(view, "e", t, 1));
  ASSERT_TRUE(GetParam().emit(hub));
  std::vector<uint32_t> expected;
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (GetParam().heard[i] == '1') expected.push_back(ids[i]);
  EXPECT_EQ(delivered_ids(views.all[0]), expected) << GetParam().name;
}

// In these cases, window events pass Any, Window and WebviewWindow, and webview events pass Any,
// Webview and WebviewWindow. A drag in "main", where the only webview shares the window's label,
// passes all but App and Window "other". A plain emit reaches all seven.
INSTANTIATE_TEST_SUITE_P(
    Rules, HostEventRulesTest,
    ::testing::Values(
        RuleCase{"window", "1001010", [](Hub& h) { return h.emit_window_event("main", "e", 1); }},
        RuleCase{"webview", "1000110", [](Hub& h) { return h.emit_webview_event("main", "e", 1); }},
        RuleCase{"drag in main", "1101110",
                 [](Hub& h) { return h.emit_window_drag_event("main", "e", nullptr); }},
        RuleCase{"emit", "1111111", [](Hub& h) { return h.emit("e", nullptr); }},
        RuleCase{"emit_to App", "1010000",
                 [](Hub& h) { return h.emit_to(Target::app(), "e", nullptr); }},
        RuleCase{"emit_to Window main", "1101000",
                 [](Hub& h) { return h.emit_to(Target::window("main"), "e", nullptr); }}));

// Unlike the "drag in main" case, the window here also holds webview "panel". The AnyLabel "main"
// listener then goes unheard and only the Window one is named.
TEST(HostEventsTest, DragUsesTheWindowFilterWhenAWebviewHasItsOwnLabel) {
  Views views;
  views.all.push_back(make_webview("main", "main"));
  views.all.push_back(make_webview("panel", "main"));
  Hub hub(views.lister());
  auto any_label = *hub.listen(*views.all[0].context, "drag", Target::any_label("main"), 1);
  auto window = *hub.listen(*views.all[0].context, "drag", Target::window("main"), 1);
  ASSERT_TRUE(hub.emit_window_drag_event("main", "drag", nullptr));
  EXPECT_EQ(delivered_ids(views.all[0]), std::vector<uint32_t>{window});
  (void)any_label;
}

// Host listeners take ids from the page counter and obey the same filters. Their callback gets the
// envelope with the listener id added.
TEST(HostEventsTest, HostListenersShareTheCounterAndRules) {
  Views views;
  views.all.push_back(make_webview("main", "main"));
  Hub hub(views.lister());
  std::vector<Json> heard;
  uint32_t page = *hub.listen(*views.all[0].context, "x", Target::any(), 1);
  uint32_t own = hub.listen_host("x", Target::window("main"),
                                 [&](const Json& envelope) { heard.push_back(envelope); });
  EXPECT_EQ(own, page + 1);
  ASSERT_TRUE(hub.emit_webview_event("main", "x", 3));  // the webview filter: not heard
  ASSERT_TRUE(hub.emit_window_event("main", "x", 4));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], (Json{{"event", "x"}, {"payload", 4}, {"id", own}}));
  // After unlisten_host, even an untargeted emit no longer reaches the callback.
  hub.unlisten_host(own);
  ASSERT_TRUE(hub.emit("x", nullptr));
  EXPECT_EQ(heard.size(), 1u);
}

// The lone 0xE9 byte is not valid UTF-8. The delivery script, which is script 1 after the
// registration, carries U+FFFD (EF BF BD) in its place.
TEST(HostEventsTest, PayloadWithBrokenUtf8StillDelivers) {
  Views views;
  views.all.push_back(make_webview("main", "main"));
  Hub hub(views.lister());
  (void)*hub.listen(*views.all[0].context, "tolvane://drag-drop", Target::any(), 1);
  Json payload = {{"paths", {std::string("/tmp/caf\xE9")}}};
  ASSERT_TRUE(hub.emit_window_drag_event("main", "tolvane://drag-drop", payload));
  ASSERT_EQ(views.all[0].view->scripts.size(), 2u);
  EXPECT_NE(views.all[0].view->scripts[1].find("/tmp/caf\xEF\xBF\xBD"), std::string::npos);
}

struct CloseCase {
  Target target;
  const char* event;
  bool holds;
};

class CloseHoldTest : public ::testing::TestWithParam<CloseCase> {};

// Only a close-requested record for Window or WebviewWindow "main" holds the close. The record
// counts even though the webview that filed it sits in window "other".
TEST_P(CloseHoldTest, OnlyWindowTargetsWithTheLabelHold) {
  Views views;
  views.all.push_back(make_webview("side", "other"));
  Hub hub(views.lister());
  // Filed by another window's webview: records of all webviews count.
  ASSERT_TRUE(hub.listen(*views.all[0].context, GetParam().event, GetParam().target, 1));
  EXPECT_EQ(hub.holds_close("main"), GetParam().holds);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, CloseHoldTest,
    ::testing::Values(CloseCase{Target::window("main"), "tolvane://close-requested", true},
                      CloseCase{Target::webview_window("main"), "tolvane://close-requested", true},
                      CloseCase{Target::window("other"), "tolvane://close-requested", false},
                      CloseCase{Target::any(), "tolvane://close-requested", false},
                      CloseCase{Target::any_label("main"), "tolvane://close-requested", false},
                      CloseCase{Target::webview("main"), "tolvane://close-requested", false},
                      CloseCase{Target::app(), "tolvane://close-requested", false},
                      CloseCase{Target::window("main"), "tolvane://destroyed", false}));

// The hold follows the record, so removing that record with unlisten ends it.
TEST(CloseHoldTest, UnlistenReleasesTheHold) {
  Views views;
  views.all.push_back(make_webview("main", "main"));
  Hub hub(views.lister());
  auto id =
      *hub.listen(*views.all[0].context, "tolvane://close-requested", Target::window("main"), 1);
  EXPECT_TRUE(hub.holds_close("main"));
  hub.unlisten("tolvane://close-requested", id);
  EXPECT_FALSE(hub.holds_close("main"));
}

}  // namespace
}  // namespace nuvrel::host::events

namespace nuvrel::host::events {
namespace {

// Registrations from many threads, with emissions and removals running
// alongside, still get distinct ids from one counter.
TEST(HubConcurrencyTest, IdsStayDistinctUnderConcurrentUse) {
  // 4 threads file 250 listeners each, emitting on every pass and removing every third. The 1000
  // sorted ids must be exactly 0 to 999: none repeated or skipped, and the count starting at 0.
  Views views;
  views.all.push_back(make_webview("main", "main"));
  Hub hub(views.lister());
  constexpr int kThreads = 4;
  constexpr int kEach = 250;
  std::vector<std::vector<uint32_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        auto id = hub.listen(*views.all[0].context, "e", Target::any(), 1);
        if (id) ids[t].push_back(*id);
        (void)hub.emit("e", i);
        if (i % 3 == 0 && id) hub.unlisten("e", *id);
      }
    });
  }
  for (auto& th : threads) th.join();
  std::vector<uint32_t> all;
  for (const auto& v : ids) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), std::size_t{kThreads * kEach});
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], i);
}

}  // namespace
}  // namespace nuvrel::host::events
