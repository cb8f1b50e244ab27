/*
 * Turns the two ways a page sends a command into CommandRequest values and routes each answer
 * back. The request transport reads an HTTP POST: the path gives the command, headers carry the
 * invoke key, origin and the callback and error ids, and the content type decides between raw
 * bytes and parsed JSON. Its reply becomes an HTTP response with CORS headers. The message
 * transport parses a JSON object posted by the page and answers by evaluating callback scripts in
 * the sending frame, moving large structured or byte replies through the reply channel. Both wrap
 * the answer with once, so only a group's first reply is delivered.
 */
#include "host/bridge/transport.h"

#include <atomic>

#include "host/bridge/webview_context.h"
#include "support/url.h"

namespace nuvrel::host {

namespace {

constexpr std::string_view kJsonType = "application/json";
constexpr std::string_view kBytesType = "application/octet-stream";
constexpr std::string_view kTextType = "text/plain";

// Wraps a responder so that only its first reply goes through.
Responder once(std::function<void(Reply)> inner) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  return [done, inner = std::move(inner)](Reply reply) {
    // exchange returns the previous flag, so only the first caller to set it runs inner, even
    // across threads.
    if (!done->exchange(true)) inner(std::move(reply));
  };
}

void add_cors(http::Response& response) {
  response.headers.set("Access-Control-Allow-Origin", "*");
  // The wildcard lets a page of any origin read the response, and exposing Tolvane-Response lets
  // page script read the ok or error marker.
  response.headers.set("Access-Control-Expose-Headers", "Tolvane-Response");
}

http::Response plain(int status, std::string text) {
  http::Response response;
  response.status = status;
  response.headers.set("Content-Type", std::string(kTextType));
  response.body = std::move(text);
  add_cors(response);
  return response;
}

bool is_token_char(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  // These are the HTTP token characters besides letters and digits; spaces, separators and
  // non-ASCII bytes fail.
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Only ASCII letters are lowered; other bytes pass through unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// "type/subtype" in lower case, parameters checked for form and dropped.
Result<std::string> media_type_essence(std::string_view value) {
  value = trim(value);
  size_t end = value.find(';');
  std::string_view essence = trim(value.substr(0, end));
  size_t slash = essence.find('/');
  auto tokens = [](std::string_view t) {
    if (t.empty()) return false;
    for (unsigned char c : t) {
      if (!is_token_char(c)) return false;
    }
    return true;
  };
  // Both type and subtype must be nonempty tokens: "text/plain" passes, while "text/" and "text"
  // fail.
  if (slash == std::string_view::npos || !tokens(essence.substr(0, slash)) ||
      !tokens(essence.substr(slash + 1))) {
    return fail("unknown content type");
  }
  // Without a ';' rest stays empty and the parameter loop is skipped.
  std::string_view rest = end == std::string_view::npos ? "" : value.substr(end);
  while (!rest.empty()) {
    // Each pass starts on a ';', because the loop only continues when rest is empty or begins with
    // one.
    rest.remove_prefix(1);  // ';'
    rest = trim(rest);
    // A trailing ';' with nothing after it is accepted.
    if (rest.empty()) break;
    size_t eq = rest.find('=');
    if (eq == std::string_view::npos || !tokens(rest.substr(0, eq))) {
      return fail("unknown content type");
    }
    rest.remove_prefix(eq + 1);
    if (!rest.empty() && rest.front() == '"') {
      size_t i = 1;
      for (; i < rest.size() && rest[i] != '"'; ++i) {
        // A backslash skips the next character, so an escaped quote does not end the value:
        // charset="a\"b" ends only at its final quote.
        if (rest[i] == '\\') ++i;
      }
      // An unterminated quoted value is rejected.
      if (i >= rest.size()) return fail("unknown content type");
      rest.remove_prefix(i + 1);
      rest = trim(rest);
    } else {
      size_t next = rest.find(';');
      // An unquoted value must be a token, so charset=utf-8 passes but charset=a b fails.
      if (!tokens(trim(rest.substr(0, next)))) return fail("unknown content type");
      rest = next == std::string_view::npos ? "" : rest.substr(next);
    }
    if (!rest.empty() && rest.front() != ';') return fail("unknown content type");
  }
  // Parameters are checked only for form; the result keeps just the lowercased essence, so
  // "Application/JSON; charset=utf-8" gives "application/json".
  return lower(essence);
}

// A required header that must be visible ASCII.
Result<std::string_view> header_text(const http::Headers& headers, std::string_view name,
                                     std::string_view missing, std::string_view not_text) {
  auto value = headers.get(name);
  if (!value) return fail(std::string(missing));
  if (!is_visible_ascii(*value)) return fail(std::string(not_text));
  return *value;
}

// The path of an absolute address, without query or fragment.
std::string_view url_path(std::string_view url) {
  size_t scheme = url.find("://");
  std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return "/";
  rest = rest.substr(slash);
  size_t end = rest.find_first_of("?#");
  // find_first_of stops at whichever of '?' and '#' comes first.
  return rest.substr(0, end);
}

}  // namespace

Result<Json> parse_json(std::string_view text) {
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    // The library's text starts with an internal tag such as "[json.exception.parse_error.101] ".
    std::string message = e.what();
    if (!message.empty() && message.front() == '[') {
      size_t close = message.find("] ");
      // Drops the bracketed tag and the space after it, leaving the library's description.
      if (close != std::string::npos) message.erase(0, close + 2);
    }
    return fail(message);
  }
}

