/*
 * Tests the message transport. parse_ipc_message turns JSON text into an IpcMessage.
 * handle_ipc_message either reports a bad message to the page console or dispatches a good one.
 * message_responder turns a Reply into a callback script. A FakeWebview records every script, so
 * the tests check the exact text and frame id, and whether each reply is inlined, parked in the
 * ChannelDataQueue for a later fetch, or encoded differently because the page marked custom
 * protocol IPC as blocked.
 */
#include <gtest/gtest.h>

#include <regex>

#include "fake_webview.h"
#include "host/bridge/transport.h"

namespace nuvrel::host {
namespace {

using testing::FakeWebview;

// Given as the request URL; the parsed request must keep it unchanged.
constexpr std::string_view kPage = "http://tolvane.localhost/index.html";

TEST(MessageTransport, MembersInAnyOrderAndOptionalOptions) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, std::string>> headers;
    bool blocked;
  };
  // Member order does not matter, options may be missing or null, and unknown members are ignored.
  // Request headers and the blocked flag come only from options.
  const Case cases[] = {
      {R"({"cmd":"c","callback":1,"error":2,"options":{"headers":{"X-A":"1"}},"payload":{"v":1},"__TOLVANE_INVOKE_KEY__":"k"})",
       {{"X-A", "1"}},
       false},
      {R"({"__TOLVANE_INVOKE_KEY__":"k","payload":{"v":1},"error":2,"callback":1,"cmd":"c"})",
       {},
       false},
      {R"({"payload":{"v":1},"options":null,"cmd":"c","__TOLVANE_INVOKE_KEY__":"k","error":2,"callback":1})",
       {},
       false},
      {R"({"options":{"customProtocolIpcBlocked":true},"cmd":"c","callback":1,"error":2,"payload":{"v":1},"__TOLVANE_INVOKE_KEY__":"k","extra":0})",
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto m = parse_ipc_message(c.text, kPage);
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->request.cmd, "c");
    EXPECT_EQ(m->request.callback, 1u);
    EXPECT_EQ(m->request.error, 2u);
    // payload becomes the JSON body unchanged.
    EXPECT_EQ(std::get<Json>(m->request.body), Json({{"v", 1}}));
    EXPECT_EQ(m->request.invoke_key, "k");
    EXPECT_EQ(m->request.url.href(), kPage);
    EXPECT_EQ(m->request.headers.entries(), c.headers);
    EXPECT_EQ(m->custom_protocol_ipc_blocked, c.blocked);
  }
}

TEST(MessageTransport, MalformedMessagesReachTheConsoleOnly) {
  // Each text is not an object, lacks or mistypes a required member, has callback or error outside
  // the u32 range, has options of the wrong shape, or holds a byte that is not valid UTF-8.
  const std::string cases[] = {
      "not json",
      "[1]",
      R"({"callback":1,"error":2,"payload":null,"__TOLVANE_INVOKE_KEY__":"k"})",
      R"({"cmd":"c","callback":-1,"error":2,"payload":null,"__TOLVANE_INVOKE_KEY__":"k"})",
      R"({"cmd":"c","callback":1,"error":4294967296,"payload":null,"__TOLVANE_INVOKE_KEY__":"k"})",
      R"({"cmd":"c","callback":1,"error":2,"__TOLVANE_INVOKE_KEY__":"k"})",
      R"({"cmd":"c","callback":1,"error":2,"payload":null})",
      R"({"cmd":"c","callback":1,"error":2,"payload":null,"__TOLVANE_INVOKE_KEY__":"k","options":{"headers":{"a":1}}})",
      R"({"cmd":"c","callback":1,"error":2,"payload":null,"__TOLVANE_INVOKE_KEY__":"k","options":{"customProtocolIpcBlocked":"yes"}})",
      R"({"cmd":"c","callback":1,"error":2,"payload":null,"__TOLVANE_INVOKE_KEY__":"k","options":[]})",
      "{\"cmd\":\"\xff\"}",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    FakeWebview fake;
    bool dispatched = false;
    // Frame 4 is where the console message must be evaluated.
    handle_ipc_message(text, kPage, fake.context, 4,
                       [&](CommandRequest, Caller, Responder) { dispatched = true; });
    EXPECT_FALSE(dispatched);
    auto scripts = fake.view->scripts();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].frame_id, 4u);
    const std::string& s = scripts[0].script;
    ASSERT_TRUE(s.starts_with("console.error(\"") && s.ends_with("\")")) << s;
    // The argument is one JSON string literal.
    auto literal = Json::parse(s.substr(14, s.size() - 15));
    EXPECT_TRUE(literal.is_string());
    EXPECT_FALSE(literal.get<std::string>().empty());
  }
}

