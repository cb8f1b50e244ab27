/*
 * Delivers host values to page callbacks by evaluating generated JavaScript in a webview frame.
 * Small bodies are written into the script itself. Larger ones are stored in a ChannelDataQueue
 * under a fresh data id, and the script instead calls the fetch command with that id in a header;
 * ChannelGroup::handle answers that call by taking the body out of the queue. Channel adds a
 * running index to each message and sends an end message when destroyed, while
 * send_by_reply_channel delivers one reply without an index.
 */
#include "host/bridge/channel.h"

#include "host/bridge/webview_context.h"
#include "host/platform/ports.h"

namespace nuvrel::host {

bool is_visible_ascii(std::string_view text) {
  for (unsigned char c : text) {
    // Tab is the only control byte accepted; bytes of 127 and above, including every byte of a
    // UTF-8 sequence, fail.
    if (c != '\t' && (c < 32 || c > 126)) return false;
  }
  return true;
}

std::optional<uint32_t> parse_u32(std::string_view text) {
  // A single leading '+' is dropped, so "+7" parses as 7, but "+" alone leaves an empty string and
  // fails.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // The value is kept in 64 bits and checked after each digit, so "4294967296" is rejected at
    // its last digit instead of wrapping; leading zeros are accepted.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

std::string callback_script(uint32_t id, std::string_view value) {
  std::string out = "window.__TOLVANE_INTERNALS__.runCallback(";
  out += std::to_string(id);
  out += ", ";
  out += value;
  out += ")";
  return out;
}

std::string bytes_as_json_array(std::string_view bytes) {
  std::string out;
  // Each byte needs at most three digits plus a comma, hence four characters per byte and two for
  // the brackets.
  out.reserve(bytes.size() * 4 + 2);
  out += '[';
  bool first = true;
  for (unsigned char b : bytes) {
    if (!first) out += ',';
    first = false;
    out += std::to_string(b);
  }
  out += ']';
  return out;
}

namespace {

std::string fetch_script(uint32_t data_id, uint32_t callback, std::string_view value_prefix,
                         std::string_view value_suffix) {
  std::string out = "window.__TOLVANE_INTERNALS__.invoke('";
  out += kFetchCommand;
  out += "', null, { headers: { '";
  out += kChannelIdHeader;
  out += "': '";
  out += std::to_string(data_id);
  out += "' } }).then((response) => window.__TOLVANE_INTERNALS__.runCallback(";
  out += std::to_string(callback);
  out += ", ";
  out += value_prefix;
  out += "response";
  out += value_suffix;
  out += ")).catch(console.error)";
  return out;
}

bool fits_inline(const Reply& body) {
  // The limits are strict: a 1024-byte Bytes body goes through the queue, while a 1023-byte one
  // goes inline.
  if (body.kind() == Reply::Kind::Bytes) return body.body().size() < kInlineBytesLimit;
  return body.body().size() < kInlineJsonLimit;
}

// The page-side value of a small body.
std::string inline_value(const Reply& body) {
  if (body.kind() == Reply::Kind::Bytes) {
    return "new Uint8Array(" + bytes_as_json_array(body.body()) + ").buffer";
  }
  return body.body();
}

}  // namespace

ChannelDataQueue& ChannelDataQueue::global() {
  static ChannelDataQueue queue;
  return queue;
}

uint32_t ChannelDataQueue::store(Reply body) {
  // The id is taken before the lock. Because of insert_or_assign, once the counter wraps, a body
  // still parked under a reused id is replaced.
  uint32_t id = next_id_.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(mutex_);
  bodies_.insert_or_assign(id, std::move(body));
  return id;
}

std::optional<Reply> ChannelDataQueue::take(uint32_t id) {
  std::lock_guard lock(mutex_);
  auto it = bodies_.find(id);
  if (it == bodies_.end()) return std::nullopt;
  // A body can be taken only once; a second fetch of the same id finds nothing.
  Reply body = std::move(it->second);
  bodies_.erase(it);
  return body;
}

Result<uint32_t> parse_channel_id(const Json& argument) {
  std::string text = argument.is_string() ? argument.get<std::string>() : argument.dump();
  if (argument.is_string() && text.starts_with(kChannelPrefix)) {
    if (auto id = parse_u32(std::string_view(text).substr(kChannelPrefix.size()))) return *id;
  }
  return fail("invalid channel value `" + text + "`, expected a string in the `" +
              std::string(kChannelPrefix) + "ID` format");
}

Channel::Channel(uint32_t id, std::weak_ptr<WebviewContext> webview, uint64_t frame_id,
                 ChannelDataQueue& queue)
    : id_(id), webview_(std::move(webview)), frame_id_(frame_id), queue_(queue) {}

Channel::~Channel() {
  // The page learns how many messages there were; a gone webview needs nothing.
  (void)evaluate(callback_script(
      id_, "{ end: true, index: " + std::to_string(sent_.load(std::memory_order_relaxed)) + " }"));
}

Result<std::shared_ptr<Channel>> Channel::open(const Json& argument, const Caller& caller) {
  auto id = parse_channel_id(argument);
  if (!id) return fail(id.error());
  // The webview is held only weakly, so an open channel does not keep it alive.
  return std::make_shared<Channel>(*id, caller.webview, caller.frame_id);
}

Result<void> Channel::send_json(std::string text) {
  return send(Reply::json_text(std::move(text)));
}

Result<void> Channel::send_bytes(Bytes data) { return send(Reply::bytes(std::move(data))); }

Result<void> Channel::send(Reply body) {
  if (body.is_error()) return fail("a channel carries only success values");
  // The index is claimed before the size check and before evaluation, so a failed send still uses
  // up an index; concurrent senders get distinct indexes.
  std::string index = std::to_string(sent_.fetch_add(1, std::memory_order_relaxed));
  if (fits_inline(body)) {
    return evaluate(
        callback_script(id_, "{ message: " + inline_value(body) + ", index: " + index + " }"));
  }
  // The fetched response is wrapped in the same { message, index } object that an inline send
  // builds.
  uint32_t data_id = queue_.store(std::move(body));
  return evaluate(fetch_script(data_id, id_, "{ message: ", ", index: " + index + " }"));
}

Result<void> Channel::evaluate(std::string script) {
  auto webview = webview_.lock();
  if (!webview) return fail("the channel's webview is gone");
  return webview->view().evaluate(std::move(script), frame_id_);
}

Result<void> send_by_reply_channel(platform::Webview& view, uint64_t frame_id, uint32_t callback,
                                   Reply body, ChannelDataQueue& queue) {
  if (body.is_error()) return fail("a reply channel carries only success values");
  if (fits_inline(body))
    return view.evaluate(callback_script(callback, inline_value(body)), frame_id);
  uint32_t data_id = queue.store(std::move(body));
  return view.evaluate(fetch_script(data_id, callback, "", ""), frame_id);
}

bool ChannelGroup::handle(std::string_view command, Invocation& call) {
  // Other commands return false so another group can try them; from here on, every path sends
  // exactly one reply.
  if (command != "fetch") return false;
  auto header = call.request.headers.get(kChannelIdHeader);
  std::optional<uint32_t> id;
  // A missing header, bytes outside tab and 32..126, or a non-numeric value all leave id empty.
  if (header && is_visible_ascii(*header)) id = parse_u32(*header);
  if (!id) {
    call.respond(Reply::error("missing channel id header"));
    return true;
  }
  auto body = queue_.take(*id);
  if (!body) {
    call.respond(Reply::error("data not found"));
    return true;
  }
  call.respond(std::move(*body));
  return true;
}

}  // namespace nuvrel::host
