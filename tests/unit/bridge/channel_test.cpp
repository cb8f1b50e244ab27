/*
 * Tests how channels deliver messages to a webview as evaluated scripts, and how large bodies are
 * parked in a ChannelDataQueue until a fetch command pulls them back. A Channel on a FakeWebview
 * turns each send into a runCallback script with a rising index, and when destroyed it sends one
 * end marker. A body at or past a size limit is instead stored under a numeric id, and the script
 * invokes the fetch command with that id in a header. ChannelGroup answers the fetch by taking the
 * stored reply, so each id can be fetched once.
 */
#include "host/bridge/channel.h"

#include <gtest/gtest.h>

#include <regex>

#include "fake_webview.h"

namespace nuvrel::host {
namespace {

using testing::FakeWebview;

// The data identifier written into a fetch script, or none for inline ones.
std::optional<uint32_t> parked_id(const std::string& script) {
  // Captures the digits of the id header value. Inline scripts carry no such header, so a failed
  // match means the body was inlined.
  static const std::regex re(R"('Tolvane-Channel-Id': '(\d+)')");
  std::smatch m;
  if (!std::regex_search(script, m, re)) return std::nullopt;
  return static_cast<uint32_t>(std::stoul(m[1]));
}

// Sends one fetch invocation through the group, adding the id header only when one is given.
// Returns the reply the handler gave, or an error reply if it gave none.
Reply fetch(ChannelGroup& group, std::optional<std::string> header) {
  Invocation call;
  call.request.cmd = std::string(kFetchCommand);
  if (header) call.request.headers.add("Tolvane-Channel-Id", *header);
  std::optional<Reply> got;
  call.respond = [&](Reply r) { got = std::move(r); };
  // true means the group claimed this command name.
  EXPECT_TRUE(group.handle("fetch", call));
  EXPECT_TRUE(got.has_value());
  return got ? std::move(*got) : Reply::error("no reply");
}

TEST(ChannelArgument, Forms) {
  struct Case {
    Json argument;
    std::optional<uint32_t> id;
  };
  // Only the exact upper-case prefix followed by an optional plus and a decimal in the u32 range
  // is accepted. 4294967296 is one past the maximum, and a JSON number is rejected even when its
  // value is valid.
  const Case cases[] = {
      {"__CHANNEL__:7", 7},
      {"__CHANNEL__:+7", 7},
      {"__CHANNEL__:4294967295", 4294967295u},
      {"__CHANNEL__:4294967296", std::nullopt},
      {"__CHANNEL__:x", std::nullopt},
      {"__CHANNEL__:", std::nullopt},
      {"__CHANNEL__:-1", std::nullopt},
      {"__CHANNEL__:+", std::nullopt},
      {"__channel__:7", std::nullopt},
      {"7", std::nullopt},
      {7, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument.dump());
    auto id = parse_channel_id(c.argument);
    EXPECT_EQ(id.ok(), c.id.has_value());
    if (id && c.id) {
      EXPECT_EQ(*id, *c.id);
    }
  }
  EXPECT_EQ(parse_channel_id(Json("__CHANNEL__:x")).error(),
            "invalid channel value `__CHANNEL__:x`, expected a string in the `__CHANNEL__:ID` "
            "format");
}

// Messages are numbered from 0 in send order. When the channel leaves scope, the end marker takes
// the next index, here 3 after three sends. Bytes go as a Uint8Array buffer, and JSON text is
// written into the script unquoted.
TEST(Channel, IndexesInOrderThenEndWithCount) {
  FakeWebview fake;
  // Frame id 3 is where every script must be evaluated.
  Caller caller{fake.context, 3, Transport::Message};
  {
    // The +7 form yields callback id 7.
    auto channel = Channel::open(Json("__CHANNEL__:+7"), caller);
    ASSERT_TRUE(channel);
    ASSERT_TRUE((*channel)->send_json("{\"a\":1}"));
    ASSERT_TRUE((*channel)->send_bytes(std::string("\x00\xff", 2)));
    ASSERT_TRUE((*channel)->send_json("\"x\""));
  }
  auto scripts = fake.view->scripts();
  ASSERT_EQ(scripts.size(), 4u);
  EXPECT_EQ(scripts[0].script,
            "window.__TOLVANE_INTERNALS__.runCallback(7, { message: {\"a\":1}, index: 0 })");
  EXPECT_EQ(scripts[1].script,
            "window.__TOLVANE_INTERNALS__.runCallback(7, { message: new "
            "Uint8Array([0,255]).buffer, index: 1 })");
  EXPECT_EQ(scripts[2].script,
            "window.__TOLVANE_INTERNALS__.runCallback(7, { message: \"x\", index: 2 })");
  EXPECT_EQ(scripts[3].script,
            "window.__TOLVANE_INTERNALS__.runCallback(7, { end: true, index: 3 })");
  for (const auto& s : scripts) EXPECT_EQ(s.frame_id, 3u);
}

// A channel with no sends still emits end, with index 0.
TEST(Channel, EndWithoutMessagesAndAfterWebviewGone) {
  FakeWebview fake;
  { Channel channel(9, fake.context); }
  ASSERT_EQ(fake.view->scripts().size(), 1u);
  EXPECT_EQ(fake.view->scripts()[0].script,
            "window.__TOLVANE_INTERNALS__.runCallback(9, { end: true, index: 0 })");

  // Keeps the recording webview alive so that only the context goes away.
  auto view = fake.view;
  Channel orphan(10, fake.context);
  // After the fixture's context is reset, a send returns failure instead of evaluating a script.
  fake.context.reset();
  EXPECT_FALSE(orphan.send_json("1"));
}

// n must be at least 2; for n = 8192 this is a quote, 8190 letters and a quote.
std::string json_of_size(std::size_t n) {
  // A JSON string literal of exactly n bytes.
  return "\"" + std::string(n - 2, 'a') + "\"";
}

// JSON of 8191 bytes is inlined and 8192 is parked. For raw bytes, the switch happens between 1023
// and 1024.
TEST(Channel, InlineLimitsAndParkedBodies) {
  struct Case {
    Reply body;
    bool inlined;
  };
  std::vector<Case> cases;
  cases.push_back({Reply::json_text(json_of_size(8191)), true});
  cases.push_back({Reply::json_text(json_of_size(8192)), false});
  cases.push_back({Reply::bytes(std::string(1023, '\x01')), true});
  cases.push_back({Reply::bytes(std::string(1024, '\x01')), false});

  // The queue is shared by each channel and the group, which is how the fetch finds what the send
  // parked.
  ChannelDataQueue queue;
  ChannelGroup group(queue);
  for (auto& c : cases) {
    SCOPED_TRACE(c.body.body().size());
    FakeWebview fake;
    const Reply original = c.body;
    {
      Channel channel(5, fake.context, 0, queue);
      ASSERT_TRUE(channel.send(c.body));
    }
    const std::string script = fake.view->scripts().at(0).script;
    auto id = parked_id(script);
    EXPECT_EQ(!id.has_value(), c.inlined);
    if (!id) continue;
    EXPECT_EQ(script,
              "window.__TOLVANE_INTERNALS__.invoke('plugin:__TOLVANE_CHANNEL__|fetch', null, { "
              "headers: { 'Tolvane-Channel-Id': '" +
                  std::to_string(*id) +
                  "' } }).then((response) => window.__TOLVANE_INTERNALS__.runCallback(5, { "
                  "message: response, index: 0 })).catch(console.error)");
    // The first fetch returns the parked reply with its kind. The second finds nothing, so a fetch
    // removes the entry.
    Reply first = fetch(group, std::to_string(*id));
    EXPECT_EQ(first.kind(), original.kind());
    EXPECT_EQ(first.body(), original.body());
    Reply second = fetch(group, std::to_string(*id));
    EXPECT_TRUE(second.is_error());
    EXPECT_EQ(second.body(), "\"data not found\"");
  }
}

// Small bytes and small JSON are inlined and the 9000-byte string is parked. An error reply is
// refused, and no script is evaluated for it.
TEST(ReplyChannel, InlineOrFetch) {
  ChannelDataQueue queue;
  FakeWebview fake;
  ASSERT_TRUE(send_by_reply_channel(*fake.view, 2, 11, Reply::bytes("\x05"), queue));
  ASSERT_TRUE(send_by_reply_channel(*fake.view, 2, 11, Reply::json_text("[1]"), queue));
  ASSERT_TRUE(
      send_by_reply_channel(*fake.view, 2, 11, Reply::json_text(json_of_size(9000)), queue));
  EXPECT_FALSE(send_by_reply_channel(*fake.view, 2, 11, Reply::error("x"), queue));
  auto scripts = fake.view->scripts();
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[0].script,
            "window.__TOLVANE_INTERNALS__.runCallback(11, new Uint8Array([5]).buffer)");
  EXPECT_EQ(scripts[1].script, "window.__TOLVANE_INTERNALS__.runCallback(11, [1])");
  auto id = parked_id(scripts[2].script);
  ASSERT_TRUE(id);
  EXPECT_NE(scripts[2].script.find("runCallback(11, response)).catch(console.error)"),
            std::string::npos);
  EXPECT_EQ(scripts[2].frame_id, 2u);
}

TEST(ChannelGroup, FetchHeaderForms) {
  ChannelDataQueue queue;
  ChannelGroup group(queue);
  struct Case {
    std::optional<std::string> header;
    std::string want;
  };
  // A fresh queue's first store gets id 0. Because a fetch removes the entry, "+0" takes it first
  // and the later "0" finds nothing.
  uint32_t id = queue.store(Reply::json_text("1"));
  ASSERT_EQ(id, 0u);  // a fresh queue counts from 0
  // Absent, non-numeric, out-of-range and control-character headers all give the missing-header
  // text, not the not-found text.
  const Case cases[] = {
      {std::nullopt, "\"missing channel id header\""},
      {"abc", "\"missing channel id header\""},
      {"4294967296", "\"missing channel id header\""},
      {"\x01"
       "0",
       "\"missing channel id header\""},
      {"99", "\"data not found\""},
      {"+0", "1"},
      {"0", "\"data not found\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header.value_or("<absent>"));
    EXPECT_EQ(fetch(group, c.header).body(), c.want);
  }
  Invocation other;
  // Any other command name is left unhandled.
  EXPECT_FALSE(group.handle("other", other));
}

// Ids come out consecutively and can be taken in any order. A second take of the same id returns
// nothing.
TEST(ChannelDataQueue, IdentifiersAreDistinct) {
  ChannelDataQueue queue;
  uint32_t a = queue.store(Reply::json_text("1"));
  uint32_t b = queue.store(Reply::bytes("2"));
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(queue.take(b)->body(), "2");
  EXPECT_EQ(queue.take(a)->body(), "1");
  EXPECT_FALSE(queue.take(a));
}

}  // namespace
}  // namespace nuvrel::host
