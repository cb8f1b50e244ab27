/*
 * Connects the native layer to the command router and the event hub. The Shell keeps windows by
 * label and the webviews as an immutable list snapshot replaced whole through load and store, so
 * readers such as the hub's list callback get a consistent copy. The constructor registers the
 * command groups; pages then reach the router through handle_ipc and handle_message, assets go
 * through handle_asset, and window_events builds the callbacks that turn each native window report
 * into a hub event for that window's label.
 */
#include "host/shell.h"

#include <utility>

#include "host/bridge/channel.h"
#include "host/bridge/transport.h"
#include "host/commands/app.h"
#include "host/commands/image.h"
#include "host/commands/menu.h"
#include "host/commands/path.h"
#include "host/commands/resources.h"
#include "host/commands/window.h"
#include "host/events/group.h"

namespace nuvrel::host {
namespace {

using Json = nlohmann::json;

Json size_json(platform::PhysicalSize size) { return {{"width", size.width}, {"height", size.height}}; }

Json position_json(platform::PhysicalPosition position) {
  return {{"x", position.x}, {"y", position.y}};
}

// Paths are left out when null, as for drag-over; coordinates are sent as doubles.
Json drag_json(const std::vector<std::string>* paths, platform::PhysicalPosition position) {
  Json payload = Json::object();
  if (paths) payload["paths"] = *paths;
  payload["position"] = {{"x", static_cast<double>(position.x)},
                         {"y", static_cast<double>(position.y)}};
  return payload;
}

}  // namespace

Shell::Shell(const Context& context, std::string invoke_key, platform::MainThread& main_thread,
             platform::Display& display, std::shared_ptr<menu::MenuBackend> menus)
    : context_(context),
      webviews_(std::make_shared<const WebviewList>()),
      hub_(std::make_shared<events::Hub>([this] {
        // Each call copies the current snapshot, so the hub sees the webviews present at that
        // moment.
        auto list = webviews_.load();
        return *list;
      })),
      router_(*context.authority, invoke_key),
      scripts_(invoke_key) {
  register_groups(main_thread, display, std::move(menus));
}

void Shell::register_groups(platform::MainThread& main_thread, platform::Display& display,
                            std::shared_ptr<menu::MenuBackend> menus) {
  // These callbacks capture this and read windows_ and the webview list live, so the Shell must
  // outlive the groups that hold them.
  NativeAccess native;
  native.main_thread = &main_thread;
  native.display = &display;
  native.find_window = [this](std::string_view label) { return find_window(label); };
  native.window_labels = [this] {
    std::vector<std::string> labels;
    for (const auto& [label, window] : windows_) labels.push_back(label);
    return labels;
  };
  native.webviews = [this] { return webviews(); };

  // The order is fixed: path, event, window, webview, app, resources, image,
  // menu, then the channel group.
  std::vector<std::unique_ptr<CommandGroup>> groups;
  groups.push_back(
      std::make_unique<PathGroup>(PathEnvironment::system(context_.config.identifier)));
  groups.push_back(std::make_unique<events::EventGroup>(hub_));
  groups.push_back(std::make_unique<WindowGroup>(native));
  groups.push_back(std::make_unique<WebviewGroup>(native));
  groups.push_back(std::make_unique<AppGroup>(AppInfo{
      context_.package.name, context_.package.version.to_string(), context_.config.identifier}));
  groups.push_back(std::make_unique<ResourcesGroup>());
  groups.push_back(std::make_unique<ImageGroup>());
  groups.push_back(std::make_unique<menu::MenuGroup>(std::move(menus)));
  groups.push_back(std::make_unique<ChannelGroup>());
  // The result of add_group is discarded; a group the router refuses is dropped and the rest are
  // still added.
  for (auto& group : groups) (void)router_.add_group(std::move(group));
}

void Shell::add_window(platform::Window& window) {
  // A repeated label replaces the earlier pointer, and window-created is emitted again.
  windows_[window.label()] = &window;
  (void)hub_->emit("tolvane://window-created", Json{{"label", window.label()}});
}

void Shell::remove_window(std::string_view label) {
  // An unknown label is ignored; erasing only drops the pointer, since windows are not owned here.
  if (auto it = windows_.find(label); it != windows_.end()) windows_.erase(it);
}

std::shared_ptr<WebviewContext> Shell::add_webview(std::shared_ptr<platform::Webview> view,
                                                   std::string_view first_url) {
  const bool https = false;  // no window of this program uses the https form of the local names
  // The origin is fixed once, from the first address the webview loads.
  auto webview = std::make_shared<WebviewContext>(std::move(view), window_origin(first_url, https));
  // Copy-on-write: the current list is copied, extended and stored as a new snapshot, leaving any
  // reader's older snapshot intact.
  auto list = std::make_shared<WebviewList>(*webviews_.load());
  list->push_back(webview);
  webviews_.store(std::move(list));
  (void)hub_->emit("tolvane://webview-created", Json{{"label", webview->label()}});
  return webview;
}

std::vector<std::string> Shell::startup_scripts(std::string_view window_label,
                                                std::string_view webview_label) const {
  return scripts_.for_webview(window_label, webview_label);
}

// Linear search by label in the current snapshot; null when no webview has that label.
std::shared_ptr<WebviewContext> Shell::find_webview(std::string_view label) const {
  auto list = webviews_.load();
  for (const auto& webview : *list)
    if (webview->label() == label) return webview;
  return nullptr;
}

std::vector<std::shared_ptr<WebviewContext>> Shell::webviews() const { return *webviews_.load(); }

platform::Window* Shell::find_window(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

void Shell::handle_ipc(http::Request request, std::optional<std::string> webview_label,
                       std::function<void(http::Response)> respond) const {
  // With no label, or one no webview has, a null webview is passed on.
  auto webview = webview_label ? find_webview(*webview_label) : nullptr;
  handle_ipc_request(
      request, std::move(webview),
      [this](CommandRequest command, Caller caller, Responder reply) {
        router_.handle(std::move(command), std::move(caller), std::move(reply));
      },
      std::move(respond));
}

void Shell::handle_asset(http::Request request, std::optional<std::string> webview_label,
                         std::function<void(http::Response)> respond) const {
  auto webview = webview_label ? find_webview(*webview_label) : nullptr;
  // A request no webview owns is answered with the opaque origin.
  const std::string origin = webview ? webview->window_origin() : "null";
  // When the URL cannot be rewritten, the request keeps its original URL.
  auto address = to_asset_scheme_address(request.url, false);
  if (address) request.url = std::move(*address);
  respond(handle_asset_request(request, *context_.assets, asset_security_, origin));
}

void Shell::handle_message(std::string_view webview_label, uint64_t frame_id,
                           std::string_view page_url, std::string_view text) const {
  auto webview = find_webview(webview_label);
  if (!webview) return;  // no such webview: the message is ignored
  handle_ipc_message(text, page_url, std::move(webview), frame_id,
                     [this](CommandRequest command, Caller caller, Responder reply) {
                       router_.handle(std::move(command), std::move(caller), std::move(reply));
                     });
}

platform::WindowEvents Shell::window_events(std::string label) {
  platform::WindowEvents events;
  // Each callback holds its own copy of the hub pointer, so the hub stays alive while the native
  // window keeps them.
  auto hub = hub_;
  events.resized = [hub, label](platform::PhysicalSize size) {
    (void)hub->emit_window_event(label, "tolvane://resize", size_json(size));
  };
  events.moved = [hub, label](platform::PhysicalPosition position) {
    (void)hub->emit_window_event(label, "tolvane://move", position_json(position));
  };
  events.focused = [hub, label] { (void)hub->emit_window_event(label, "tolvane://focus", nullptr); };
  events.blurred = [hub, label] { (void)hub->emit_window_event(label, "tolvane://blur", nullptr); };
  events.scale_changed = [hub, label](double scale, platform::PhysicalSize size) {
    (void)hub->emit_window_event(label, "tolvane://scale-change",
                                 Json{{"scaleFactor", scale}, {"size", size_json(size)}});
  };
  events.theme_changed = [hub, label](platform::Theme theme) {
    (void)hub->emit_window_event(label, "tolvane://theme-changed",
                                 theme == platform::Theme::Dark ? "dark" : "light");
  };
  events.close_requested = [hub, label] {
    // A page listener aimed at this window holds it open; the event goes out
    // either way.
    const bool hold = hub->holds_close(label);
    (void)hub->emit_window_event(label, events::kCloseRequested, nullptr);
    // True tells the native window to stay open; on_delete turns it into TRUE.
    return hold;
  };
  // This callback also captures this, so the Shell must still exist when the native window is
  // destroyed; it then forgets the window's label.
  events.destroyed = [this, hub, label] {
    (void)hub->emit_window_event(label, "tolvane://destroyed", nullptr);
    remove_window(label);
  };
  events.drag_entered = [hub, label](const std::vector<std::string>& paths,
                                     platform::PhysicalPosition position) {
    (void)hub->emit_window_drag_event(label, "tolvane://drag-enter", drag_json(&paths, position));
  };
  events.drag_over = [hub, label](platform::PhysicalPosition position) {
    (void)hub->emit_window_drag_event(label, "tolvane://drag-over", drag_json(nullptr, position));
  };
  events.dropped = [hub, label](const std::vector<std::string>& paths,
                                platform::PhysicalPosition position) {
    (void)hub->emit_window_drag_event(label, "tolvane://drag-drop", drag_json(&paths, position));
  };
  // Drag events go through emit_window_drag_event rather than emit_window_event, each named for
  // its phase.
  events.drag_left = [hub, label] {
    (void)hub->emit_window_drag_event(label, "tolvane://drag-leave", nullptr);
  };
  return events;
}

}  // namespace nuvrel::host