Result<CommandRequest> parse_ipc_request(const http::Request& request) {
  CommandRequest out;
  std::string_view path = url_path(request.url);
  // The command is the percent-decoded path without its leading slash, passed through
  // to_utf8_lossy.
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  out.cmd = to_utf8_lossy(percent_decode(path));

  std::string content_type(kBytesType);
  // With no Content-Type header, or one holding bytes outside tab and 32..126, the body is read as
  // raw bytes; a malformed visible header fails the request.
  if (auto value = request.headers.get("Content-Type"); value && is_visible_ascii(*value)) {
    auto essence = media_type_essence(*value);
    if (!essence) return fail(essence.error());
    content_type = *essence;
  }

  auto key = header_text(request.headers, "Tolvane-Invoke-Key", "missing Tolvane-Invoke-Key header",
                         "Tolvane invoke key header value must be a string");
  if (!key) return fail(key.error());
  out.invoke_key = std::string(*key);

  auto origin = header_text(request.headers, "Origin", "missing Origin header",
                            "Origin header value must be a string");
  if (!origin) return fail(origin.error());
  auto url = Url::parse(*origin);
  if (!url) return fail("Origin header is not a valid URL");
  out.url = std::move(*url);

  auto callback =
      header_text(request.headers, "Tolvane-Callback", "missing Tolvane-Callback header",
                  "Tolvane callback header value must be a string");
  if (!callback) return fail(callback.error());
  // The ids go through parse_u32, so "+12" is accepted while "-1" and "12a" fail.
  auto callback_id = parse_u32(*callback);
  if (!callback_id) return fail("Tolvane callback header value must be a numeric string");
  out.callback = *callback_id;

  auto error = header_text(request.headers, "Tolvane-Error", "missing Tolvane-Error header",
                           "Tolvane error header value must be a string");
  if (!error) return fail(error.error());
  auto error_id = parse_u32(*error);
  if (!error_id) return fail("Tolvane error header value must be a numeric string");
  out.error = *error_id;

  if (content_type == kBytesType) {
    out.body = Bytes(request.body);
  } else if (content_type == kJsonType) {
    // An empty JSON body becomes an empty object rather than a parse failure.
    if (request.body.empty()) {
      out.body = Json::object();
    } else {
      auto body = parse_json(request.body);
      if (!body) return fail(body.error());
      out.body = std::move(*body);
    }
  } else {
    // Any other essence, such as text/plain, is refused.
    return fail("content type " + content_type + " is not implemented");
  }
  out.headers = request.headers;
  return out;
}

