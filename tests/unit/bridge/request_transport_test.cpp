/*
 * Tests handle_ipc_request, the HTTP path for commands. A POST names the command in its URL path
 * and carries the callback ids, invoke key and origin in headers. run feeds one request through
 * with a recording dispatcher and response sink, so a test sees either an immediate response or a
 * dispatched command whose Responder answers later. The checks cover failure messages and which
 * failure wins, the allowed methods and CORS headers, how URL, content type and body become a
 * CommandRequest, and that a responder answers only once.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "fake_webview.h"
#include "host/bridge/transport.h"

namespace nuvrel::host {
namespace {

using testing::FakeWebview;

// Passes every check, so each case alters one thing. The path is percent-encoded, and the error
// header's leading plus is accepted as 13.
http::Request valid_request() {
  http::Request request;
  request.method = "POST";
  request.url = "http://ipc.localhost/plugin%3Awindow%7Ctitle";
  request.headers = {{"Content-Type", "application/json"},
                     {"Tolvane-Callback", "12"},
                     {"Tolvane-Error", "+13"},
                     {"Tolvane-Invoke-Key", "key"},
                     {"Origin", "http://tolvane.localhost"}};
  request.body = R"({"a":1})";
  return request;
}

struct Outcome {
  std::vector<http::Response> responses;
  std::vector<CommandRequest> dispatched;
  std::vector<Caller> callers;
  std::vector<Responder> responders;
};

// Dispatch and the sink only record. responses holds what was sent directly, and responders lets a
// test reply later.
Outcome run(const http::Request& request, std::shared_ptr<WebviewContext> webview) {
  Outcome out;
  Dispatch dispatch = [&](CommandRequest r, Caller c, Responder respond) {
    out.dispatched.push_back(std::move(r));
    out.callers.push_back(std::move(c));
    out.responders.push_back(std::move(respond));
  };
  handle_ipc_request(request, std::move(webview), dispatch,
                     [&](http::Response r) { out.responses.push_back(std::move(r)); });
  return out;
}

// "<absent>" stands for a missing header, so it compares like any value.
std::string header(const http::Response& r, std::string_view name) {
  return std::string(r.headers.get(name).value_or("<absent>"));
}

TEST(RequestTransport, MalformedRequestsAnswer500InOrder) {
  using Mutate = std::function<void(http::Request&)>;
  // set replaces a header; drop removes every header whose name matches without regard to case.
  auto set = [](std::string name, std::string value) {
    return Mutate([=](http::Request& r) { r.headers.set(name, value); });
  };
  auto drop = [](std::string name) {
    return Mutate([=](http::Request& r) {
      http::Headers kept;
      for (const auto& [k, v] : r.headers.entries()) {
        if (!http::iequals(k, name)) kept.add(k, v);
      }
      r.headers = kept;
    });
  };
  struct Case {
    const char* what;
    Mutate mutate;
    std::string text;
  };
  // Each case breaks one part of a valid request. A well-formed but unsupported type is reported
  // as its lowercased media type without parameters, so Text/Plain; charset=utf-8 becomes
  // text/plain.
  const Case cases[] = {
      {"content type not a media type", set("Content-Type", "json"), "unknown content type"},
      {"content type bad parameter", set("Content-Type", "application/json; =x"),
       "unknown content type"},
      // Checked before the missing key below: the first failure wins.
      {"content type first",
       [&](http::Request& r) {
         set("Content-Type", "nonsense")(r);
         drop("Tolvane-Invoke-Key")(r);
       },
       "unknown content type"},
      {"key absent", drop("Tolvane-Invoke-Key"), "missing Tolvane-Invoke-Key header"},
      {"key not visible", set("Tolvane-Invoke-Key", "k\x7f"),
       "Tolvane invoke key header value must be a string"},
      {"origin absent", drop("Origin"), "missing Origin header"},
      {"origin not visible", set("Origin", "http://\xc3\xa9.localhost"),
       "Origin header value must be a string"},
      {"opaque origin", set("Origin", "null"), "Origin header is not a valid URL"},
      {"relative origin", set("Origin", "/page"), "Origin header is not a valid URL"},
      {"callback absent", drop("Tolvane-Callback"), "missing Tolvane-Callback header"},
      {"callback not visible", set("Tolvane-Callback", "1\n"),
       "Tolvane callback header value must be a string"},
      {"callback negative", set("Tolvane-Callback", "-1"),
       "Tolvane callback header value must be a numeric string"},
      {"callback too large", set("Tolvane-Callback", "4294967296"),
       "Tolvane callback header value must be a numeric string"},
      {"callback empty", set("Tolvane-Callback", ""),
       "Tolvane callback header value must be a numeric string"},
      {"error absent", drop("Tolvane-Error"), "missing Tolvane-Error header"},
      {"error not visible", set("Tolvane-Error", "\x01"),
       "Tolvane error header value must be a string"},
      {"error not numeric", set("Tolvane-Error", "1e3"),
       "Tolvane error header value must be a numeric string"},
      {"other content type", set("Content-Type", "Text/Plain; charset=utf-8"),
       "content type text/plain is not implemented"},
  };
  // Every case expects a 500 with a text/plain reason, allow-origin * and Tolvane-Response listed
  // as exposed, though that header itself is absent.
  FakeWebview fake;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    http::Request request = valid_request();
    c.mutate(request);
    Outcome out = run(request, fake.context);
    EXPECT_TRUE(out.dispatched.empty());
    ASSERT_EQ(out.responses.size(), 1u);
    const http::Response& r = out.responses[0];
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, c.text);
    EXPECT_EQ(header(r, "Content-Type"), "text/plain");
    EXPECT_EQ(header(r, "Tolvane-Response"), "<absent>");
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(header(r, "Access-Control-Expose-Headers"), "Tolvane-Response");
  }
}

TEST(RequestTransport, BadJsonBodyGivesParserMessage) {
  FakeWebview fake;
  http::Request request = valid_request();
  request.body = "{not json";
  Outcome out = run(request, fake.context);
  ASSERT_EQ(out.responses.size(), 1u);
  EXPECT_EQ(out.responses[0].status, 500);
  EXPECT_NE(out.responses[0].body.find("parse error"), std::string::npos);
  // The parser's text is passed on without the bracketed exception tag.
  EXPECT_EQ(out.responses[0].body.find("[json.exception"), std::string::npos);
}

TEST(RequestTransport, Methods) {
  FakeWebview fake;
  struct Case {
    const char* method;
    int status;
    std::string body;
  };
  // Method names match case-sensitively. OPTIONS gets an empty 200 with Allow-Headers *, and every
  // other method gets a 405 without it.
  const Case cases[] = {
      {"OPTIONS", 200, ""},
      {"GET", 405, "only POST and OPTIONS are allowed"},
      {"PUT", 405, "only POST and OPTIONS are allowed"},
      {"post", 405, "only POST and OPTIONS are allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    http::Request request = valid_request();
    request.method = c.method;
    Outcome out = run(request, fake.context);
    EXPECT_TRUE(out.dispatched.empty());
    ASSERT_EQ(out.responses.size(), 1u);
    EXPECT_EQ(out.responses[0].status, c.status);
    EXPECT_EQ(out.responses[0].body, c.body);
    EXPECT_EQ(header(out.responses[0], "Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(header(out.responses[0], "Access-Control-Allow-Headers"),
              c.status == 200 ? "*" : "<absent>");
  }
  // OPTIONS needs no webview; POST does.
  http::Request options = valid_request();
  options.method = "OPTIONS";
  // OPTIONS answers with no webview context, while POST fails with a 500.
  EXPECT_EQ(run(options, nullptr).responses.at(0).status, 200);
  Outcome no_view = run(valid_request(), nullptr);
  EXPECT_EQ(no_view.responses.at(0).status, 500);
  EXPECT_EQ(no_view.responses.at(0).body, "failed to acquire webview reference");
}

TEST(RequestTransport, WellFormedRequestIsDispatched) {
  FakeWebview fake;
  struct Case {
    std::string url;
    std::optional<std::string> content_type;
    std::string body;
    std::string cmd;
    bool bytes;
    std::string json;  // expected body when JSON
  };
  // An empty JSON body becomes {}, and the query string is not part of the command. The ipc scheme
  // is accepted too, and content type matching ignores case and parameters. A missing or non-JSON
  // type gives a raw bytes body, and an invalid percent escape is replaced, not rejected.
  const Case cases[] = {
      {"http://ipc.localhost/plugin%3Awindow%7Ctitle", "application/json", "",
       "plugin:window|title", false, "{}"},
      {"http://ipc.localhost/plugin%3Awindow%7Ctitle?x=1", "Application/JSON; charset=utf-8",
       "[1,2]", "plugin:window|title", false, "[1,2]"},
      {"ipc://localhost/a%20b", std::nullopt, std::string("\x00\x01", 2), "a b", true, ""},
      {"http://ipc.localhost/%FFx", "application/octet-stream", "", "\xEF\xBF\xBDx", true, ""},
      // Not visible ASCII counts as absent: raw bytes.
      {"http://ipc.localhost/c", "application/json\x01", "{", "c", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    http::Request request = valid_request();
    request.url = c.url;
    request.body = c.body;
    if (c.content_type) {
      request.headers.set("Content-Type", *c.content_type);
    } else {
      // Removes only the exact Content-Type spelling, which is the one valid_request uses.
      http::Headers kept;
      for (const auto& [k, v] : request.headers.entries()) {
        if (k != "Content-Type") kept.add(k, v);
      }
      request.headers = kept;
    }
    Outcome out = run(request, fake.context);
    ASSERT_TRUE(out.responses.empty());
    ASSERT_EQ(out.dispatched.size(), 1u);
    const CommandRequest& r = out.dispatched[0];
    EXPECT_EQ(r.cmd, c.cmd);
    EXPECT_EQ(r.callback, 12u);
    EXPECT_EQ(r.error, 13u);
    EXPECT_EQ(r.invoke_key, "key");
    // The command's URL comes from the Origin header, not from the request URL.
    EXPECT_EQ(r.url.origin(), "http://tolvane.localhost");
    // The request's headers travel with the command.
    EXPECT_EQ(r.headers.get("Tolvane-Invoke-Key"), "key");
    ASSERT_EQ(r.has_bytes_body(), c.bytes);
    if (c.bytes) {
      EXPECT_EQ(std::get<Bytes>(r.body), c.body);
    } else {
      EXPECT_EQ(std::get<Json>(r.body), Json::parse(c.json));
    }
    // Commands from this path carry the Request transport and the same context object that was
    // passed in.
    EXPECT_EQ(out.callers[0].transport, Transport::Request);
    EXPECT_EQ(out.callers[0].webview, fake.context);
  }
}

TEST(RequestTransport, RepliesAndAnswerOnce) {
  FakeWebview fake;
  struct Case {
    Reply reply;
    std::string content_type;
    std::string response;
  };
  // Every reply, errors included, answers 200. Tolvane-Response says ok or error, Content-Type
  // follows the reply kind, and the body is the reply body unchanged.
  const Case cases[] = {
      {Reply::json_text("\"Nuvrel\""), "application/json", "ok"},
      {Reply::bytes(std::string("\x00\x01", 2)), "application/octet-stream", "ok"},
      {Reply::error("Command plugin:window|title not allowed by ACL"), "application/json", "error"},
  };
  for (const Case& c : cases) {
    Outcome out = run(valid_request(), fake.context);
    ASSERT_EQ(out.responders.size(), 1u);
    out.responders[0](c.reply);
    // A second call on the same responder must send nothing.
    out.responders[0](Reply::json_text("\"second\""));
    ASSERT_EQ(out.responses.size(), 1u);
    const http::Response& r = out.responses[0];
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, c.reply.body());
    EXPECT_EQ(header(r, "Content-Type"), c.content_type);
    EXPECT_EQ(header(r, "Tolvane-Response"), c.response);
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(header(r, "Access-Control-Expose-Headers"), "Tolvane-Response");
  }
}

}  // namespace
}  // namespace nuvrel::host
