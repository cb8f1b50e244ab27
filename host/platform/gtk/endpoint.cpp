/*
 * Serves HTTP/1.x over loopback on one dedicated thread. A poll loop accepts connections, buffers
 * their bytes, parses one request at a time with parse_request, and hands it to the handler with a
 * one-shot Respond callback. Answers from any thread go into a shared Mailbox, and its eventfd
 * wakes the loop. deliver then matches each answer to its connection by id and sequence,
 * serializes it, and resumes parsing of pipelined requests. Each connection has at most one
 * request with the handler, so replies leave in request order.
 */
#include "host/platform/gtk/endpoint.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "host/platform/gtk/endpoint_fd.h"

namespace nuvrel::platform::gtk {

namespace {

// strchr also matches the string's terminating NUL, so the extra check keeps '\0' from counting as
// a token character.
bool is_tchar(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!is_tchar(c)) return false;
  return true;
}

// Strips only spaces and tabs, the optional whitespace HTTP allows around header values and list
// elements.
std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Calls `each` for every comma-separated element of a header value.
template <class F>
void for_each_element(std::string_view value, F each) {
  // An empty value, or an empty element as in "a,,b", still reaches `each` as an empty view. The
  // Content-Length check rejects such elements.
  while (true) {
    auto comma = value.find(',');
    each(trim_ows(value.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
}

// One line ending in LF (a CR before it is dropped); nullopt when incomplete.
std::optional<std::string_view> next_line(std::string_view buffer, std::size_t& pos) {
  // On an incomplete line, pos is left unchanged, so a later call with more data starts at the
  // same place.
  auto nl = buffer.find('\n', pos);
  if (nl == std::string_view::npos) return std::nullopt;
  auto line = buffer.substr(pos, nl - pos);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos = nl + 1;
  return line;
}

// Tab passes here; the request target check rejects it separately.
bool has_control(std::string_view s) {
  for (unsigned char c : s)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return true;
  return false;
}

ParseError error(int status, std::string reason) { return {status, std::move(reason)}; }

}  // namespace

ParseOutcome parse_request(std::string_view buffer, const HttpLimits& limits) {
  std::size_t pos = 0;
  // Stray empty lines before a request are allowed and skipped.
  std::optional<std::string_view> line;
  while (true) {
    line = next_line(buffer, pos);
    if (!line) break;
    if (!line->empty()) break;
  }
  // No non-empty line has ended yet. Only the size limit can end the wait, so bytes with no LF are
  // answered with 431 once they pass max_head.
  if (!line) {
    if (buffer.size() > limits.max_head) return error(431, "request head too large");
    return NeedMore{};
  }

  // Request line: method SP target SP version.
  auto sp1 = line->find(' ');
  // Exactly two spaces are required. A missing or third space fails, e.g. "GET /" or "GET /
  // HTTP/1.1 x".
  auto sp2 = sp1 == std::string_view::npos ? sp1 : line->find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || line->find(' ', sp2 + 1) != std::string_view::npos)
    return error(400, "malformed request line");
  auto method = line->substr(0, sp1);
  auto target = line->substr(sp1 + 1, sp2 - sp1 - 1);
  auto version = line->substr(sp2 + 1);
  if (!is_token(method)) return error(400, "malformed method");
  if (target.empty() || has_control(target) || target.find('\t') != std::string_view::npos)
    return error(400, "malformed request target");
  bool http10 = version == "HTTP/1.0";
  if (!http10 && version != "HTTP/1.1") return error(505, "only HTTP/1.0 and HTTP/1.1 are served");

  http::Headers headers;
  bool head_done = false;
  while (auto header = next_line(buffer, pos)) {
    // pos counts from the buffer start. This bounds the request line, the headers and any skipped
    // empty lines together.
    if (pos > limits.max_head) return error(431, "request head too large");
    if (header->empty()) {
      head_done = true;
      break;
    }
    if (header->front() == ' ' || header->front() == '\t')
      return error(400, "folded header lines are not accepted");
    auto colon = header->find(':');
    if (colon == std::string_view::npos) return error(400, "malformed header line");
    auto name = header->substr(0, colon);
    auto value = trim_ows(header->substr(colon + 1));
    if (!is_token(name)) return error(400, "malformed header name");
    if (value.find('\0') != std::string_view::npos || value.find('\r') != std::string_view::npos)
      return error(400, "malformed header value");
    if (headers.size() >= limits.max_headers) return error(431, "too many headers");
    headers.add(std::string(name), std::string(value));
  }
  if (!head_done) {
    if (buffer.size() > limits.max_head) return error(431, "request head too large");
    return NeedMore{};
  }

  // Connection management.
  bool keep_alive = !http10;
  bool expects_continue = false;
  std::optional<std::string_view> te;
  std::optional<uint64_t> content_length;
  for (const auto& [name, value] : headers.entries()) {
    if (http::iequals(name, "Connection")) {
      for_each_element(value, [&](std::string_view token) {
        if (http::iequals(token, "close")) keep_alive = false;
        if (http::iequals(token, "keep-alive") && http10) keep_alive = true;
      });
    } else if (http::iequals(name, "Expect")) {
      if (http::iequals(value, "100-continue")) expects_continue = true;
    } else if (http::iequals(name, "Transfer-Encoding")) {
      if (te) return error(400, "repeated Transfer-Encoding");
      te = value;
    } else if (http::iequals(name, "Content-Length")) {
      bool bad = false;
      // Repeated or comma-listed lengths pass only when every element is the same number. Example:
      // "5, 5" gives 5, while "5, 6", an empty value, "+5" or a value past uint64_t gives 400.
      for_each_element(value, [&](std::string_view digits) {
        uint64_t n = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
            (content_length && *content_length != n))
          bad = true;
        else
          content_length = n;
      });
      if (bad) return error(400, "malformed Content-Length");
    }
  }

  ParsedRequest parsed;
  parsed.keep_alive = keep_alive;
  parsed.expects_continue = expects_continue;
  auto& request = parsed.request;
  request.method = std::string(method);
  if (method == "CONNECT" || target.find("://") != std::string_view::npos || target == "*") {
    request.url = std::string(target);
  } else if (target.front() == '/') {
    auto host = headers.get("Host");
    if (!host || host->empty()) return error(400, "missing Host header");
    request.url = "http://" + std::string(*host) + std::string(target);
  } else {
    return error(400, "malformed request target");
  }

  if (te) {
    if (content_length) return error(400, "both Transfer-Encoding and Content-Length");
    if (!http::iequals(*te, "chunked"))
      return error(501, "only the chunked transfer coding is served");
    std::string body;
    while (true) {
      auto size_line = next_line(buffer, pos);
      // head_complete is set but total stays 0, because a chunked body's size is unknown until it
      // ends. The caller therefore reparses after every read.
      if (!size_line) return NeedMore{true, expects_continue, 0};
      // Chunk extensions after ';' are ignored, and the size is hex: "1a;x=y" is 26 bytes.
      auto hex = trim_ows(size_line->substr(0, size_line->find(';')));
      uint64_t size = 0;
      auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), size, 16);
      if (hex.empty() || ec != std::errc() || end != hex.data() + hex.size())
        return error(400, "malformed chunk size");
      // Subtracting instead of adding keeps a huge size from wrapping around. body.size() never
      // exceeds max_body, so the subtraction cannot underflow.
      if (size > limits.max_body - body.size()) return error(413, "request body too large");
      if (size == 0) {
        // Trailers are read and dropped.
        while (true) {
          auto trailer = next_line(buffer, pos);
          if (!trailer) return NeedMore{true, expects_continue, 0};
          if (trailer->empty()) break;
          // Trailers get the head and body allowances together, counted from the buffer start.
          if (pos > limits.max_head + limits.max_body) return error(431, "trailers too large");
        }
        break;
      }
      if (buffer.size() - pos < size) return NeedMore{true, expects_continue, 0};
      body.append(buffer.substr(pos, size));
      pos += size;
      auto rest = next_line(buffer, pos);
      if (!rest) return NeedMore{true, expects_continue, 0};
      // The chunk's data must be followed directly by a line end. Any other bytes there mean the
      // declared size did not match.
      if (!rest->empty()) return error(400, "malformed chunk");
    }
    request.body = std::move(body);
  } else if (content_length) {
    if (*content_length > limits.max_body) return error(413, "request body too large");
    // total is where this request ends in the buffer. For example, a 100-byte head with
    // Content-Length 50 sets 150, so process skips reparsing until 150 bytes are buffered.
    if (buffer.size() - pos < *content_length)
      return NeedMore{true, expects_continue, pos + static_cast<std::size_t>(*content_length)};
    request.body = std::string(buffer.substr(pos, *content_length));
    pos += *content_length;
  }
  request.headers = std::move(headers);
  // Bytes after this request, such as a pipelined next one, remain in the caller's buffer.
  parsed.consumed = pos;
  return parsed;
}