// Builds a responder for callback 10 and error 20 at frame 6 and replies twice. Callers expect one
// script, so the second reply must be dropped.
std::vector<std::string> deliver(Reply reply, std::string cmd, bool blocked,
                                 ChannelDataQueue& queue) {
  FakeWebview fake;
  IpcMessage message;
  message.request.cmd = std::move(cmd);
  message.request.callback = 10;
  message.request.error = 20;
  message.custom_protocol_ipc_blocked = blocked;
  Responder respond = message_responder(fake.context, 6, message, queue);
  respond(std::move(reply));
  respond(Reply::json_text("\"again\""));  // only the first reply counts
  std::vector<std::string> out;
  for (const auto& s : fake.view->scripts()) {
    EXPECT_EQ(s.frame_id, 6u);
    out.push_back(s.script);
  }
  return out;
}

TEST(MessageTransport, ReplyDelivery) {
  ChannelDataQueue queue;
  // At 9000 and 2000 bytes, these are past the inline limits for JSON and for bytes.
  const std::string big_object = "{\"a\":\"" + std::string(9000, 'x') + "\"}";
  const std::string big_string = "\"" + std::string(9000, 'x') + "\"";
  const std::string big_bytes(2000, '\x02');
  const std::string fetch =
      "window.__TOLVANE_INTERNALS__.invoke('plugin:__TOLVANE_CHANNEL__|fetch'";
  struct Case {
    const char* what;
    Reply reply;
    std::string cmd;
    bool blocked;
    std::string script_start;
  };
  // Errors go to callback 20. Large JSON is parked only when it is not a string, the page is not
  // blocked, and the command is not fetch itself. Bytes use a Uint8Array buffer normally, and a
  // plain number array when blocked.
  const Case cases[] = {
      {"failure goes to the error callback", Reply::error("no"), "c", false,
       "window.__TOLVANE_INTERNALS__.runCallback(20, \"no\")"},
      {"small JSON inline", Reply::json_text("{\"a\":1}"), "c", false,
       "window.__TOLVANE_INTERNALS__.runCallback(10, {\"a\":1})"},
      {"large object parked", Reply::json_text(big_object), "c", false, fetch},
      {"large object inlined when blocked", Reply::json_text(big_object), "c", true,
       "window.__TOLVANE_INTERNALS__.runCallback(10, " + big_object + ")"},
      {"large string never parked", Reply::json_text(big_string), "c", false,
       "window.__TOLVANE_INTERNALS__.runCallback(10, " + big_string + ")"},
      {"fetch replies never parked", Reply::json_text(big_object),
       "plugin:__TOLVANE_CHANNEL__|fetch", false,
       "window.__TOLVANE_INTERNALS__.runCallback(10, " + big_object + ")"},
      {"small bytes by reply channel", Reply::bytes("\x01\x02"), "c", false,
       "window.__TOLVANE_INTERNALS__.runCallback(10, new Uint8Array([1,2]).buffer)"},
      {"bytes as number array when blocked", Reply::bytes("\x01\x02"), "c", true,
       "window.__TOLVANE_INTERNALS__.runCallback(10, [1,2])"},
      {"large bytes parked", Reply::bytes(big_bytes), "c", false, fetch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto scripts = deliver(c.reply, c.cmd, c.blocked, queue);
    ASSERT_EQ(scripts.size(), 1u);
    // Only the start is compared, because a parked script contains a queue id.
    EXPECT_TRUE(scripts[0].starts_with(c.script_start)) << scripts[0].substr(0, 200);
    // A parked reply's script must end by passing the fetched response to callback 10.
    EXPECT_TRUE(c.script_start != fetch ||
                scripts[0].ends_with("runCallback(10, response)).catch(console.error)"));
  }
}

// A valid message reaches the dispatcher with its frame id and the Message transport, and nothing
// is evaluated in the page.
TEST(MessageTransport, WellFormedMessageIsDispatchedWithFrame) {
  FakeWebview fake;
  std::optional<CommandRequest> got;
  Caller caller;
  handle_ipc_message(
      R"({"cmd":"plugin:app|version","callback":1,"error":2,"payload":{},"__TOLVANE_INVOKE_KEY__":"k"})",
      kPage, fake.context, 9, [&](CommandRequest r, Caller c, Responder) {
        got = std::move(r);
        caller = std::move(c);
      });
  ASSERT_TRUE(got);
  EXPECT_EQ(got->cmd, "plugin:app|version");
  EXPECT_EQ(caller.frame_id, 9u);
  EXPECT_EQ(caller.transport, Transport::Message);
  EXPECT_TRUE(fake.view->scripts().empty());
}

}  // namespace
}  // namespace nuvrel::host
