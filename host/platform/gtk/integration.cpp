/*
 * Builds the engine integration. create() starts a loopback endpoint that admits only connections
 * whose client socket belongs to a process descending from this one, and sends each request to
 * State::route. route picks the ipc or tolvane handler by local name, or answers 403 or 404
 * itself. prepare_context makes that endpoint the engine's plain-http proxy and loads the
 * web-process extension. attach_view injects the window.ipc script and the caller's scripts, lists
 * the view under its label and listens for page messages. The view list is shared by the main
 * thread and the endpoint's thread under views_mutex, and a weak reference removes each view from
 * it when the view is finalised.
 */
#include "host/platform/gtk/integration.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "host/platform/extension/protocol.h"
#include "host/platform/gtk/peer.h"

namespace nuvrel::platform::gtk {

namespace ext = nuvrel::platform::extension;

namespace {

// Plain-text reply used by route for the answers it gives without any handler.
http::Response text_reply(int status, std::string text) {
  http::Response r;
  r.status = status;
  r.headers.add("Content-Type", "text/plain");
  r.body = std::move(text);
  return r;
}

// One attached view and the label that page messages and local requests carry for it.
struct AttachedView {
  std::string label;
  WebKitWebView* view = nullptr;  // weak: cleared by the view's finalisation
};

}  // namespace

// State is shared with the endpoint callbacks and the GLib handlers, which all hold raw pointers
// to it. The destructor stops the endpoint and detaches every view before State is freed, so none
// of them outlives it.
struct EngineIntegration::State {
  EngineHandlers handlers;
  // Rooted at this process's pid, so only sockets held by its descendants are admitted.
  NetworkProcessCheck network{::getpid()};
  std::unique_ptr<Endpoint> endpoint;

  std::mutex views_mutex;  // the endpoint's thread reads the labels
  std::vector<AttachedView> views;

  // Only a single attached view can be named. With zero views, or with two or more, nothing tells
  // which view's engine sent the request, so the handler gets nullopt.
  std::optional<std::string> view_for_connection() {
    // Each view gets its own data manager when there are several; with one
    // network process per program today, only a single view can be named.
    std::lock_guard lock(views_mutex);
    if (views.size() == 1) return views.front().label;
    return std::nullopt;
  }

  // Runs on the endpoint's thread. The handler takes ownership of both the request and the
  // responder, so it may answer later.
  void route(http::Request request, Respond respond) {
    const LocalRequestHandler* handler = nullptr;
    switch (local_name_of(request.method, request.url)) {
      case LocalName::Ipc:
        handler = &handlers.ipc;
        break;
      case LocalName::Tolvane:
        handler = &handlers.tolvane;
        break;
      case LocalName::None:
        break;
    }
    if (!handler) {
      // Plain http to anywhere else never leaves the machine.
      respond(text_reply(403, "plain-http addresses are not served"));
      return;
    }
    // An empty std::function means the caller gave no handler for this name in EngineHandlers.
    if (!*handler) {
      respond(text_reply(404, "no handler for this local name"));
      return;
    }
    // Looked up per request: a kept-alive connection may outlive a view.
    (*handler)(std::move(request), view_for_connection(), std::move(respond));
  }

  // GLib weak-reference notify for a finalised view. It drops the view's entry under the lock,
  // because the endpoint's thread may be reading labels at the same time.
  static void view_finalized(gpointer data, GObject* gone) {
    auto* self = static_cast<State*>(data);
    std::lock_guard lock(self->views_mutex);
    std::erase_if(self->views, [gone](const AttachedView& v) {
      return reinterpret_cast<GObject*>(v.view) == gone;
    });
  }