namespace {

std::string_view reason_phrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 413:
      return "Content Too Large";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Status";
  }
}

}  // namespace

std::string serialize_response(const http::Response& response, bool close, bool head_request) {
  // Statuses outside three digits become 500 so the status line stays well formed. Unknown codes
  // in range get the phrase "Status".
  int status = response.status >= 100 && response.status <= 999 ? response.status : 500;
  std::string out =
      "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason_phrase(status)) + "\r\n";
  for (const auto& [name, value] : response.headers.entries()) {
    if (http::iequals(name, "Content-Length") || http::iequals(name, "Transfer-Encoding") ||
        http::iequals(name, "Connection"))
      continue;
    // A header that would break the framing is dropped, not sent.
    if (!is_token(name) || value.find_first_of("\r\n") != std::string::npos) continue;
    out += name + ": " + value + "\r\n";
  }
  // Always sent, also for HEAD, where it gives the size the body would have while the body itself
  // is left out.
  out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  if (close) out += "Connection: close\r\n";
  out += "\r\n";
  if (!head_request) out += response.body;
  return out;
}

LocalName local_name_of(std::string_view method, std::string_view url) {
  if (method == "CONNECT") return LocalName::None;
  constexpr std::string_view scheme = "http://";
  if (url.size() < scheme.size() || !http::iequals(url.substr(0, scheme.size()), scheme))
    return LocalName::None;
  auto rest = url.substr(scheme.size());
  auto authority = rest.substr(0, rest.find_first_of("/?#"));
  // Anything unusual (credentials, a port, escapes, a trailing dot) is simply
  // not one of ours: refusing is always safe here.
  if (http::iequals(authority, "ipc.localhost")) return LocalName::Ipc;
  if (http::iequals(authority, "tolvane.localhost")) return LocalName::Tolvane;
  return LocalName::None;
}

