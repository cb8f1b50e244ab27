// One command call from a page and its one answer, as the bridge hands them
// to the access check and the command groups.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "support/http.h"
#include "support/url.h"

namespace nuvrel::host {

using Json = nlohmann::json;
using Bytes = std::string;  // raw bytes

class WebviewContext;

enum class Transport { Request, Message };

struct CommandRequest {
  std::string cmd;
  uint32_t callback = 0;
  uint32_t error = 0;
  Url url;                          // page URL (origin for the request transport)
  std::variant<Json, Bytes> body;   // JSON value, or raw bytes
  http::Headers headers;
  std::string invoke_key;

  bool has_bytes_body() const { return body.index() == 1; }
};

// Success with JSON text, success with raw bytes, or failure with a JSON value.
class Reply {
 public:
  enum class Kind { Json, Bytes, Error };

  static Reply json_text(std::string text) { return Reply(Kind::Json, std::move(text)); }
  static Reply json(const Json& value) { return json_text(value.dump()); }
  static Reply bytes(Bytes data) { return Reply(Kind::Bytes, std::move(data)); }
  static Reply error_value(const Json& value) { return Reply(Kind::Error, value.dump()); }
  // The usual failure: a JSON string holding an error text.
  static Reply error(std::string_view text) { return error_value(Json(std::string(text))); }

  Kind kind() const { return kind_; }
  bool is_error() const { return kind_ == Kind::Error; }
  // JSON text for Json and Error, raw bytes for Bytes.
  const std::string& body() const { return body_; }
  std::string take_body() { return std::move(body_); }

 private:
  Reply(Kind kind, std::string body) : kind_(kind), body_(std::move(body)) {}
  Kind kind_;
  std::string body_;
};

// Answers one request exactly once; may be called from any thread.
using Responder = std::function<void(Reply)>;

// Which document sent a request; replies of the message transport and
// channel messages are evaluated there. Frame 0 is the top-level document.
struct Caller {
  std::shared_ptr<WebviewContext> webview;
  uint64_t frame_id = 0;
  Transport transport = Transport::Request;
};

// A request that passed the access check, on its way to a command group.
struct Invocation {
  CommandRequest request;
  Caller caller;
  Responder respond;
};

// A named set of command handlers ("window", "path", ...).
class CommandGroup {
 public:
  virtual ~CommandGroup() = default;
  virtual std::string_view name() const = 0;
  // Returns false, leaving `call` untouched, when `command` is not one of the
  // group's commands. Otherwise the group answers through call.respond,
  // now or later.
  virtual bool handle(std::string_view command, Invocation& call) = 0;
};

}  // namespace nuvrel::host