http::Response ipc_reply_response(Reply reply) {
  http::Response response;
  response.status = 200;
  switch (reply.kind()) {
    case Reply::Kind::Json:
      response.headers.set("Content-Type", std::string(kJsonType));
      response.headers.set("Tolvane-Response", "ok");
      break;
    case Reply::Kind::Bytes:
      response.headers.set("Content-Type", std::string(kBytesType));
      response.headers.set("Tolvane-Response", "ok");
      break;
    case Reply::Kind::Error:
      response.headers.set("Content-Type", std::string(kJsonType));
      response.headers.set("Tolvane-Response", "error");
      break;
  }
  // Errors also get status 200; the page tells failure apart by the Tolvane-Response header.
  response.body = reply.take_body();
  add_cors(response);
  return response;
}

void handle_ipc_request(const http::Request& request, std::shared_ptr<WebviewContext> webview,
                        const Dispatch& dispatch, std::function<void(http::Response)> respond) {
  if (request.method == "OPTIONS") {
    http::Response response;
    response.status = 200;
    add_cors(response);
    // Preflight requests are answered at once, with no parsing or dispatch.
    response.headers.set("Access-Control-Allow-Headers", "*");
    respond(std::move(response));
    return;
  }
  if (request.method != "POST") {
    respond(plain(405, "only POST and OPTIONS are allowed"));
    return;
  }
  if (!webview) {
    respond(plain(500, "failed to acquire webview reference"));
    return;
  }
  auto parsed = parse_ipc_request(request);
  if (!parsed) {
    // Parse failures answer 500 with the reason as plain text and never reach dispatch.
    respond(plain(500, parsed.error()));
    return;
  }
  // The request transport always targets frame 0, the top-level document.
  Caller caller{std::move(webview), 0, Transport::Request};
  dispatch(std::move(*parsed), std::move(caller), once([respond = std::move(respond)](Reply reply) {
             respond(ipc_reply_response(std::move(reply)));
           }));
}

namespace {

Result<uint32_t> message_u32(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return fail(std::string("missing field `") + key + "`");
  // Only non-negative JSON integers up to UINT32_MAX pass; floats such as 1.0, negatives and
  // strings fail.
  if (it->is_number_unsigned() && it->get<uint64_t>() <= UINT32_MAX) {
    return static_cast<uint32_t>(it->get<uint64_t>());
  }
  return fail(std::string("invalid value for `") + key + "`: " + it->dump() +
              ", expected an unsigned 32-bit integer");
}

Result<std::string> message_string(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return fail(std::string("missing field `") + key + "`");
  if (!it->is_string()) {
    return fail(std::string("invalid value for `") + key + "`: " + it->dump() +
                ", expected a string");
  }
  return it->get<std::string>();
}

}  // namespace