// ---------------------------------------------------------------------------

namespace {

// Names the connection by its map id and the request by that connection's sequence number, so late
// replies can be told apart.
struct Answer {
  uint64_t connection = 0;
  uint64_t sequence = 0;
  http::Response response;
};

// Where answers from other threads wait for the endpoint's thread.
struct Mailbox {
  std::mutex mutex;
  std::deque<Answer> answers;
  // Set under the mutex by the Endpoint destructor. Posts after that are dropped, so nothing piles
  // up for a stopped thread.
  bool closed = false;
  UniqueFd wake;

  void post(Answer answer) {
    std::lock_guard lock(mutex);
    if (closed) return;
    answers.push_back(std::move(answer));
    notify();
  }
  // Each write adds to the eventfd counter. One read in run() resets it however many posts came,
  // and deliver then takes every queued answer.
  void notify() {
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake.get(), &one, sizeof one);
  }
};

struct Connection {
  UniqueFd fd;
  Admission admission;
  std::string in;
  std::string out;
  // Bytes of `out` already sent. write_to clears both once everything has gone.
  std::size_t out_offset = 0;
  bool waiting = false;  // a request is with the handler
  uint64_t sequence = 0;
  bool keep_alive = true;
  bool head_request = false;
  bool close_after_write = false;
  bool sent_continue = false;
  bool peer_closed = false;
  bool broken = false;
  std::size_t need = 0;  // bytes required before parsing again, when known
};

constexpr std::size_t kReadChunk = 64 * 1024;

http::Response text_response(int status, std::string text) {
  http::Response r;
  r.status = status;
  r.headers.add("Content-Type", "text/plain");
  r.body = std::move(text);
  return r;
}

}  // namespace

struct Endpoint::State {
  Admit admit;
  Handler handler;
  HttpLimits limits;
  UniqueFd listener;
  uint16_t port = 0;
  std::shared_ptr<Mailbox> mailbox = std::make_shared<Mailbox>();
  std::atomic<bool> stopping{false};
  std::thread thread;
  std::map<uint64_t, Connection> connections;
  uint64_t next_id = 1;

  void run();
  void accept_all();
  void read_from(uint64_t id, Connection& c);
  void write_to(Connection& c);
  void process(uint64_t id, Connection& c);
  void deliver();
};

