/*
 * Decodes the arguments of the four event commands, calls the Hub, and sends one reply per known
 * command. EventGroup::handle builds a single Args from the request and passes it to the helper
 * named by the command. Each helper checks its arguments in a fixed order and replies with the
 * first error it meets, so later arguments go unchecked. Event names go through decode_name, which
 * adds the name-character rule on top of plain string decoding.
 */
#include "host/events/group.h"

#include "host/bridge/args.h"
#include "host/bridge/webview_context.h"

namespace nuvrel::host::events {
namespace {

// A non-string keeps the decoder's own error; a string that breaks the character rule becomes
// kInvalidEventName.
Result<std::string> decode_name(const Json& value) {
  auto name = ArgDecoder<std::string>::decode(value);
  if (!name) return name;
  if (!valid_event_name(*name)) return fail(std::string(kInvalidEventName));
  return name;
}

Result<Target> decode_target(const Json& value) { return Target::from_json(value); }

// Commands that succeed without a value answer with JSON null.
Reply null_or_error(const Result<void>& r) {
  return r ? Reply::json(nullptr) : Reply::error(r.error());
}

// The listener is filed for the calling webview. The reply carries the id taken from the hub's
// counter, which page and host listeners share.
Reply listen(Hub& hub, const Args& args, const Caller& caller) {
  auto event = args.required_with<std::string>("event", decode_name);
  if (!event) return Reply::error(event.error());
  auto target = args.required_with<Target>("target", decode_target);
  if (!target) return Reply::error(target.error());
  auto handler = args.required<uint32_t>("handler");
  if (!handler) return Reply::error(handler.error());
  auto id = hub.listen(*caller.webview, std::move(*event), std::move(*target), *handler);
  return id ? Reply::json(*id) : Reply::error(id.error());
}

// An unknown id is not an error: the hub ignores it and the reply is still null.
Reply unlisten(Hub& hub, const Args& args) {
  auto event = args.required_with<std::string>("event", decode_name);
  if (!event) return Reply::error(event.error());
  auto id = args.required<uint32_t>("eventId");
  if (!id) return Reply::error(id.error());
  hub.unlisten(*event, *id);
  return Reply::json(nullptr);
}

Reply emit(Hub& hub, const Args& args) {
  auto event = args.required_with<std::string>("event", decode_name);
  if (!event) return Reply::error(event.error());
  // The outer result fails only on a decoding error. An absent payload leaves the inner optional
  // empty and is sent as null.
  auto payload = args.optional<Json>("payload");
  if (!payload) return Reply::error(payload.error());
  return null_or_error(hub.emit(*event, payload->value_or(nullptr)));
}

// The target is decoded before the event name, so a request with both wrong reports the target's
// error.
Reply emit_to(Hub& hub, const Args& args) {
  auto target = args.required_with<Target>("target", decode_target);
  if (!target) return Reply::error(target.error());
  auto event = args.required_with<std::string>("event", decode_name);
  if (!event) return Reply::error(event.error());
  auto payload = args.optional<Json>("payload");
  if (!payload) return Reply::error(payload.error());
  return null_or_error(hub.emit_to(*target, *event, payload->value_or(nullptr)));
}

}  // namespace

// An unknown command returns false and is left unanswered. Each known command responds exactly
// once.
bool EventGroup::handle(std::string_view command, Invocation& call) {
  Args args(call.request, command);
  if (command == "listen") {
    call.respond(listen(*hub_, args, call.caller));
  } else if (command == "unlisten") {
    call.respond(unlisten(*hub_, args));
  } else if (command == "emit") {
    call.respond(emit(*hub_, args));
  } else if (command == "emit_to") {
    call.respond(emit_to(*hub_, args));
  } else {
    return false;
  }
  return true;
}

}  // namespace nuvrel::host::events
