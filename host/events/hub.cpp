/*
 * Keeps page and host event listeners and delivers emissions to them. A page listener is filed
 * twice. A script evaluated in the webview stores it in a page-side object. A Record in registry_,
 * keyed by webview label and event name, tells emissions which ids to deliver. An emission walks
 * the webviews that exist now and evaluates one delivery script per webview, listing the ids whose
 * targets pass the filter. It then calls the matching host handlers after releasing mutex_. All
 * access to registry_ and host_listeners_ holds mutex_.
 */
#include "host/events/hub.h"

#include <utility>

#include "host/bridge/webview_context.h"

namespace nuvrel::host::events {
namespace {

using nlohmann::json;

// Host payloads may carry file names that are not UTF-8; never throw on them.
std::string to_script_json(const json& value) {
  // Produces compact output (indent -1). Invalid UTF-8 is replaced instead of making dump throw.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string registration_script(std::string_view event, const Target& target, uint32_t id,
                                uint32_t handler) {
  // The name is quoted as a JSON string, so it can be spliced into the script as a string literal.
  const std::string name = to_script_json(json(std::string(event)));
  const json entry = {{"target", target.to_json()}, {"handlerId", handler}};
  // The registry object is created once per window global. A defineProperty with only a value
  // leaves it non-writable and non-configurable. Each entry is defined under its numeric id and
  // marked configurable, so it can be deleted later.
  return "(function () {\n"
         "  var registry = window['__internal_unstable_listeners_object_id__'];\n"
         "  if (registry === undefined) {\n"
         "    registry = Object.create(null);\n"
         "    Object.defineProperty(window, '__internal_unstable_listeners_object_id__', "
         "{ value: registry });\n"
         "  }\n"
         "  if (registry[" +
         name +
         "] === undefined) {\n"
         "    registry[" +
         name +
         "] = Object.create(null);\n"
         "  }\n"
         "  Object.defineProperty(registry[" +
         name + "], " + std::to_string(id) + ", { value: " + to_script_json(entry) +
         ", configurable: true });\n"
         "})()";
}

// The page function gets the envelope {event, payload} and the id array. If the function is not
// defined, the script does nothing and still counts as handed over.
std::string delivery_script(std::string_view event, const json& payload,
                            const std::vector<uint32_t>& ids) {
  const json envelope = {{"event", std::string(event)}, {"payload", payload}};
  return "(function () {\n"
         "  var deliver = window['__internal_unstable_listeners_function_id__'];\n"
         "  if (deliver) {\n"
         "    deliver(" +
         to_script_json(envelope) + ", " + to_script_json(json(ids)) +
         ");\n"
         "  }\n"
         "})()";
}

Hub::Hub(Webviews webviews) : webviews_(std::move(webviews)) {}

Result<uint32_t> Hub::listen(WebviewContext& webview, std::string event, Target target,
                             uint32_t handler) {
  uint32_t id = next_id();
  // Events go to the top-level document, so the listener is filed there too.
  auto handed = webview.view().evaluate(registration_script(event, target, id, handler), 0);
  // Nothing is filed when the script could not be handed over, so registry_ holds only listeners
  // the page received.
  if (!handed) return fail(handed.error());
  std::lock_guard lock(mutex_);
  // operator[] creates the label and event entries on first use. Repeated registrations with the
  // same target become separate records.
  registry_[webview.label()][std::move(event)].push_back({std::move(target), id});
  return id;
}

void Hub::unlisten(std::string_view event, uint32_t id) {
  std::lock_guard lock(mutex_);
  // Every webview is searched because no label is given. Emptied event lists and webview entries
  // are pruned as they are met.
  for (auto webview = registry_.begin(); webview != registry_.end();) {
    auto& events = webview->second;
    if (auto it = events.find(event); it != events.end()) {
      std::erase_if(it->second, [id](const Record& r) { return r.id == id; });
      if (it->second.empty()) events.erase(it);
    }
    // erase returns the following iterator, so the loop advances the same way whether or not the
    // entry was removed.
    webview = events.empty() ? registry_.erase(webview) : std::next(webview);
  }
}

uint32_t Hub::listen_host(std::string event, Target target, HostHandler handler) {
  uint32_t id = next_id();
  std::lock_guard lock(mutex_);
  host_listeners_[id] = {std::move(event), std::move(target), std::move(handler)};
  return id;
}

void Hub::unlisten_host(uint32_t id) {
  std::lock_guard lock(mutex_);
  host_listeners_.erase(id);
}

Result<void> Hub::emit(std::string_view event, const json& payload) {
  // Unfiltered: the emission reaches every page and host listener of the event.
  return emit_filtered(event, payload, [](const Target&) { return true; });
}

Result<void> Hub::emit_to(const Target& target, std::string_view event, const json& payload) {
  // Example: a target of Window "main" reaches Any, Window "main" and AnyLabel "main" listeners,
  // but not Webview "main".
  return emit_filtered(event, payload,
                       [&target](const Target& listener) { return matches(target, listener); });
}

Result<void> Hub::emit_filtered(std::string_view event, const json& payload, const Filter& filter) {
  // The webview list is taken before locking. Records of webviews that no longer exist are skipped
  // and receive nothing.
  auto views = webviews_();
  std::vector<std::pair<HostHandler, uint32_t>> host_calls;
  {
    std::lock_guard lock(mutex_);
    for (const auto& view : views) {
      auto webview = registry_.find(view->label());
      if (webview == registry_.end()) continue;
      auto records = webview->second.find(event);
      if (records == webview->second.end()) continue;
      std::vector<uint32_t> ids;
      for (const auto& record : records->second)
        if (filter(record.target)) ids.push_back(record.id);
      // Evaluated even when no id passed: the page's delivery function decides.
      auto handed = view->view().evaluate(delivery_script(event, payload, ids), 0);
      // The first failed evaluation ends the emission. Later webviews and all host handlers get
      // nothing.
      if (!handed) return fail(handed.error());
    }
    // Handlers are copied out, so removing a host listener during the calls leaves no dangling
    // function.
    for (const auto& [id, listener] : host_listeners_)
      if (listener.event == event && filter(listener.target))
        host_calls.emplace_back(listener.handler, id);
  }
  // Host handlers run outside the lock so that they may listen or emit.
  for (const auto& [handler, id] : host_calls)
    handler(json{{"event", std::string(event)}, {"payload", payload}, {"id", id}});
  return {};
}

// Reaches Any listeners, and Window or WebviewWindow listeners with exactly this label. AnyLabel,
// App and Webview listeners are not reached.
Hub::Filter Hub::window_filter(std::string label) {
  return [label = std::move(label)](const Target& t) {
    return t.kind == TargetKind::Any ||
           ((t.kind == TargetKind::Window || t.kind == TargetKind::WebviewWindow) &&
            t.label == label);
  };
}

// Like window_filter, but admits Webview and WebviewWindow listeners instead.
Hub::Filter Hub::webview_filter(std::string label) {
  return [label = std::move(label)](const Target& t) {
    return t.kind == TargetKind::Any ||
           ((t.kind == TargetKind::Webview || t.kind == TargetKind::WebviewWindow) &&
            t.label == label);
  };
}

Result<void> Hub::emit_window_event(std::string_view window_label, std::string_view event,
                                    const json& payload) {
  return emit_filtered(event, payload, window_filter(std::string(window_label)));
}

Result<void> Hub::emit_webview_event(std::string_view webview_label, std::string_view event,
                                     const json& payload) {
  return emit_filtered(event, payload, webview_filter(std::string(webview_label)));
}

Result<void> Hub::emit_window_drag_event(std::string_view window_label, std::string_view event,
                                         const json& payload) {
  // Example: window "main" holding webviews "main" and "side" fails the test and uses the window
  // filter. With only webview "main", the event goes to AnyLabel "main", which also reaches
  // Webview "main" listeners. A window with no webviews counts as labelled.
  bool labelled = true;
  for (const auto& view : webviews_())
    if (view->window_label() == window_label && view->label() != window_label) labelled = false;
  if (labelled) return emit_to(Target::any_label(std::string(window_label)), event, payload);
  return emit_window_event(window_label, event, payload);
}

// Only page listeners count; host listeners of kCloseRequested are not consulted.
bool Hub::holds_close(std::string_view window_label) const {
  std::lock_guard lock(mutex_);
  for (const auto& [webview, events] : registry_) {
    auto records = events.find(kCloseRequested);
    if (records == events.end()) continue;
    for (const auto& record : records->second) {
      if ((record.target.kind == TargetKind::Window ||
           record.target.kind == TargetKind::WebviewWindow) &&
          record.target.label == window_label)
        return true;
    }
  }
  return false;
}

}  // namespace nuvrel::host::events