void Endpoint::State::run() {
  std::vector<pollfd> fds;
  std::vector<uint64_t> ids;
  while (!stopping.load()) {
    fds.clear();
    ids.clear();
    fds.push_back({listener.get(), POLLIN, 0});
    fds.push_back({mailbox->wake.get(), POLLIN, 0});
    for (auto& [id, c] : connections) {
      short events = 0;
      // While a request is with the handler, reading stops once max_head bytes are buffered. This
      // keeps a pipelining client from growing `in` without bound.
      bool room = c.waiting ? c.in.size() < limits.max_head : true;
      if (!c.close_after_write && !c.peer_closed && room) events |= POLLIN;
      if (c.out_offset < c.out.size()) events |= POLLOUT;
      fds.push_back({c.fd.get(), events, 0});
      ids.push_back(id);
    }
    // Blocks with no timeout. Only socket activity or a post to the eventfd wakes the loop.
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents & POLLIN) {
      uint64_t count;
      [[maybe_unused]] auto n = ::read(mailbox->wake.get(), &count, sizeof count);
      // The destructor sets stopping before it notifies, so a wake during shutdown ends the loop
      // here without delivering.
      if (stopping.load()) break;
      deliver();
    }
    if (fds[0].revents & POLLIN) accept_all();
    for (std::size_t i = 0; i < ids.size(); ++i) {
      auto it = connections.find(ids[i]);
      if (it == connections.end()) continue;
      auto& c = it->second;
      // The listener and eventfd occupy the first two slots, so connection i sits at i + 2.
      auto revents = fds[i + 2].revents;
      // A peer gone in both directions can read no answer: drop the connection.
      if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
        c.broken = true;
        continue;
      }
      if (revents & POLLIN) read_from(ids[i], c);
      if (!c.broken && (revents & POLLOUT)) write_to(c);
    }
    // Erasure happens only here, after the whole round, so the Connection references used above
    // stay valid throughout it.
    std::erase_if(connections, [](const auto& entry) {
      const auto& c = entry.second;
      bool flushed = c.out_offset >= c.out.size();
      return c.broken || (flushed && c.close_after_write) ||
             (flushed && c.peer_closed && !c.waiting);
    });
  }
}

void Endpoint::State::accept_all() {
  while (true) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = ::accept4(listener.get(), reinterpret_cast<sockaddr*>(&peer), &len,
                       SOCK_NONBLOCK | SOCK_CLOEXEC);
    // Any accept error, EAGAIN included, ends the batch. Remaining connections wait for the next
    // POLLIN.
    if (fd < 0) return;
    Connection c;
    c.fd.reset(fd);
    ConnectionEnds ends;
    ends.peer = peer;
    len = sizeof ends.local;
    // If the local address cannot be read or the peer is not IPv4, the admission stays at its
    // default of not allowed. Such a connection gets 403 for its first complete request.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ends.local), &len) == 0 &&
        peer.sin_family == AF_INET)
      c.admission = admit(ends);
    connections.emplace(next_id++, std::move(c));
  }
}

void Endpoint::State::read_from(uint64_t id, Connection& c) {
  char chunk[kReadChunk];
  while (true) {
    auto n = ::recv(c.fd.get(), chunk, sizeof chunk, 0);
    if (n > 0) {
      c.in.append(chunk, static_cast<std::size_t>(n));
      // Matches the POLLIN gate in run(): a waiting connection stops reading once max_head is
      // buffered.
      if (c.waiting && c.in.size() >= limits.max_head) break;
      continue;
    }
    // A zero read is the peer's half-close. Requests already buffered are still parsed and
    // answered.
    if (n == 0) c.peer_closed = true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) c.broken = true;
    break;
  }
  if (!c.broken) process(id, c);
}