  // Messages with any other name return FALSE so other handlers can take them. A message with our
  // name is always claimed with TRUE, even when it is dropped for a bad shape or an unlisted view.
  static gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
    if (g_strcmp0(webkit_user_message_get_name(message), ext::kPageMessage) != 0) return FALSE;
    auto* self = static_cast<State*>(data);
    GVariant* parameters = webkit_user_message_get_parameters(message);
    // g_variant_get needs a value that matches its format, so the shape is checked first: a 64-bit
    // frame id, the document address, the text and the main-frame flag.
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(tssb)"))) return TRUE;
    PageMessage page_message;
    {
      std::lock_guard lock(self->views_mutex);
      auto it = std::find_if(self->views.begin(), self->views.end(),
                             [view](const AttachedView& v) { return v.view == view; });
      // The view is not listed (never attached, or already finalised), so the message is dropped.
      if (it == self->views.end()) return TRUE;
      page_message.webview = it->label;
    }
    guint64 frame_id = 0;
    const char* uri = nullptr;
    const char* text = nullptr;
    gboolean main_frame = FALSE;
    // With &s the strings are borrowed from parameters. They are copied into std::string on the
    // next lines, while parameters is still alive.
    g_variant_get(parameters, "(t&s&sb)", &frame_id, &uri, &text, &main_frame);
    page_message.frame_id = frame_id;
    page_message.uri = uri;
    page_message.text = text;
    page_message.main_frame = main_frame;
    if (self->handlers.message) self->handlers.message(std::move(page_message));
    return TRUE;
  }
};

// The endpoint captures a raw pointer to State. The pointer stays valid because the unique_ptr is
// only moved into the EngineIntegration, and the destructor resets the endpoint first. If start
// fails, State is destroyed before any connection can arrive.
Result<std::unique_ptr<EngineIntegration>> EngineIntegration::create(EngineHandlers handlers) {
  auto state = std::make_unique<State>();
  state->handlers = std::move(handlers);
  auto* raw = state.get();
  auto endpoint = Endpoint::start(
      [raw](const ConnectionEnds& ends) {
        Admission admission;
        // When owner finds no process, or the socket lookup fails, the default-constructed
        // admission is returned unchanged.
        if (!raw->network.owner(ends.local, ends.peer)) return admission;
        admission.allowed = true;
        return admission;
      },
      [raw](http::Request request, const Admission&, Respond respond) {
        raw->route(std::move(request), std::move(respond));
      });
  if (!endpoint) return fail("cannot start the local endpoint: " + endpoint.error());
  state->endpoint = std::move(endpoint.value());
  // Key's constructor is private to EngineIntegration, so only this class can call the public
  // constructor, even though make_unique needs it public.
  return std::make_unique<EngineIntegration>(Key{}, std::move(state));
}

EngineIntegration::EngineIntegration(Key, std::unique_ptr<State> state)
    : state_(std::move(state)) {}

EngineIntegration::~EngineIntegration() {
  // Stop the endpoint first: its thread reads the views.
  state_->endpoint.reset();
  // Views that were already finalised have been removed by view_finalized, so each pointer left is
  // live. Disconnecting the signal and dropping the weak ref stops GLib from calling into the
  // State being destroyed.
  for (auto& v : state_->views) {
    g_signal_handlers_disconnect_by_data(v.view, state_.get());
    g_object_weak_unref(G_OBJECT(v.view), &State::view_finalized, state_.get());
  }
}

// endpoint is set only when create succeeds, so this assumes a created object.
uint16_t EngineIntegration::port() const { return state_->endpoint->port(); }

// Candidates are tried in order. First comes the web-extensions folder beside the executable. Next
// comes a path relative to it and then a fixed install folder, each only when configured at build
// time. The first folder holding the module file wins. If /proc/self/exe cannot be read, only the
// install folder is tried.
Result<std::string> find_extension_folder() {
  std::vector<std::filesystem::path> candidates;
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) candidates.push_back(exe.parent_path() / "web-extensions");
#ifdef NUVREL_EXTENSION_RELATIVE_DIR
  // An installed tree moved as a whole: bin/ and lib/ stay side by side.
  if (!ec) candidates.push_back(exe.parent_path() / NUVREL_EXTENSION_RELATIVE_DIR);
#endif
#ifdef NUVREL_EXTENSION_INSTALL_DIR
  candidates.emplace_back(NUVREL_EXTENSION_INSTALL_DIR);