Result<IpcMessage> parse_ipc_message(std::string_view text, std::string_view page_url) {
  auto parsed = parse_json(text);
  if (!parsed) return fail(parsed.error());
  const Json& object = *parsed;
  if (!object.is_object()) return fail("invalid message: expected an object, got " + object.dump());

  IpcMessage out;
  auto cmd = message_string(object, "cmd");
  if (!cmd) return fail(cmd.error());
  out.request.cmd = std::move(*cmd);
  auto callback = message_u32(object, "callback");
  if (!callback) return fail(callback.error());
  out.request.callback = *callback;
  auto error = message_u32(object, "error");
  if (!error) return fail(error.error());
  out.request.error = *error;

  // A null options value is treated like an absent one.
  if (auto options = object.find("options"); options != object.end() && !options->is_null()) {
    if (!options->is_object()) {
      return fail("invalid value for `options`: " + options->dump() + ", expected an object");
    }
    if (auto headers = options->find("headers"); headers != options->end()) {
      if (!headers->is_object()) {
        return fail("invalid value for `options.headers`: " + headers->dump() +
                    ", expected an object of strings");
      }
      for (auto it = headers->begin(); it != headers->end(); ++it) {
        // One non-string header value fails the whole message rather than being skipped.
        if (!it.value().is_string()) {
          return fail("invalid value for header `" + it.key() + "`: " + it.value().dump() +
                      ", expected a string");
        }
        out.request.headers.add(it.key(), it.value().get<std::string>());
      }
    }
    if (auto blocked = options->find("customProtocolIpcBlocked"); blocked != options->end()) {
      // The flag must be a JSON boolean; 0 or "false" fail.
      if (!blocked->is_boolean()) {
        return fail("invalid value for `options.customProtocolIpcBlocked`: " + blocked->dump() +
                    ", expected a boolean");
      }
      out.custom_protocol_ipc_blocked = blocked->get<bool>();
    }
  }

  auto payload = object.find("payload");
  if (payload == object.end()) return fail("missing field `payload`");
  // The payload may be any JSON value, including null, and always lands in the Json alternative,
  // never in Bytes.
  out.request.body = *payload;

  auto key = message_string(object, "__TOLVANE_INVOKE_KEY__");
  if (!key) return fail(key.error());
  out.request.invoke_key = std::move(*key);

  // The URL comes from the caller's page address, not from any field of the message.
  auto url = Url::parse(page_url);
  if (!url) return fail("the page address is not a valid URL");
  out.request.url = std::move(*url);
  return out;
}

Responder message_responder(std::shared_ptr<WebviewContext> webview, uint64_t frame_id,
                            const IpcMessage& message, ChannelDataQueue& queue) {
  const bool channel_allowed =
      message.request.cmd != kFetchCommand && !message.custom_protocol_ipc_blocked;
  const uint32_t success = message.request.callback;
  const uint32_t failure = message.request.error;
  return once([webview = std::move(webview), frame_id, channel_allowed, success, failure,
               &queue](Reply reply) {
    // The lambda holds a shared webview pointer, which keeps the webview alive until the reply
    // arrives.
    platform::Webview& view = webview->view();
    switch (reply.kind()) {
      case Reply::Kind::Error:
        (void)view.evaluate(callback_script(failure, reply.body()), frame_id);
        return;
      case Reply::Kind::Bytes:
        if (channel_allowed) {
          (void)send_by_reply_channel(view, frame_id, success, std::move(reply), queue);
        } else {
          (void)view.evaluate(callback_script(success, bytes_as_json_array(reply.body())),
                              frame_id);
        }
        return;
      case Reply::Kind::Json: {
        const std::string& text = reply.body();
        // Only text starting with '{' or '[' may use the channel; scalars such as 42 or "text" are
        // always evaluated inline.
        bool structured = !text.empty() && (text.front() == '{' || text.front() == '[');
        if (channel_allowed && structured) {
          (void)send_by_reply_channel(view, frame_id, success, std::move(reply), queue);
        } else {
          (void)view.evaluate(callback_script(success, text), frame_id);
        }
        return;
      }
    }
  });
}

void handle_ipc_message(std::string_view text, std::string_view page_url,
                        std::shared_ptr<WebviewContext> webview, uint64_t frame_id,
                        const Dispatch& dispatch) {
  if (!webview) return;
  auto message = parse_ipc_message(text, page_url);
  if (!message) {
    // Parser messages may quote the offending bytes; keep the script valid UTF-8.
    std::string text_literal =
        Json(message.error()).dump(-1, ' ', false, Json::error_handler_t::replace);
    (void)webview->view().evaluate("console.error(" + text_literal + ")", frame_id);
    return;
  }
  // The responder is built before message->request is moved into dispatch, because it reads the
  // command, callback and error fields.
  Responder respond = message_responder(webview, frame_id, *message);
  Caller caller{std::move(webview), frame_id, Transport::Message};
  dispatch(std::move(message->request), std::move(caller), std::move(respond));
}

}  // namespace nuvrel::host
