// The loopback HTTP endpoint that answers the two local names. The engine's
// network process reaches it as its proxy for plain http, so requests arrive
// in absolute form ("POST http://ipc.localhost/... HTTP/1.1"). One thread
// serves every connection; answers may come later from any thread.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "support/http.h"
#include "support/result.h"

namespace nuvrel::platform::gtk {

// Bounds on what one request may carry; past them the connection is answered
// with an error status and closed.
struct HttpLimits {
  std::size_t max_head = 64 * 1024;  // request line and headers together
  std::size_t max_headers = 128;
  std::size_t max_body = 256 * 1024 * 1024;
};

// Outcome of reading one request from the start of a buffer.
struct ParsedRequest {
  http::Request request;
  std::size_t consumed = 0;  // bytes of the buffer this request used
  bool keep_alive = true;    // the client allows another request on the connection
  bool expects_continue = false;
};
struct NeedMore {
  bool head_complete = false;  // headers read, body still arriving
  bool expects_continue = false;
  std::size_t total = 0;  // whole request size when already known from Content-Length
};
struct ParseError {
  int status = 400;
  std::string reason;
};
using ParseOutcome = std::variant<ParsedRequest, NeedMore, ParseError>;

// Reads one HTTP/1.x request. Targets in origin form ("/path") are made
// absolute from the Host header, so `request.url` is always absolute (or the
// authority alone for CONNECT).
ParseOutcome parse_request(std::string_view buffer, const HttpLimits& limits = {});

// The wire form of a reply. Framing headers of `response` (Content-Length,
// Transfer-Encoding, Connection) are replaced by our own.
std::string serialize_response(const http::Response& response, bool close, bool head_request);

// Which local name an absolute request address names, if any. Anything but
// plain "http://ipc.localhost/..." or "http://tolvane.localhost/..." (no
// credentials, no port) names none.
enum class LocalName { None, Ipc, Tolvane };
LocalName local_name_of(std::string_view method, std::string_view url);

// The two ends of an accepted loopback connection.
struct ConnectionEnds {
  sockaddr_in local{};
  sockaddr_in peer{};
};

// What the endpoint decided about a connection when it was accepted.
struct Admission {
  bool allowed = false;
  std::optional<std::string> webview;  // label of the view whose engine connected
};

// Answers one request exactly once; later calls are ignored. Callable from
// any thread, also after the endpoint is gone (then it does nothing).
using Respond = std::function<void(http::Response)>;

class Endpoint {
 public:
  // Called on the endpoint's thread for each accepted connection.
  using Admit = std::function<Admission(const ConnectionEnds&)>;
  // Called on the endpoint's thread for each request of an allowed connection.
  using Handler = std::function<void(http::Request, const Admission&, Respond)>;

  // Listens on 127.0.0.1 at an ephemeral port and starts the thread.
  static Result<std::unique_ptr<Endpoint>> start(Admit admit, Handler handler,
                                                 HttpLimits limits = {});
  ~Endpoint();  // stops the thread and closes every connection
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;

  uint16_t port() const;

  struct State;
  class Key {
    friend class Endpoint;
    Key() = default;
  };
  Endpoint(Key, std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

}  // namespace nuvrel::platform::gtk