#endif
  for (const auto& folder : candidates)
    if (std::filesystem::is_regular_file(folder / ext::kModuleFile, ec)) return folder.string();
  return fail(std::string("the engine extension ") + ext::kModuleFile + " was not found");
}

const std::string& ipc_definition_script() {
  static const std::string script = std::string(R"JS((function () {
  var hook = window.)JS") + ext::kNativeHook +
                                    R"JS(;
  delete window.)JS" + ext::kNativeHook +
                                    R"JS(;
  if (typeof hook !== "function") return;
  Object.defineProperty(window, "ipc", {
    value: Object.freeze({
      postMessage: function postMessage(message) {
        hook(message);
      }
    })
  });
})();
)JS";
  return script;
}

Result<void> EngineIntegration::prepare_context(WebKitWebContext* context,
                                                WebKitWebsiteDataManager* data_manager) {
  auto folder = find_extension_folder();
  if (!folder) return fail(folder.error());
  // WebKit looks for the extension module in this folder and loads it into each web process.
  webkit_web_context_set_web_extensions_directory(context, folder->c_str());
  // Harmless with the sandbox off; needed as soon as it is on.
  webkit_web_context_add_path_to_sandbox(context, folder->c_str(), TRUE);

  // The engine reaches plain http only through our endpoint.
  auto proxy = "http://127.0.0.1:" + std::to_string(port());
  // The unique_ptr frees the settings when the function returns.
  std::unique_ptr<WebKitNetworkProxySettings, decltype(&webkit_network_proxy_settings_free)>
      settings(webkit_network_proxy_settings_new(nullptr, nullptr),
               &webkit_network_proxy_settings_free);
  // Only the http scheme is proxied, so https traffic goes out directly. The address uses the port
  // the endpoint actually bound.
  webkit_network_proxy_settings_add_proxy_for_scheme(settings.get(), "http", proxy.c_str());
  webkit_website_data_manager_set_network_proxy_settings(
      data_manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings.get());

  // Lets https pages call the local names (and makes http://tolvane.localhost
  // a secure context). Safe only because the endpoint refuses every other
  // plain-http address.
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "http");
  return {};
}

// The ipc definition is added first, so the caller's scripts and the page itself already find
// window.ipc. The view is listed under the lock because the endpoint's thread reads the list. The
// weak ref and the signal handler both receive the State pointer.
Result<void> EngineIntegration::attach_view(std::string label, WebKitWebView* view,
                                            WebKitUserContentManager* content,
                                            const std::vector<std::string>& scripts) {
  // Fails before adding any script or changing state.
  if (!view || !content) return fail("no view to attach");
  auto add = [content](const std::string& source) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    // The reference from webkit_user_script_new is released once the content manager holds the
    // script.
    webkit_user_script_unref(script);
  };
  add(ipc_definition_script());
  for (const auto& source : scripts) add(source);

  {
    std::lock_guard lock(state_->views_mutex);
    state_->views.push_back({std::move(label), view});
  }
  g_object_weak_ref(G_OBJECT(view), &State::view_finalized, state_.get());
  g_signal_connect(view, "user-message-received", G_CALLBACK(&State::on_user_message),
                   state_.get());
  return {};
}

Result<void> EngineIntegration::evaluate(WebKitWebView* view, uint64_t frame_id,
                                         const std::string& script) {
  return evaluate_in_document(view, frame_id, script);
}

// Frame 0 is evaluated by WebKit in the top-level document, with no callback, so results and
// errors are ignored. Any other frame id goes to the web-process extension as a message carrying
// the id and the script.
Result<void> evaluate_in_document(WebKitWebView* view, uint64_t frame_id,
                                  const std::string& script) {
  if (!view) return fail("the webview is gone");
  if (frame_id == 0) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    return {};
  }
  auto* message = webkit_user_message_new(
      ext::kEvaluate, g_variant_new("(ts)", static_cast<guint64>(frame_id), script.c_str()));
  webkit_web_view_send_message_to_page(view, message, nullptr, nullptr, nullptr);
  return {};
}

}  // namespace nuvrel::platform::gtk
