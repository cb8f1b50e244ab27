// The loopback endpoint and the peer check, with real sockets and processes.
#include "host/platform/gtk/endpoint.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <charconv>
#include <mutex>
#include <thread>

#include "host/platform/gtk/endpoint_fd.h"
#include "host/platform/gtk/peer.h"

namespace nuvrel::platform::gtk {
namespace {

// ---- request parsing -------------------------------------------------------

struct ParseCase {
  // url, body and keep_alive are only compared when status is 0; keep_alive defaults to true.
  const char* name;
  std::string input;
  int status;  // 0: parsed, -1: needs more, else the error status
  std::string url = {};
  std::string body = {};
  bool keep_alive = true;
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

// The limits are kept small so that short inputs can go over them: a 512-byte head, 8 headers and
// a 64-byte body.
TEST_P(ParseTest, Outcome) {
  const auto& c = GetParam();
  HttpLimits limits;
  limits.max_head = 512;
  limits.max_headers = 8;
  limits.max_body = 64;
  auto outcome = parse_request(c.input, limits);
  if (c.status == 0) {
    auto* parsed = std::get_if<ParsedRequest>(&outcome);
    ASSERT_NE(parsed, nullptr) << (std::holds_alternative<ParseError>(outcome)
                                       ? std::get<ParseError>(outcome).reason
                                       : "needs more");
    EXPECT_EQ(parsed->request.url, c.url);
    EXPECT_EQ(parsed->request.body, c.body);
    EXPECT_EQ(parsed->keep_alive, c.keep_alive);
    // A parsed case must use up its whole input, so any trailing byte in a case would fail here.
    EXPECT_EQ(parsed->consumed, c.input.size());
  } else if (c.status == -1) {
    EXPECT_TRUE(std::holds_alternative<NeedMore>(outcome));
  } else {
    auto* error = std::get_if<ParseError>(&outcome);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->status, c.status);
  }
}

std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// An absolute-form request line with a percent-encoded ':' and '|'; the POST cases add their
// headers after it.
const std::string kPost = "POST http://ipc.localhost/plugin%3Awindow%7Ctitle HTTP/1.1\r\n";

// Each case is named after its name field. Worked limits: chunk size 41 in hex is 65, over the
// 64-byte body limit, so 413. Nine headers are over 8, so 431. A 600-byte header or line is over
// the 512-byte head, so 431. In the chunked case, "Wiki" (4) and "pedia" (5) join into
// "Wikipedia", and the ";x=1" extension and the trailer are not part of the body.
INSTANTIATE_TEST_SUITE_P(
    Requests, ParseTest,
    ::testing::Values(
        ParseCase{"absolute_with_length",
                  kPost + "Origin: https://app.example\r\nContent-Length: 2\r\n\r\n{}", 0,
                  "http://ipc.localhost/plugin%3Awindow%7Ctitle", "{}"},
        ParseCase{"binary_body_kept",
                  kPost + "Content-Length: 4\r\n\r\n" + std::string("a\0\r\n", 4), 0,
                  "http://ipc.localhost/plugin%3Awindow%7Ctitle", std::string("a\0\r\n", 4)},
        ParseCase{"origin_form_uses_host",
                  "GET /index.html HTTP/1.1\r\nHost: tolvane.localhost\r\n\r\n", 0,
                  "http://tolvane.localhost/index.html"},
        ParseCase{"origin_form_without_host", "GET /index.html HTTP/1.1\r\n\r\n", 400},
        ParseCase{"chunked",
                  kPost + "Transfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n5;x=1\r\npedia\r\n"
                          "0\r\nTrailer: t\r\n\r\n",
                  0, "http://ipc.localhost/plugin%3Awindow%7Ctitle", "Wikipedia"},
        ParseCase{"chunked_unfinished", kPost + "Transfer-Encoding: chunked\r\n\r\n4\r\nWi", -1},
        ParseCase{"chunk_size_not_hex", kPost + "Transfer-Encoding: chunked\r\n\r\nzz\r\n\r\n",
                  400},
        ParseCase{"chunk_size_overflows",
                  kPost + "Transfer-Encoding: chunked\r\n\r\nfffffffffffffffffffff\r\n", 400},
        ParseCase{"chunks_over_limit", kPost + "Transfer-Encoding: chunked\r\n\r\n41\r\n", 413},
        ParseCase{"head_unfinished", kPost + "Origin: x", -1},
        ParseCase{"body_unfinished", kPost + "Content-Length: 5\r\n\r\nab", -1},
        ParseCase{"length_and_chunked",
                  kPost + "Content-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        ParseCase{"other_coding", kPost + "Transfer-Encoding: gzip\r\n\r\n", 501},
        ParseCase{"lengths_disagree", kPost + "Content-Length: 1, 2\r\n\r\nab", 400},
        ParseCase{"lengths_agree", kPost + "Content-Length: 2, 2\r\n\r\nab", 0,
                  "http://ipc.localhost/plugin%3Awindow%7Ctitle", "ab"},
        ParseCase{"length_not_a_number", kPost + "Content-Length: -1\r\n\r\n", 400},
        ParseCase{"body_over_limit", kPost + "Content-Length: 65\r\n\r\n", 413},
        ParseCase{"folded_header", kPost + "A: b\r\n c\r\n\r\n", 400},
        ParseCase{"header_name_with_space", kPost + "Bad Name: x\r\n\r\n", 400},
        ParseCase{"header_without_colon", kPost + "NoColon\r\n\r\n", 400},
        ParseCase{"nul_in_value", kPost + std::string("A: b\0c\r\n\r\n", 10), 400},
        ParseCase{"too_many_headers", kPost + repeated("A: b\r\n", 9) + "\r\n", 431},
        ParseCase{"head_too_large", kPost + "A: " + std::string(600, 'x') + "\r\n\r\n", 431},
        ParseCase{"endless_head_line", std::string(600, 'x'), 431},
        ParseCase{"unknown_version", "GET http://ipc.localhost/ HTTP/2.0\r\n\r\n", 505},
        ParseCase{"extra_space_in_request_line", "GET  http://ipc.localhost/ HTTP/1.1\r\n\r\n",
                  400},
        ParseCase{"method_not_a_token", "G(T http://ipc.localhost/ HTTP/1.1\r\n\r\n", 400},
        ParseCase{"http10_closes", "GET http://ipc.localhost/ HTTP/1.0\r\n\r\n", 0,
                  "http://ipc.localhost/", "", false},
        ParseCase{"http10_keep_alive",
                  "GET http://ipc.localhost/ HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", 0,
                  "http://ipc.localhost/", "", true},
        ParseCase{"http11_close",
                  "GET http://ipc.localhost/ HTTP/1.1\r\nConnection: keep-alive, close\r\n\r\n", 0,
                  "http://ipc.localhost/", "", false},
        ParseCase{"leading_empty_lines", "\r\n\r\nGET http://ipc.localhost/ HTTP/1.1\r\n\r\n", 0,
                  "http://ipc.localhost/"},
        ParseCase{"bare_line_feeds", "GET http://ipc.localhost/ HTTP/1.1\nA: b\n\n", 0,
                  "http://ipc.localhost/"},
        ParseCase{"connect_keeps_authority", "CONNECT example.com:443 HTTP/1.1\r\n\r\n", 0,
                  "example.com:443"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseRequest, KeepsEveryHeaderInOrder) {
  // Uses the default limits. Header names keep their case, and X-A and x-a stay two separate
  // entries in arrival order.
  auto outcome = parse_request(kPost +
                               "Origin: http://tolvane.localhost\r\nTolvane-Callback: 1\r\n"
                               "X-A: 1\r\nx-a: 2\r\nContent-Length: 0\r\n\r\n");
  auto& request = std::get<ParsedRequest>(outcome).request;
  EXPECT_EQ(request.method, "POST");
  std::vector<http::Headers::Entry> expected{{"Origin", "http://tolvane.localhost"},
                                             {"Tolvane-Callback", "1"},
                                             {"X-A", "1"},
                                             {"x-a", "2"},
                                             {"Content-Length", "0"}};
  EXPECT_EQ(request.headers.entries(), expected);
}

TEST(ParseRequest, StopsAtTheFirstOfPipelinedRequests) {
  std::string first = kPost + "Content-Length: 3\r\n\r\nabc";
  // consumed ends at the first request's body, which leaves the pipelined GET for the next parse.
  auto outcome = parse_request(first + "GET http://ipc.localhost/ HTTP/1.1\r\n\r\n");
  EXPECT_EQ(std::get<ParsedRequest>(outcome).consumed, first.size());
}

// ---- routing and replies ---------------------------------------------------

TEST(LocalName, OnlyThePlainLocalNames) {
  struct Case {
    const char* method;
    const char* url;
    LocalName expected;
  } cases[] = {
      {"POST", "http://ipc.localhost/plugin%3Awindow%7Ctitle", LocalName::Ipc},
      {"OPTIONS", "http://ipc.localhost/x", LocalName::Ipc},
      {"GET", "HTTP://IPC.LOCALHOST/", LocalName::Ipc},
      {"GET", "http://ipc.localhost", LocalName::Ipc},
      {"GET", "http://tolvane.localhost/index.html?q#f", LocalName::Tolvane},
      {"GET", "http://tolvane.localhost?x", LocalName::Tolvane},
      {"GET", "http://example.com/", LocalName::None},
      {"GET", "http://ipc.localhost.example.com/", LocalName::None},
      {"GET", "http://evil.ipc.localhost/", LocalName::None},
      {"GET", "http://ipc.localhost:8080/", LocalName::None},
      {"GET", "http://user@ipc.localhost/", LocalName::None},
      {"GET", "http://ipc.localhost@example.com/", LocalName::None},
      {"GET", "http://ipc.localhost./", LocalName::None},
      {"GET", "https://ipc.localhost/", LocalName::None},
      {"GET", "ftp://ipc.localhost/", LocalName::None},
      {"GET", "http://127.0.0.1/", LocalName::None},
      {"CONNECT", "ipc.localhost:80", LocalName::None},
      {"CONNECT", "http://ipc.localhost/", LocalName::None},
  };
  // Only ipc.localhost and tolvane.localhost over plain http match, with scheme and host compared
  // without case. A port, user info, trailing dot, extra label or CONNECT gives None.
  for (const auto& c : cases)
    EXPECT_EQ(local_name_of(c.method, c.url), c.expected) << c.method << " " << c.url;
}

// The caller's Content-Length and Connection are replaced by the serializer's own framing:
// Content-Length 3 counts the NUL in the body. The header whose value holds CR LF does not appear.
TEST(SerializeResponse, KeepsHeaderOrderAndOwnsTheFraming) {
  http::Response r;
  r.status = 200;
  r.headers.add("Content-Type", "application/json");
  r.headers.add("Content-Length", "999");
  r.headers.add("Tolvane-Response", "ok");
  r.headers.add("Connection", "keep-alive");
  r.headers.add("Evil", "a\r\nInjected: yes");
  r.body = std::string("{\0}", 3);
  using namespace std::string_literals;
  EXPECT_EQ(serialize_response(r, false, false),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
            "Tolvane-Response: ok\r\nContent-Length: 3\r\n\r\n{\0}"s);
  // With both flags set, Connection: close is added and the body is left out.
  EXPECT_EQ(serialize_response(r, true, true),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTolvane-Response: ok\r\n"
            "Content-Length: 3\r\nConnection: close\r\n\r\n");
}

// ---- the server ------------------------------------------------------------

UniqueFd connect_to(uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Returns an empty handle when the connect fails, which callers check with valid().
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return UniqueFd();
  return fd;
}

void send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE, and the loop
    // then stops without reporting.
    auto n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

struct Reply {
  int status = 0;
  std::string head;
  std::string body;
};

// Reads `count` replies, or fewer when the connection ends. Only interim 100
// replies and Content-Length framing are expected from the endpoint.
std::vector<Reply> read_replies(int fd, std::size_t count, bool* closed = nullptr) {
  std::vector<Reply> replies;
  std::string buffer;
  bool eof = false;
  // When closed is given, reading goes on past count until the peer closes, so the caller learns
  // whether the server ended the connection.
  while (replies.size() < count || (closed && !eof)) {
    auto end = buffer.find("\r\n\r\n");
    if (end != std::string::npos) {
      Reply r;
      r.head = buffer.substr(0, end + 2);
      // "HTTP/1.1 " is 9 bytes, so bytes 9 to 11 hold the three-digit status.
      std::from_chars(r.head.data() + 9, r.head.data() + 12, r.status);
      std::size_t length = 0;
      // "Content-Length: " is 16 bytes long. A head without it is read as an empty body.
      if (auto at = r.head.find("Content-Length: "); at != std::string::npos)
        std::from_chars(r.head.data() + at + 16, r.head.data() + r.head.size(), length);
      // Waits for more data until the whole body is buffered.
      if (buffer.size() >= end + 4 + length) {
        r.body = buffer.substr(end + 4, length);
        buffer.erase(0, end + 4 + length);
        // Interim 100 replies are consumed but not returned.
        if (r.status != 100) replies.push_back(std::move(r));
        continue;
      }
    }
    if (eof) break;
    char chunk[4096];
    auto n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      eof = true;
      continue;
    }
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
  if (closed) *closed = eof;
  return replies;
}

class EndpointTest : public ::testing::Test {
 protected:
  // Every connection is admitted or refused according to allowed, with webview "main". The handler
  // counts each request, parks responders for paths ending in /later, and answers the rest with
  // url|body and an X-Method header. The second respond call checks that only the first answer
  // counts.
  void start(bool allowed) {
    auto started = Endpoint::start(
        [allowed](const ConnectionEnds&) {
          return Admission{allowed, "main"};
        },
        [this](http::Request request, const Admission& admission, Respond respond) {
          std::lock_guard lock(mutex);
          ++handled;
          EXPECT_EQ(admission.webview, "main");
          if (request.url.ends_with("/later")) {
            // Answered from another thread after the next request was read.
            pending.push_back(std::move(respond));
            return;
          }
          http::Response r;
          r.headers.add("X-Method", request.method);
          r.body = request.url + "|" + request.body;
          respond(r);
          respond(http::Response{500, {}, "second answer"});  // ignored
        });
    ASSERT_TRUE(started) << started.error();
    endpoint = std::move(started.value());
  }

  // pending is swapped out under the lock, and the answers are given from another thread without
  // holding it. The join keeps body alive until that thread is done.
  void answer_pending(std::string body) {
    std::vector<Respond> answers;
    {
      std::lock_guard lock(mutex);
      answers.swap(pending);
    }
    std::thread([&] {
      for (auto& respond : answers) respond(http::Response{200, {}, body});
    }).join();
  }

  // Guards handled and pending, which the endpoint's thread and the test thread share.
  std::mutex mutex;
  int handled = 0;
  std::vector<Respond> pending;
  std::unique_ptr<Endpoint> endpoint;
};

TEST_F(EndpointTest, AnswersPipelinedRequestsInOrderOnOneConnection) {
  start(true);
  auto fd = connect_to(endpoint->port());
  ASSERT_TRUE(fd.valid());
  // The first request is parked and the second, chunked request arrives right behind it on the
  // same connection.
  send_all(fd.get(),
           "POST http://ipc.localhost/later HTTP/1.1\r\nContent-Length: 1\r\n\r\nA"
           "POST http://ipc.localhost/now HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
           "1\r\nB\r\n0\r\n\r\n");
  // The second request waits for the first answer; only then is it handled.
  while (true) {
    std::lock_guard lock(mutex);
    if (!pending.empty()) break;
    std::this_thread::yield();
  }
  answer_pending("late");
  auto replies = read_replies(fd.get(), 2);
  ASSERT_EQ(replies.size(), 2u);
  // Replies come back in request order even though the second request could be answered without
  // waiting.
  EXPECT_EQ(replies[0].body, "late");
  EXPECT_EQ(replies[1].body, "http://ipc.localhost/now|B");
  EXPECT_NE(replies[1].head.find("X-Method: POST\r\n"), std::string::npos);

  // The connection stays usable, and "Connection: close" ends it after the reply.
  send_all(fd.get(), "GET http://ipc.localhost/x HTTP/1.1\r\nConnection: close\r\n\r\n");
  bool closed = false;
  replies = read_replies(fd.get(), 1, &closed);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].body, "http://ipc.localhost/x|");
  EXPECT_TRUE(closed);
}

// With admission refused, the client gets 403 and the connection is closed, and the handler is
// never called.
TEST_F(EndpointTest, RefusedConnectionsNeverReachTheHandler) {
  start(false);
  auto fd = connect_to(endpoint->port());
  send_all(fd.get(), "GET http://ipc.localhost/x HTTP/1.1\r\n\r\n");
  bool closed = false;
  auto replies = read_replies(fd.get(), 1, &closed);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].status, 403);
  EXPECT_TRUE(closed);
  std::lock_guard lock(mutex);
  EXPECT_EQ(handled, 0);
}

TEST_F(EndpointTest, MalformedInputIsAnsweredAndTheEndpointKeepsServing) {
  start(true);
  // Each bad input goes on its own connection: a request line that cannot be parsed, an
  // overflowing length, a chunk size that is not hex, NUL bytes, and a 70 KiB head line.
  const std::string bad[] = {
      "GARBAGE\r\n\r\n",
      "POST http://ipc.localhost/ HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n",
      "POST http://ipc.localhost/ HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
      std::string("\0\0\0\0\r\n\r\n", 8),
      "GET http://ipc.localhost/ HTTP/1.1\r\n" + std::string(70 * 1024, 'a'),
  };
  for (const auto& input : bad) {
    auto fd = connect_to(endpoint->port());
    send_all(fd.get(), input);
    bool closed = false;
    auto replies = read_replies(fd.get(), 1, &closed);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_GE(replies[0].status, 400);
    EXPECT_TRUE(closed);
  }
  auto fd = connect_to(endpoint->port());
  send_all(fd.get(), "GET http://ipc.localhost/ok HTTP/1.1\r\n\r\n");
  EXPECT_EQ(read_replies(fd.get(), 1).at(0).body, "http://ipc.localhost/ok|");
  std::lock_guard lock(mutex);
  // Only the final good request reached the handler.
  EXPECT_EQ(handled, 1);
}

TEST_F(EndpointTest, ExpectContinueGetsAnInterimReply) {
  start(true);
  auto fd = connect_to(endpoint->port());
  send_all(fd.get(),
           "POST http://ipc.localhost/c HTTP/1.1\r\nExpect: 100-continue\r\n"
           "Content-Length: 2\r\n\r\n");
  // 25 bytes is exactly the length of "HTTP/1.1 100 Continue\r\n\r\n". MSG_WAITALL blocks until
  // all of them arrive, before any body has been sent.
  char interim[25];
  ASSERT_EQ(::recv(fd.get(), interim, sizeof interim, MSG_WAITALL), 25);
  EXPECT_EQ(std::string(interim, 25), "HTTP/1.1 100 Continue\r\n\r\n");
  send_all(fd.get(), "hi");
  EXPECT_EQ(read_replies(fd.get(), 1).at(0).body, "http://ipc.localhost/c|hi");
}

TEST_F(EndpointTest, LateAnswersAfterTheClientOrTheEndpointWentAwayAreHarmless) {
  start(true);
  {
    // The client's socket closes at the end of this block while its answer is still pending.
    auto fd = connect_to(endpoint->port());
    send_all(fd.get(), "GET http://ipc.localhost/later HTTP/1.1\r\n\r\n");
    while (true) {
      std::lock_guard lock(mutex);
      if (!pending.empty()) break;
      std::this_thread::yield();
    }
  }  // the client leaves before its answer
  answer_pending("nobody listens");
  auto fd = connect_to(endpoint->port());
  send_all(fd.get(), "GET http://ipc.localhost/later HTTP/1.1\r\n\r\n");
  while (true) {
    std::lock_guard lock(mutex);
    if (!pending.empty()) break;
    std::this_thread::yield();
  }
  // The endpoint is destroyed while a responder is still pending. The late answer must not reach
  // the client, who sees only the close.
  endpoint.reset();
  answer_pending("endpoint gone");
  bool closed = false;
  EXPECT_TRUE(read_replies(fd.get(), 1, &closed).empty());
  EXPECT_TRUE(closed);
}

// ---- the peer check --------------------------------------------------------

struct Loopback {
  UniqueFd listener, client, server;
  sockaddr_in local{}, peer{};
};

// Binding to port 0 lets the kernel pick a port, which getsockname then reads back. local is the
// server end's address and peer is the client's.
Loopback make_connection() {
  Loopback l;
  l.listener.reset(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(l.listener.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(l.listener.get(), 1);
  socklen_t len = sizeof a;
  ::getsockname(l.listener.get(), reinterpret_cast<sockaddr*>(&a), &len);
  l.client = connect_to(ntohs(a.sin_port));
  len = sizeof l.peer;
  l.server.reset(::accept(l.listener.get(), reinterpret_cast<sockaddr*>(&l.peer), &len));
  len = sizeof l.local;
  ::getsockname(l.server.get(), reinterpret_cast<sockaddr*>(&l.local), &len);
  return l;
}

TEST(PeerCheck, FindsTheClientSocketOfAConnection) {
  auto l = make_connection();
  struct stat client {};
  ASSERT_EQ(::fstat(l.client.get(), &client), 0);
  // Given the server end's local address and the peer address, the lookup finds the client
  // socket's inode. This process holds that socket, so process_holds_socket is true for our own
  // pid.
  auto inode = peer_socket_inode(l.local, l.peer);
  ASSERT_TRUE(inode) << inode.error();
  EXPECT_EQ(*inode, client.st_ino);
  EXPECT_TRUE(process_holds_socket(::getpid(), *inode));

  // The server's own end is another socket: asking from the wrong side fails.
  auto reversed = peer_socket_inode(l.peer, l.local);
  ASSERT_TRUE(reversed);
  EXPECT_NE(*reversed, client.st_ino);

  sockaddr_in nobody = l.peer;
  // No connection uses port 1, so the lookup fails.
  nobody.sin_port = htons(1);
  EXPECT_FALSE(peer_socket_inode(l.local, nobody));
}

TEST(PeerCheck, OnlyTheNamedChildProcessCounts) {
  auto l = make_connection();
  // A child running "sleep" inherits the client socket; we drop our copy.
  pid_t child = ::fork();
  if (child == 0) {
    ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(child, 0);
  l.client.reset();
  while (descendants_named(::getpid(), "sleep").empty()) std::this_thread::yield();

  // owner returns the pid only when the holder is a descendant of the given pid with the given
  // name. A wrong name or a wrong ancestor gives nullopt.
  NetworkProcessCheck sleeper(::getpid(), "sleep");
  EXPECT_EQ(sleeper.owner(l.local, l.peer), child);
  NetworkProcessCheck other_program(::getpid(), "WebKitNetworkProcess");
  EXPECT_EQ(other_program.owner(l.local, l.peer), std::nullopt);
  NetworkProcessCheck not_our_child(child, "sleep");
  EXPECT_EQ(not_our_child.owner(l.local, l.peer), std::nullopt);

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // The same check, with the process gone, finds nobody.
  EXPECT_EQ(sleeper.owner(l.local, l.peer), std::nullopt);
}

}  // namespace
}  // namespace nuvrel::platform::gtk
