// The two ways a command request reaches the host: an HTTP-style POST to the
// local name "ipc" (the request transport) and a JSON text through the
// engine's page-to-host message channel (the message transport). Both build
// a CommandRequest, hand it to the access check, and deliver its one reply
// back over the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/bridge/channel.h"
#include "host/bridge/command.h"
#include "support/http.h"
#include "support/result.h"

namespace nuvrel::host {

// The access check: decides on the request and answers through the responder
// (or drops it, for a wrong invoke key).
using Dispatch = std::function<void(CommandRequest, Caller, Responder)>;

// JSON text to a value; the error is the parser's message.
Result<Json> parse_json(std::string_view text);

// Request transport ------------------------------------------------------

// The command request of a POST, or the text of its 500 answer.
Result<CommandRequest> parse_ipc_request(const http::Request& request);

// The HTTP answer for a reply of an accepted request.
http::Response ipc_reply_response(Reply reply);

// Answers `request` through `respond` exactly once: at once for OPTIONS,
// other methods and malformed requests, otherwise when the dispatched
// command replies. `webview` is null when no webview issued the request.
void handle_ipc_request(const http::Request& request, std::shared_ptr<WebviewContext> webview,
                        const Dispatch& dispatch, std::function<void(http::Response)> respond);

// Message transport ------------------------------------------------------

struct IpcMessage {
  CommandRequest request;
  bool custom_protocol_ipc_blocked = false;
};

// Parses the message object; `page_url` is the sending document's address.
Result<IpcMessage> parse_ipc_message(std::string_view text, std::string_view page_url);

// The reply path of a message: evaluates callback scripts in the sending
// document, by a reply channel when the reply is large.
Responder message_responder(std::shared_ptr<WebviewContext> webview, uint64_t frame_id,
                            const IpcMessage& message,
                            ChannelDataQueue& queue = ChannelDataQueue::global());

// Handles one page-to-host message from document `frame_id` whose address is
// `page_url`. A malformed message is reported on that document's console.
void handle_ipc_message(std::string_view text, std::string_view page_url,
                        std::shared_ptr<WebviewContext> webview, uint64_t frame_id,
                        const Dispatch& dispatch);

}  // namespace nuvrel::host
