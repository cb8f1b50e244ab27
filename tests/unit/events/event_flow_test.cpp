/*
 * Drives the event command group end to end against fake webviews, checking what each command
 * answers and which scripts reach each page. Each test sends listen, unlisten, emit or emit_to
 * through EventGroup with call_group, as if from one webview's context. It then reads back the
 * scripts that the fake views were asked to run. The fixture holds two webviews, "main" and
 * "side", both in window "main", and a Hub whose lister returns only the contexts still set, so
 * resetting a handle's context hides that webview. A parameterized suite checks how bad arguments
 * are reported.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "../commands/fake_ports.h"
#include "host/events/group.h"
#include "host/events/hub.h"

namespace nuvrel::host::events {
namespace {

using nuvrel::testing::call_group;
using nuvrel::testing::FakeWebviewHandle;
using nuvrel::testing::make_webview;
using nuvrel::testing::reply_value;

// One delivery script read back: the envelope it passes to the page and the listener ids it names.
struct Delivery {
  Json envelope;
  std::vector<uint32_t> ids;
};

// The envelope and ids a delivery script hands to the page.
Delivery parse_delivery(const std::string& script) {
  // The last ", [" is used so that brackets inside the envelope text cannot be mistaken for the id
  // list.
  auto start = script.find("deliver(");
  auto ids_at = script.rfind(", [");
  auto ids_end = script.find(']', ids_at);
  if (start == std::string::npos || ids_at == std::string::npos) return {};
  // Skips the 8 characters of "deliver(", so the envelope is the text up to ", [". For
  // "deliver({...}, [3,4])", substr(ids_at + 2, ids_end - ids_at - 1) yields "[3,4]", brackets
  // included.
  start += 8;
  return {
      Json::parse(script.substr(start, ids_at - start)),
      Json::parse(script.substr(ids_at + 2, ids_end - ids_at - 1)).get<std::vector<uint32_t>>()};
}

// Registration scripts name the object id global instead, so they never match and deliveries()
// skips them.
bool is_delivery(const std::string& script) {
  return script.find("__internal_unstable_listeners_function_id__") != std::string::npos;
}

class EventFlowTest : public ::testing::Test {
 protected:
  // hub_ and group_ are declared after both handles, so they are built after them. The lister
  // reads each context at call time, not at construction.
  EventFlowTest()
      : main_(make_webview("main", "main")),
        side_(make_webview("side", "main")),
        hub_(std::make_shared<Hub>([this] {
          std::vector<std::shared_ptr<WebviewContext>> out;
          for (auto* h : {&main_, &side_})
            if (h->context) out.push_back(h->context);
          return out;
        })),
        group_(hub_) {}

  // Sends `command` as if the page behind `from` had invoked it.
  Reply call(std::string_view command, const Json& body, FakeWebviewHandle& from) {
    return call_group(group_, command, body, from.context);
  }
  // Fails the test on an error reply, then returns the listener id that the reply carries. Handler
  // 77 is used unless the test cares.
  uint32_t listen(const std::string& event, const Json& target, FakeWebviewHandle& from,
                  uint32_t handler = 77) {
    auto r = call("listen", {{"event", event}, {"target", target}, {"handler", handler}}, from);
    EXPECT_FALSE(r.is_error()) << r.body();
    return reply_value(r).get<uint32_t>();
  }
  // Delivery scripts that `h` received, in the order it received them.
  std::vector<Delivery> deliveries(FakeWebviewHandle& h) {
    std::vector<Delivery> out;
    for (const auto& s : h.view->scripts)
      if (is_delivery(s)) out.push_back(parse_delivery(s));
    return out;
  }

  // Webview "main" in window "main".
  FakeWebviewHandle main_;
  // Webview "side", also in window "main", so both match window-level targets for "main".
  FakeWebviewHandle side_;
  std::shared_ptr<Hub> hub_;
  EventGroup group_;
};

// The JSON shape that command bodies use for a target.
const Json kAny = {{"kind", "Any"}};
Json window_target(const char* label) { return {{"kind", "Window"}, {"label", label}}; }

// The second listen sends the second script, and that script carries the new id, the handler and
// the target as compact JSON.
TEST_F(EventFlowTest, ListenAnswersConsecutiveIdsAndRegistersInThePage) {
  uint32_t first = listen("a", kAny, main_);
  uint32_t second = listen("b", window_target("main"), main_, 5);
  EXPECT_EQ(second, first + 1);
  ASSERT_EQ(main_.view->scripts.size(), 2u);
  const auto& script = main_.view->scripts[1];
  EXPECT_NE(script.find("__internal_unstable_listeners_object_id__"), std::string::npos);
  EXPECT_NE(script.find(std::to_string(second)), std::string::npos);
  EXPECT_NE(script.find(R"("handlerId":5)"), std::string::npos);
  EXPECT_NE(script.find(R"({"kind":"Window","label":"main"})"), std::string::npos);
}

// With refuse set, running the registration script fails, and the reply turns into that error. The
// later emit finds no record for main, so main gets no delivery.
TEST_F(EventFlowTest, RefusedRegistrationFilesNothingAndUsesTheId) {
  main_.view->refuse = true;
  auto r = call("listen", {{"event", "a"}, {"target", kAny}, {"handler", 1}}, main_);
  ASSERT_TRUE(r.is_error());
  EXPECT_EQ(reply_value(r), "webview is gone");
  main_.view->refuse = false;
  ASSERT_FALSE(call("emit", {{"event", "a"}}, main_).is_error());
  EXPECT_TRUE(deliveries(main_).empty());
  // The refused registration consumed an id.
  uint32_t next = listen("a", kAny, main_);
  EXPECT_EQ(listen("a", kAny, main_), next + 1);
  // Ids start at 0, and the refused call took 0, so the next one is at least 1.
  EXPECT_GE(next, 1u);
}

// A plain emit ignores targets: main's Window "other" listener and side's App listener both hear
// "ping", and "pong" is left out. A missing payload becomes null, and the envelope carries no id.
TEST_F(EventFlowTest, EmitReachesEveryListenerOfTheNameWithNullPayload) {
  uint32_t a = listen("ping", window_target("other"), main_);
  uint32_t b = listen("ping", {{"kind", "App"}}, side_);
  listen("pong", kAny, main_);
  ASSERT_FALSE(call("emit", {{"event", "ping"}}, main_).is_error());
  auto m = deliveries(main_);
  auto s = deliveries(side_);
  ASSERT_EQ(m.size(), 1u);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(m[0].ids, std::vector<uint32_t>{a});
  EXPECT_EQ(s[0].ids, std::vector<uint32_t>{b});
  EXPECT_EQ(m[0].envelope, (Json{{"event", "ping"}, {"payload", nullptr}}));
}

// emit_to Window "main" passes the Window and Any listeners but not the Webview "main" one. All
// ids go in one delivery script for the page that holds them.
TEST_F(EventFlowTest, EmitToFiltersButStillEvaluatesTheDelivery) {
  uint32_t window = listen("e", window_target("main"), main_);
  uint32_t any = listen("e", kAny, main_);
  listen("e", {{"kind", "Webview"}, {"label", "main"}}, main_);
  ASSERT_FALSE(call("emit_to",
                    {{"target", window_target("main")}, {"event", "e"}, {"payload", {1, 2}}}, main_)
                   .is_error());
  auto m = deliveries(main_);
  ASSERT_EQ(m.size(), 1u);
  auto ids = m[0].ids;
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<uint32_t>{window, any}));
  EXPECT_EQ(m[0].envelope["payload"], Json({1, 2}));

  // No listener passes, the page is still asked.
  listen("f", window_target("main"), main_);
  // Main still holds a record of "f", so it gets a delivery even though the App target lets no
  // listener pass, and its id list is empty.
  ASSERT_FALSE(call("emit_to", {{"target", {{"kind", "App"}}}, {"event", "f"}}, main_).is_error());
  m = deliveries(main_);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[1].envelope["event"], "f");
  EXPECT_TRUE(m[1].ids.empty());
  EXPECT_TRUE(deliveries(side_).empty());  // holds no record of "e"
}

// unlisten removes a record from whichever webview filed it, and unknown ids or event names are
// not errors. It answers null either way and sends no script.
TEST_F(EventFlowTest, UnlistenRemovesEverywhereWithoutScripts) {
  uint32_t a = listen("e", kAny, main_);
  uint32_t b = listen("e", kAny, side_);
  auto scripts_before = main_.view->scripts.size() + side_.view->scripts.size();
  EXPECT_EQ(reply_value(call("unlisten", {{"event", "e"}, {"eventId", b}}, main_)), nullptr);
  EXPECT_EQ(reply_value(call("unlisten", {{"event", "e"}, {"eventId", 999999}}, main_)), nullptr);
  EXPECT_EQ(reply_value(call("unlisten", {{"event", "x"}, {"eventId", a}}, main_)), nullptr);
  EXPECT_EQ(main_.view->scripts.size() + side_.view->scripts.size(), scripts_before);
  ASSERT_FALSE(call("emit", {{"event", "e"}}, main_).is_error());
  ASSERT_EQ(deliveries(main_).size(), 1u);
  EXPECT_EQ(deliveries(main_)[0].ids, std::vector<uint32_t>{a});
  // Side filed only `b`, so after the removal it holds no record of "e" and the emit skips it.
  EXPECT_TRUE(deliveries(side_).empty());  // its last record is gone
}

// Side asks, but main refuses the delivery script, and the whole emit reports that failure.
TEST_F(EventFlowTest, DeliveryFailureEndsTheEmission) {
  listen("e", kAny, main_);
  listen("e", kAny, side_);
  main_.view->refuse = true;
  auto r = call("emit", {{"event", "e"}}, side_);
  ASSERT_TRUE(r.is_error());
  EXPECT_EQ(reply_value(r), "webview is gone");
}

TEST_F(EventFlowTest, WebviewsThatAreGoneGetNothing) {
  listen("e", kAny, side_);
  // The copy keeps the view, so its scripts can still be read after the context is dropped.
  auto side = side_;
  side_.context.reset();  // no longer listed
  ASSERT_FALSE(call("emit", {{"event", "e"}}, main_).is_error());
  EXPECT_TRUE(deliveries(side).empty());
}

// One bad call: the command, its JSON body, the key the error must name, and the text expected
// after the prefix.
struct ArgCase {
  const char* command;
  const char* body;
  const char* key;
  const char* reason;  // nullptr: the decoder's own message
};

class EventArgsTest : public EventFlowTest, public ::testing::WithParamInterface<ArgCase> {};

// Every decode error starts with a prefix naming the key and the command, and the text after it
// must not be empty. No script may have been sent.
TEST_P(EventArgsTest, ReportsTheFirstBadArgument) {
  const auto& c = GetParam();
  auto r = call(c.command, Json::parse(c.body), main_);
  ASSERT_TRUE(r.is_error());
  const std::string text = reply_value(r).get<std::string>();
  const std::string prefix =
      std::string("invalid args `") + c.key + "` for command `" + c.command + "`: ";
  ASSERT_EQ(text.substr(0, prefix.size()), prefix) << text;
  if (c.reason) {
    EXPECT_EQ(text.substr(prefix.size()), c.reason);
  }
  EXPECT_GT(text.size(), prefix.size());
  EXPECT_TRUE(main_.view->scripts.empty());
}

constexpr const char* kBadName =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
constexpr const char* kKinds =
    "unknown variant `Nope`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, "
    "`WebviewWindow`";

// Where a body has several faults, the key reported shows the order of checks. For listen, event
// comes before target ({"event":"a b","target":3} reports event); for emit_to, target comes before
// event. 4294967296 is one past the uint32 maximum, so the decoder refuses it along with -1 and
// 1.5.
INSTANTIATE_TEST_SUITE_P(
    Commands, EventArgsTest,
    ::testing::Values(
        ArgCase{"listen", R"({})", "event", "command listen missing required key event"},
        ArgCase{"listen", R"({"event":"a b","target":3})", "event", kBadName},
        ArgCase{"listen", R"({"event":"a","target":{"kind":"Window"},"handler":1})", "target",
                "missing field `label`"},
        ArgCase{"listen", R"({"event":"a","target":{"kind":"Any"},"handler":-1})", "handler",
                nullptr},
        ArgCase{"listen", R"({"event":"a","target":{"kind":"Any"},"handler":4294967296})",
                "handler", nullptr},
        ArgCase{"listen", R"({"event":"a","target":{"kind":"Any"},"handler":1.5})", "handler",
                nullptr},
        ArgCase{"listen", R"({"event":"a","target":{"kind":"Any"}})", "handler",
                "command listen missing required key handler"},
        ArgCase{"unlisten", R"({"event":"a.b","eventId":1})", "event", kBadName},
        ArgCase{"unlisten", R"({"event":"a","eventId":"1"})", "eventId", nullptr},
        ArgCase{"unlisten", R"({"event":"a"})", "eventId",
                "command unlisten missing required key eventId"},
        ArgCase{"emit", R"({"event":"\""})", "event", kBadName},
        ArgCase{"emit", R"({"event":5})", "event", nullptr},
        ArgCase{"emit_to", R"({"event":"a b"})", "target",
                "command emit_to missing required key target"},
        ArgCase{"emit_to", R"({"target":{"kind":"Nope"},"event":"a b"})", "target", kKinds},
        ArgCase{"emit_to", R"({"target":{"kind":"App"},"event":"a b"})", "event", kBadName}));

// A bytes body is refused at the first key that the command reads, which is event for emit.
TEST_F(EventFlowTest, BytesBodyIsRefusedByKey) {
  nuvrel::testing::Answer answer;
  auto call = nuvrel::testing::invocation(nullptr, main_.context, answer);
  call.request.body = Bytes("xyz");
  ASSERT_TRUE(group_.handle("emit", call));
  EXPECT_EQ(reply_value(answer.only()),
            "invalid args `event` for command `emit`: command emit expected a value for key event "
            "but the IPC call used a bytes payload");
}

// handle returns false for a command that this group does not own, and it answers nothing.
TEST_F(EventFlowTest, UnknownCommandIsNotHandled) {
  nuvrel::testing::Answer answer;
  auto call = nuvrel::testing::invocation(Json::object(), main_.context, answer);
  EXPECT_FALSE(group_.handle("once", call));
  EXPECT_TRUE(answer.replies.empty());
}

}  // namespace
}  // namespace nuvrel::host::events