void Endpoint::State::write_to(Connection& c) {
  while (c.out_offset < c.out.size()) {
    auto n =
        ::send(c.fd.get(), c.out.data() + c.out_offset, c.out.size() - c.out_offset, MSG_NOSIGNAL);
    if (n > 0) {
      c.out_offset += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // A zero return or any other error marks the connection broken, and run() erases it at the end
    // of the round.
    c.broken = true;
    return;
  }
  c.out.clear();
  c.out_offset = 0;
}

void Endpoint::State::process(uint64_t id, Connection& c) {
  while (!c.waiting && !c.close_after_write && !c.in.empty()) {
    // Skips reparsing until the Content-Length total has arrived, so a large body is not rescanned
    // on every read.
    if (c.need && c.in.size() < c.need) break;
    c.need = 0;
    auto outcome = parse_request(c.in, limits);
    if (auto* more = std::get_if<NeedMore>(&outcome)) {
      c.need = more->total;
      // Sends 100 Continue once per request, and only after the head is complete. sent_continue is
      // reset when the request is taken.
      if (more->head_complete && more->expects_continue && !c.sent_continue) {
        c.out += "HTTP/1.1 100 Continue\r\n\r\n";
        c.sent_continue = true;
      }
      if (c.peer_closed) c.close_after_write = true;  // the rest will never come
      break;
    }
    if (auto* bad = std::get_if<ParseError>(&outcome)) {
      // A parse error gets a closing plain-text reply. The rest of the input is dropped, since
      // where a next request would start is unknown.
      c.out += serialize_response(text_response(bad->status, bad->reason), true, false);
      c.close_after_write = true;
      c.in.clear();
      break;
    }
    auto& parsed = std::get<ParsedRequest>(outcome);
    c.in.erase(0, parsed.consumed);
    c.sent_continue = false;
    // Each request of a refused connection is still parsed in full first, so the 403 goes out only
    // after a complete request.
    if (!c.admission.allowed) {
      c.out += serialize_response(
          text_response(403, "connection refused: not from this program's engine"), true, false);
      c.close_after_write = true;
      break;
    }
    c.waiting = true;
    c.keep_alive = parsed.keep_alive;
    c.head_request = parsed.request.method == "HEAD";
    auto sequence = ++c.sequence;
    // The weak pointer lets respond outlive the Endpoint: once State is gone, lock fails and the
    // answer is dropped.
    std::weak_ptr<Mailbox> weak = mailbox;
    // Shared by every copy of the callback. exchange lets only the first call through, even when
    // two threads race.
    auto done = std::make_shared<std::atomic<bool>>(false);
    Respond respond = [weak, id, sequence, done](http::Response response) {
      if (done->exchange(true)) return;
      if (auto box = weak.lock()) box->post({id, sequence, std::move(response)});
    };
    // If the handler calls respond right away, the answer still goes through the mailbox and is
    // delivered on a later round, because waiting is already set.
    handler(std::move(parsed.request), c.admission, std::move(respond));
  }
  if (c.out_offset < c.out.size()) write_to(c);
}

void Endpoint::State::deliver() {
  std::deque<Answer> answers;
  {
    std::lock_guard lock(mailbox->mutex);
    answers.swap(mailbox->answers);
  }
  for (auto& answer : answers) {
    auto it = connections.find(answer.connection);
    if (it == connections.end()) continue;  // the client went away meanwhile
    auto& c = it->second;
    // Ignores any answer that is not for the request this connection currently has with the
    // handler.
    if (!c.waiting || c.sequence != answer.sequence) continue;
    c.waiting = false;
    if (!c.keep_alive) c.close_after_write = true;
    c.out += serialize_response(answer.response, !c.keep_alive, c.head_request);
    // Resumes parsing requests that were buffered while this one was with the handler.
    process(answer.connection, c);
    if (!c.broken && c.out_offset < c.out.size()) write_to(c);
  }
}

Result<std::unique_ptr<Endpoint>> Endpoint::start(Admit admit, Handler handler, HttpLimits limits) {
  auto state = std::make_unique<State>();
  state->admit = std::move(admit);
  state->handler = std::move(handler);
  state->limits = limits;

  state->listener.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!state->listener.valid()) return fail(std::string("socket: ") + std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 makes the kernel pick an ephemeral port; getsockname below reads which one.
  address.sin_port = 0;
  if (::bind(state->listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return fail(std::string("bind 127.0.0.1: ") + std::strerror(errno));
  if (::listen(state->listener.get(), 128) != 0)
    return fail(std::string("listen: ") + std::strerror(errno));
  socklen_t len = sizeof address;
  if (::getsockname(state->listener.get(), reinterpret_cast<sockaddr*>(&address), &len) != 0)
    return fail(std::string("getsockname: ") + std::strerror(errno));
  state->port = ntohs(address.sin_port);

  state->mailbox->wake.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!state->mailbox->wake.valid()) return fail(std::string("eventfd: ") + std::strerror(errno));

  // The thread keeps a raw pointer. This holds up because the destructor joins the thread before
  // the Endpoint's State is destroyed.
  auto* raw = state.get();
  state->thread = std::thread([raw] {
    pthread_setname_np(pthread_self(), "nuvrel-endpoint");
    raw->run();
  });
  return std::make_unique<Endpoint>(Key{}, std::move(state));
}

Endpoint::Endpoint(Key, std::unique_ptr<State> state) : state_(std::move(state)) {}

// stopping is set before the wake so run() sees it when poll returns. Closing the mailbox under
// its mutex stops posts from respond callbacks on other threads.
Endpoint::~Endpoint() {
  state_->stopping.store(true);
  {
    std::lock_guard lock(state_->mailbox->mutex);
    state_->mailbox->closed = true;
    state_->mailbox->notify();
  }
  if (state_->thread.joinable()) state_->thread.join();
}

uint16_t Endpoint::port() const { return state_->port; }

}  // namespace nuvrel::platform::gtk
